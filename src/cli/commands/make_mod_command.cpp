/*
 * Builds a mod from a folder of packed sounds and reports whether the result passed its check. The
 * options fill one request; run completes it with the job count and the install folder, then gives
 * it to buildMod under an interrupt guard. The outcome goes to report, which decides from its
 * problems and the dry-run setting what to print and which exit code to return. Arguments are
 * checked before the game's folder is looked for, and both before the build starts.
 */
#include "cli/commands/commands.h"

#include <cstdio>

#include "cli/inputs/arguments.h"
#include "cli/inputs/command_options.h"
#include "cli/inputs/game_folder.h"
#include "cli/terminal/interrupt.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "cli/inputs/jobs_option.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_outcome_text.h"
#include "jobs/mods/start_line.h"
#include "platform/report_text.h"
#include "platform/file_error.h"
#include "platform/native.h"

namespace tamblet::cli {
namespace {

class MakeModCommand final : public Command {
public:
    CommandSummary summary() const override { return {"make-mod", "NAME SOURCE", "packed sounds in SOURCE -> a mod the game loads"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "make-mod", "Make the mod NAME of the packed sounds below SOURCE (.smf containers and .bsc descriptors as pack-folder "
                        "writes them, at their originals' paths; .wav and .mp3 files are refused: pack them first): NAME.module in the "
                        "game's folder, read before the game's own data, and one archive per set of data sources that hold their "
                        "originals below NAME\\Archives (a sound whose originals differ between the quality tiers is converted for "
                        "each); then check the result as the game would read it, and take the build back if the check fails. NAME "
                        "may not be a module or folder of the game or of another mod");
        command.option("NAME", request_.name, "The mod's name: letters, digits, _ - . (the game starts it with -mod NAME)")
            .required()
            .typeName("");
        command.option("SOURCE", request_.source, "The folder of packed sounds").required().typeName("");
        game_.declare(command);
        command.option("--module", request_.baseModule, "The game's module to start from, where it is not found").typeName("FILE");
        command.flag("--loose", request_.loose, "Files below NAME\\Data... folders instead of archives");
        command.option("--language", request_.language,
                       "The language of the speech in SOURCE (english, german...): it replaces that language's lines and those of the "
                       "languages that play them; default: the install's (its Locale.ini)")
            .typeName("LANG");
        // Empty means the mod gets a module of its own; a name here adds the archives to that
        // mod's module instead.
        command.option("--into", request_.into, "Add the archives at the front of the mod MOD's module instead (a sound pack for a gameplay mod)")
            .typeName("MOD");
        command.flag("-n,--dry-run", request_.dryRun, "Say what would be written, write nothing");
        jobs_.declare(command, "Members compressed");
        return command.parser();
    }

    int run() override {
        // An empty optional means the job count could not be used, which ends the command before
        // any path is looked at.
        const std::optional<unsigned> jobs = jobs_.value();
        if (!jobs) return kNothingStarted;
        request_.jobs = *jobs;
        if (!requireExisting("SOURCE", request_.source, true)) return kNothingStarted;
        // The option may be left out, so only a path that was given has to exist.
        if (!request_.baseModule.empty() && !requireExisting("--module", request_.baseModule, false)) return kNothingStarted;
        const std::unique_ptr<FileSystem> files = makeNativeFileSystem();
        const std::optional<std::string> install = game_.folder(*files);
        if (!install) return kNothingStarted;
        request_.installFolder = *install;

        AbortFlag abort;
        // On an interrupt the callback makes the file system abandon its writes, while the shared
        // flag is what buildMod is given to watch. The guard comes after both objects it refers
        // to, so it is destroyed before them.
        const InterruptGuard interrupts(abort, [&] { files->abandonWrites(); });
        return guarded(
            [&] {
                // The report runs inside guarded too, so an exception thrown while it is put
                // together is handled like one from the build.
                return report(*files, buildMod(*files, request_, [](const std::string& line) { std::printf("%s\n", printable(line).c_str()); }, abort));
            },
            {.interrupted = "interrupted; the build was taken back", .afterFailure = {}, .decodedInput = {}});
    }

private:
    // Gets its result from the outcome alone: problems go to complain first, then the start lines
    // to stdout, then the summary to stderr.
    int report(FileSystem& files, const ModOutcome& outcome) const {
        const std::string& game = request_.installFolder;
        for (const std::string& problem : outcome.problems) complain("check: " + problem);

        // The folder is searched without regard to case, since the program's name may be spelled
        // differently on a file system that tells case apart. If nothing matches, the path is put
        // together from the install folder and kGameProgram.
        const std::string program =
            pathIgnoringCase(files, game, kGameProgram).value_or(withFinalSeparator(game, files.style()) + kGameProgram);
        const GameStart start = gameStart(program, files.style(), outcome.startName);
        // Start lines make sense only for a mod that is really there: a dry run wrote nothing, and
        // a build with problems was taken back.
        if (!request_.dryRun && outcome.problems.empty()) {
            std::printf("Start the game with the mod:\n");
            for (const std::string& line : start.lines) std::printf("  %s\n", printable(line).c_str());
        }
        // Keeps the order when both streams end up in one place: the start lines leave the buffer
        // before the summary is written to stderr.
        std::fflush(stdout);
        const std::string summary = oneLine(builtText(outcome, request_.dryRun, " (tamblet-cli restore " + game + " undoes it)"));
        std::fprintf(stderr, "%s\n", printable(summary).c_str());
        // Stricter than the condition for the start lines: with no problems but one unlisted
        // folder, the start lines are printed and the exit code is still kSomeFailed.
        return outcome.problems.empty() && outcome.unlistedFolders == 0 ? kSuccess : kSomeFailed;
    }

    ModRequest request_;
    GameOption game_;
    JobsOption jobs_;
};

}  // namespace

std::unique_ptr<Command> makeMakeModCommand() { return std::make_unique<MakeModCommand>(); }

}  // namespace tamblet::cli
