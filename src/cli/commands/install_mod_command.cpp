/*
 * Takes a mod package from the command line through to an installed mod and tells the user how to
 * start the game with it. The declared options write straight into the request's fields, so
 * parsing must be done before run reads them. Run then adds the install folder, hands the request
 * to installMod, and turns the outcome it gets back into start lines on stdout and a summary on
 * stderr. Early returns with kNothingStarted come before installMod is called.
 */
#include <cstdio>

#include "cli/inputs/command_options.h"
#include "cli/commands/commands.h"
#include "cli/inputs/arguments.h"
#include "cli/inputs/game_folder.h"
#include "cli/terminal/interrupt.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_install.h"
#include "jobs/mods/mod_outcome_text.h"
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
        game_.declare(command);
        // Left empty, the package is installed as a mod of its own; run passes on whether it was
        // given, so that the summary can word the two cases differently.
        command.option("--into", request_.into, "Add the mod's data at the front of the gameplay mod MOD's module (a sound pack for it)")
            .typeName("MOD");
        return command.parser();
    }

    int run() override {
        if (!requireExisting("PACKAGE", request_.package, false)) return kNothingStarted;
        const std::unique_ptr<FileSystem> files = makeNativeFileSystem();
        const std::optional<std::string> install = game_.folder(*files);
        if (!install) return kNothingStarted;
        request_.installFolder = *install;
        // Made absolute only after the existence check, so a complaint there shows the path as the
        // user typed it.
        request_.package = absolutePath(request_.package);
        AbortFlag abort;
        // Declared after the file system and the flag because it refers to both: destruction runs
        // in reverse, so the guard is gone before either of them.
        const InterruptGuard interrupts(abort, [&] { files->abandonWrites(); });
        return guarded(
            [&] {
                const InstallOutcome outcome =
                    installMod(*files, request_, [](const std::string& line) { std::printf("%s\n", printable(line).c_str()); }, abort);
                // When the program is not found under any spelling of its name, the start lines
                // fall back to the plain path: install folder, one separator, kGameProgram.
                const std::string program =
                    pathIgnoringCase(*files, *install, kGameProgram).value_or(withFinalSeparator(*install, files->style()) + kGameProgram);
                std::printf("Start the game with the mod:\n");
                for (const std::string& line : gameStart(program, files->style(), outcome.startName).lines)
                    std::printf("  %s\n", printable(line).c_str());
                // Piped stdout is buffered and stderr is not, so without this flush the summary
                // could appear ahead of the start lines.
                std::fflush(stdout);
                const std::string summary =
                    oneLine(installedText(outcome, !request_.into.empty())) + " (tamblet-cli remove-mod " + outcome.name + " removes it)";
                std::fprintf(stderr, "%s\n", printable(summary).c_str());
                return kSuccess;
            },
            {.interrupted = "interrupted; nothing of the package stays", .afterFailure = "; nothing of the package stays", .decodedInput = {}});
    }

private:
    InstallRequest request_;
    GameOption game_;
};

}  // namespace

std::unique_ptr<Command> makeInstallModCommand() { return std::make_unique<InstallModCommand>(); }

}  // namespace tamblet::cli
