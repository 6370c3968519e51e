/*
 * Shows the mods found in the game's folder, with what each source replaces and where two of them
 * collide. Run finds the install folder and passes the list from installedMods to print, which
 * writes either one JSON array or indented text. In both forms a problem with a mod changes the
 * exit code, while a conflict is only reported.
 */
#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/inputs/command_options.h"
#include "cli/commands/commands.h"
#include "cli/inputs/game_folder.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "jobs/mods/installed_mods.h"
#include "jobs/mods/mod_builder.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/report_text.h"

namespace tamblet::cli {
namespace {

class ModsCommand final : public Command {
public:
    CommandSummary summary() const override { return {"mods", "", "the install's mods, what each replaces, and which fight over a sound"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "mods", "List the mods of the game's folder (every module but the game's own): whether Tamblet made each, the sounds each "
                    "source it combines replaces (its own data and the packs added to it), by data source, and the sounds two of them "
                    "both replace, with the one the game plays by the module's order");
        game_.declare(command);
        command.flag("--json", json_, "One JSON document instead of text");
        return command.parser();
    }

    int run() override {
        const std::unique_ptr<FileSystem> files = makeNativeFileSystem();
        const std::optional<std::string> install = game_.folder(*files);
        if (!install) return kNothingStarted;
        // Both the scan and the printing happen inside guarded, so a failure in either one ends up
        // as an exit code.
        return guarded([&] { return print(installedMods(*files, *install)); });
    }

private:
    int print(const std::vector<InstalledMod>& mods) const {
        bool problems = false;
        if (json_) {
            nlohmann::json list = nlohmann::json::array();
            for (const InstalledMod& mod : mods) {
                nlohmann::json sources = nlohmann::json::array(), conflicts = nlohmann::json::array();
                // The summary is the same soundsText the text form prints, placed beside the full
                // list of sounds, so a script can show it without building it again.
                for (const InstalledModSource& source : mod.sources) sources.push_back({{"owner", source.owner}, {"sounds", source.sounds}, {"summary", soundsText(source)}});
                for (const SoundConflict& conflict : mod.conflicts)
                    conflicts.push_back({{"kind", conflict.kind}, {"path", conflict.path}, {"plays", conflict.plays}, {"hidden", conflict.hidden}});
                list.push_back({{"name", mod.name}, {"module", mod.module}, {"madeByTamblet", mod.madeByTamblet}, {"sources", sources},
                                {"conflicts", conflicts}, {"problems", mod.problems}});
                // Gathered with |= so that a later mod without problems does not clear what an
                // earlier one set.
                problems |= !mod.problems.empty();
            }
            // With the replace handler, bytes that are not valid UTF-8, as a file name may hold,
            // come out as U+FFFD; the default handler would throw and lose the whole document.
            std::printf("%s\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
            // JSON mode ends here: problems are inside the document, so neither complain nor the
            // summary line runs. Without any mods the output is an empty array and the result
            // kSuccess.
            return problems ? kSomeFailed : kSuccess;
        }
        for (const InstalledMod& mod : mods) {
            std::printf("%s%s\n", printable(mod.name).c_str(), mod.madeByTamblet ? " (made by Tamblet)" : "");
            for (const InstalledModSource& source : mod.sources) std::printf("  %s: %s\n", printable(source.owner).c_str(), soundsText(source).c_str());
            // One source plays and the others are hidden, possibly several, which is why those
            // names are joined into one text.
            for (const SoundConflict& conflict : mod.conflicts) {
                std::printf("  conflict: %s (%s): %s plays, not %s\n", printable(conflict.path).c_str(), conflict.kind.c_str(),
                            printable(conflict.plays).c_str(), printable(joined(conflict.hidden)).c_str());
            }
            // Problems go to complain rather than into the listing, so each is prefixed with the
            // mod's name to make sense away from its block.
            for (const std::string& problem : mod.problems) complain(mod.name + ": " + problem);
            problems |= !mod.problems.empty();
        }
        // Conflicts are added up per mod: two mods with one and two conflicts give three. The
        // total goes only into the summary and has no part in the exit code.
        std::size_t conflicts = 0;
        for (const InstalledMod& mod : mods) conflicts += mod.conflicts.size();
        std::fprintf(stderr, "%s\n", (countText(mods.size(), "mod", "mods") + ", " + countText(conflicts, "conflict", "conflicts")).c_str());
        return problems ? kSomeFailed : kSuccess;
    }

private:
    GameOption game_;
    bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> makeModsCommand() { return std::make_unique<ModsCommand>(); }

}  // namespace tamblet::cli
