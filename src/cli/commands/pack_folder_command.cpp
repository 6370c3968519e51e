// tamblet-cli pack-folder SOURCE TARGET: every .wav/.mp3 below SOURCE to a
// ".smf" container and its ".bsc" descriptor at the same place below TARGET.
#include "cli/inputs/command_options.h"
#include "cli/commands/commands.h"

#include <memory>
#include <string>

#include "cli/inputs/arguments.h"
#include "cli/commands/batch_command.h"
#include "cli/inputs/jobs_option.h"

namespace tamblet::cli {
namespace {

// Turns the command line into a BatchOptions and hands it to startBatchCommand, which does the
// work. Nothing is checked here beyond what the parser can tell by itself: required arguments,
// number ranges and options that exclude each other. A new option therefore needs a field in
// BatchOptions and code behind startBatchCommand that reads it.
class PackFolderCommand final : public Command {
public:
    CommandSummary summary() const override {
        return {"pack-folder", "SOURCE TARGET", "every .wav/.mp3 below SOURCE -> .smf + .bsc below TARGET"};
    }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "pack-folder", "Pack every .wav and .mp3 file below SOURCE into a .smf container and its .bsc descriptor at the "
                           "same place below TARGET");
        command.option("SOURCE", options_.source, "Folder searched for .wav and .mp3 files, with its subfolders")
            .required()
            .typeName("");
        command.option("TARGET", options_.target,
                       "Folder that receives the containers and descriptors (made when there is something to write)")
            .required()
            .typeName("");
        jobs_.declare(command, "Files packed");
        command.flag("--json", options_.json, "Print one JSON document of every file instead of the log");
        // One value for each time the option is given, and all of them kept. With "--changed-from
        // A --changed-from B SOURCE TARGET" the list is A, B, and the two folders stay positional
        // arguments instead of being taken as further originals. The order matters, since the
        // first named wins.
        command
            .option("--changed-from", options_.changedFrom,
                    "Pack only the sounds that differ from their originals: the containers (or, in a folder without any, "
                    "the plain .wav/.mp3 sounds) at the same paths below this folder, in this .sga archive, or as the game "
                    "takes them through this .module. Give it once for each; where two hold one path, the first named "
                    "wins. Sounds whose format differs from their original's are named")
            .typeName("ORIGINALS")
            .expected(1)
            .takeAll();
        command.flag("--changed-from-game", options_.changedFromGame,
                     "The game's own sounds are originals too, after any --changed-from: each path as the game takes it through "
                     "its module (the quality tier high, the speech of the install's language), else its sound archives");
        // Only the folder is stored here; changedFromGame is not set along with it, so the code
        // that reads the options has to draw that conclusion.
        command.option("--game", options_.game, "The game's install folder, where it is not found by itself (implies --changed-from-game)")
            .typeName("DIR");
        command.flag("--strict", options_.strict,
                     "Skip a sound whose format differs from its original's, or that the game is unlikely to play, "
                     "instead of only naming it");
        command.flag("--keep-format", options_.keepFormat,
                     "Pack each sound as it is; without this, a sound of another format than its original is converted "
                     "to the original's (rate, channels, sample format, encoding)");
        // Kept as typed and not taken apart by the parser. In 22050:1:16 the rate is 22050, with
        // one channel and 16 bits.
        command.option("--format", options_.formatTyped,
                       "Convert the sounds without an original to this format: RATE:CHANNELS:BITS, as 22050:1:16 (BITS also "
                       "float or ima-adpcm)")
            .typeName("FORMAT");
        command.flag("--match-loudness", options_.matchLoudness,
                     "Make each sound as loud as its original (EBU R 128), its true peak at most -1 dBTP, by at most 24 dB");
        // The handle is kept because --no-checks names it below, so this option has to be declared
        // first.
        const DeclaredOption fadeEdges = command
            .option("--fade-edges", options_.fadeEdgesMs,
                    "Where an edit starts or ends with a click (its first or last sample far from zero, its original's near "
                    "it), fade that end over this many milliseconds; the rest of its samples stay as they are")
            .typeName("MS")
            .within(0.1, 1000.0);
        // Giving this together with --fade-edges is an error of the command line, as the fade
        // depends on finding the clicks that this switches off.
        command
            .flag("--no-checks", options_.noChecks,
                  "Do not check the edits (clipping, a click at either end, a DC offset, a length far from the original's)")
            .excludes(fadeEdges);
        // With 20, an original of 10 seconds lets an edit run from 8 to 12 seconds without remark.
        // Zero is allowed here, and then any difference in length is named. The default stands in
        // the help text as well as in BatchOptions, so the two have to be changed together.
        command
            .option("--length-tolerance", options_.lengthTolerance,
                    "Say so where an edit is more than this many percent longer or shorter than its original (default 20)")
            .typeName("PERCENT")
            .within(0.0, 10000.0);
        command.flag("--dry-run", options_.dryRun, "Tell what would be packed, and why not; write nothing");
        command.flag("--no-backup", options_.noBackup,
                     "Replace existing containers and descriptors without keeping them in TARGET/.tamblet-backup");
        command.flag("-q,--quiet", options_.quiet, "No summary line at the end");
        return command.parser();
    }

    // The kind tells the shared batch code which job these options are for.
    int run() override { return startBatchCommand(options_, jobs_, BatchKind::PackFolder); }

private:
    BatchOptions options_;
    JobsOption jobs_;
};

}  // namespace

std::unique_ptr<Command> makePackFolderCommand() { return std::make_unique<PackFolderCommand>(); }

}  // namespace tamblet::cli
