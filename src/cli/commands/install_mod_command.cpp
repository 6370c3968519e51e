#include <cstdio>

#include "cli/inputs/command_options.h"
#include "cli/commands/share_mod_commands.h"
#include "cli/inputs/arguments.h"
#include "cli/inputs/game_folder.h"
#include "cli/terminal/interrupt.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_install.h"
#include "jobs/mods/start_line.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/report_text.h"

namespace tamblet::cli {
namespace {

class InstallModCommand final : public Command {
public:
    CommandSummary summary() const override { return {"install-mod", "PACKAGE", "a mod's zip -> installed in the game's folder"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "install-mod", "Install the mod package PACKAGE (a zip as export-mod writes it, or a zip, .7z or .rar as a mod site "
                           "carries it, the mod at its top or wrapped in one folder; documents beside the module are left out) into "
                           "the game's folder. The package is checked first: every path below the mod's folder (no absolute path, no "
                           ".., no link) and a name Windows takes, sizes and ratios bounded, its manifest against its directory, its "
                           "module, a name that is not the game's or another mod's, nor a folder another module names; a package that "
                           "fails changes nothing. Each file is unpacked in parts and verified as it is written, the module last. What "
                           "it replaces is kept in the game's .tamblet-backup folder, and the install is taken back whole when anything fails");
        command.option("PACKAGE", request_.package, "The mod's package (.zip; .7z and .rar on Linux)").required().typeName("");
        command.option("--game", game_, "The game's install folder, where it is not found by itself").typeName("DIR");
        command.option("--into", request_.into, "Add the mod's data at the front of the gameplay mod MOD's module (a sound pack for it)")
            .typeName("MOD");
        return command.parser();
    }

    int run() override {
        if (!requireExisting("PACKAGE", request_.package, false)) return kNothingStarted;
        const std::unique_ptr<FileSystem> files = makeNativeFileSystem();
        const std::optional<std::string> install = gameFolder(game_, *files);
        if (!install) return kNothingStarted;
        request_.installFolder = *install;
        request_.package = absolutePath(request_.package);
        AbortFlag abort;
        const InterruptGuard interrupts(abort, [&] { files->abandonWrites(); });
        InstallOutcome outcome;
        try {
            outcome = installMod(*files, request_, [](const std::string& line) { std::printf("%s\n", printable(line).c_str()); }, abort);
        } catch (const ModRefused& refused) {
            complain(refused.what());
            return kNothingStarted;
        } catch (const PackingStopped&) {
            complain("interrupted; nothing of the package stays");
            return kInterrupted;
        } catch (const std::exception& failure) {
            complain(describeFailure(failure) + "; nothing of the package stays");
            return kSomeFailed;
        }
        const std::string program =
            pathIgnoringCase(*files, *install, kGameProgram).value_or(withFinalSeparator(*install, files->style()) + kGameProgram);
        std::printf("Start the game with the mod:\n");
        for (const std::string& line : gameStart(program, files->style(), outcome.startName).lines) std::printf("  %s\n", printable(line).c_str());
        std::fflush(stdout);
        std::string summary = "mod " + outcome.name + " installed: " + std::to_string(outcome.written.size()) + " written, " +
                              std::to_string(outcome.unchanged.size()) + " unchanged" +
                              (outcome.removed.empty() ? "" : ", " + std::to_string(outcome.removed.size()) + " of an earlier version removed");
        if (!request_.into.empty()) summary += "; added to the mod " + outcome.startName;
        if (!outcome.backupFolder.empty()) summary += "; what it replaced is kept in " + outcome.backupFolder;
        summary += " (tamblet-cli remove-mod " + outcome.name + " removes it)";
        std::fprintf(stderr, "%s\n", printable(summary).c_str());
        return kSuccess;
    }

private:
    InstallRequest request_;
    std::string game_;
};

}  // namespace

std::unique_ptr<Command> makeInstallModCommand() { return std::make_unique<InstallModCommand>(); }

}  // namespace tamblet::cli
