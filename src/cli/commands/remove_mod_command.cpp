/*
 * Removes an installed mod by its name. The game's folder is found first, and without one nothing
 * is started; removeMod then does the work and reports its steps through a callback. Those lines
 * go to stdout, the closing summary to stderr.
 */
#include <cstdio>

#include "cli/inputs/command_options.h"
#include "cli/commands/commands.h"
#include "cli/inputs/game_folder.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_install.h"
#include "jobs/mods/mod_outcome_text.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/report_text.h"

namespace tamblet::cli {
namespace {

class RemoveModCommand final : public Command {
public:
    CommandSummary summary() const override { return {"remove-mod", "NAME", "the mod NAME -> removed from the game's folder"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "remove-mod", "Remove the mod NAME that make-mod or install-mod put into the game's folder: exactly the files its manifest "
                          "names (a file changed since is left, and named), the folders they leave empty, and its data sections from any "
                          "other mod's module it was added to. A mod Tamblet did not make is refused");
        command.option("NAME", name_, "The mod's name").required().typeName("");
        game_.declare(command);
        return command.parser();
    }

    int run() override {
        const std::unique_ptr<FileSystem> files = makeNativeFileSystem();
        // Empty when no game folder could be settled on; the command then ends before touching
        // anything.
        const std::optional<std::string> install = game_.folder(*files);
        if (!install) return kNothingStarted;
        return guarded([&] {
            const RemovalOutcome outcome =
                removeMod(*files, *install, name_, [](const std::string& line) { std::printf("%s\n", printable(line).c_str()); });
            // Each entry is something the removal left in place. One is enough for kSomeFailed,
            // even though the rest of the mod is gone, so that a script notices the leftovers.
            for (const std::string& kept : outcome.kept) complain(kept);
            std::fprintf(stderr, "%s\n", printable(oneLine(removedText(name_, outcome))).c_str());
            return outcome.kept.empty() ? kSuccess : kSomeFailed;
        });
    }

private:
    std::string name_;
    GameOption game_;
};

}  // namespace

std::unique_ptr<Command> makeRemoveModCommand() { return std::make_unique<RemoveModCommand>(); }

}  // namespace tamblet::cli
