/*
 * Packs a mod that is already built into one zip for its players. The command finds the game
 * folder through GameOption, settles the zip's path and leaves the packing to exportMod. Results
 * are split over two streams: the path of the zip goes to standard output and the sentence about
 * it to standard error.
 */
#include <cstdio>

#include "cli/inputs/command_options.h"
#include "cli/commands/commands.h"
#include "cli/inputs/game_folder.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_export.h"
#include "jobs/mods/mod_outcome_text.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/report_text.h"

namespace tamblet::cli {
namespace {

class ExportModCommand final : public Command {
public:
    CommandSummary summary() const override { return {"export-mod", "NAME", "the mod NAME -> one zip for its players"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "export-mod", "Write the mod NAME that make-mod built as one zip for its players: NAME.module and every file below NAME\\ "
                          "(its README.txt says what it replaces and how to install, start and remove it), with a manifest of every file "
                          "and its SHA-256. A player unpacks it into the game's folder, or installs it with install-mod. A file that "
                          "changed since the build is refused: build the mod again first");
        command.option("NAME", name_, "The mod's name").required().typeName("");
        game_.declare(command);
        command.option("-o,--output", output_, "The zip to write (default: NAME.zip in the current folder)").typeName("FILE.zip");
        return command.parser();
    }

    int run() override {
        const std::unique_ptr<FileSystem> files = makeNativeFileSystem();
        const std::optional<std::string> install = game_.folder(*files);
        if (!install) return kNothingStarted;
        // With no -o, a mod named Foo becomes Foo.zip in the current folder. The path is made
        // absolute first, so the path printed afterwards does not depend on where the reader
        // stands.
        const std::string package = absolutePath(output_.empty() ? name_ + ".zip" : output_);
        return guarded([&] {
            const ExportOutcome outcome = exportMod(*files, *install, name_, package);
            // Standard output carries this one line only, so a script can capture the path; keep
            // other messages on standard error.
            std::printf("%s\n", printable(outcome.package).c_str());
            std::fprintf(stderr, "%s\n", printable(oneLine(exportedText(name_, outcome))).c_str());
            return kSuccess;
        });
    }

private:
    std::string name_, output_;
    GameOption game_;
};

}  // namespace

std::unique_ptr<Command> makeExportModCommand() { return std::make_unique<ExportModCommand>(); }

}  // namespace tamblet::cli
