#pragma once
// extract and pack-folder from a terminal: the batch job with the terminal's
// view, Ctrl-C as Abort, the target folder made when there is something to
// write, and the answers of a good command line when there is nothing to do.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_conversion.h"
#include "jobs/batch/batch_job.h"

#include "cli/inputs/jobs_option.h"
#include "cli/inputs/module_source.h"

namespace tamblet::cli {

struct BatchOptions {
    std::string source, target;
    std::vector<std::string> archives;  // read these in place of the SOURCE folder
    // Parts of archives: (archive, folder or member in it); an archive named here only is read only there.
    std::vector<std::pair<std::string, std::string>> archiveParts;
    ModuleChoice module;                // read the archives a module names, as the game sees them
    bool raw = false;                   // every member as it is stored, not only the sounds
    bool noBackup = false;              // replace outputs without keeping what they replace
    bool dryRun = false;                // everything but the writes
    std::vector<std::string> changedFrom;  // pack-folder: the originals (folders and archives, the first named first)
    bool changedFromGame = false;          // pack-folder: the game's sounds are originals too, after those
    std::string game;                      // pack-folder: the game's install folder, where it is not found ("" to find it)
    bool strict = false;                // pack-folder: skip sounds of a likely wrong format
    bool keepFormat = false;            // pack-folder: pack sounds as they are, not in their originals' format
    std::string formatTyped;            // pack-folder: RATE:CHANNELS:BITS for sounds without an original ("" none)
    std::optional<audio::TargetFormat> formatOfNew;  // the same, read by startBatchCommand
    bool matchLoudness = false;         // pack-folder: each sound as loud as its original
    double fadeEdgesMs = 0;             // pack-folder: an end that clicks is faded over this many milliseconds
    bool noChecks = false;              // pack-folder: the edits are not checked
    double lengthTolerance = 20;        // pack-folder: percent an edit's length may differ from its original's unsaid
    unsigned jobs = 1;
    bool skipExisting = false;
    bool json = false;
    bool quiet = false;
};

enum class BatchKind { Extract, PackFolder };

// Runs the job; returns the exit code (0, 1, 2, 130).
int runBatchCommand(const BatchOptions& options, BatchKind kind);

// The same, once --jobs is read and a SOURCE folder is known to exist; 2 when
// either is wrong.
int startBatchCommand(BatchOptions options, const JobsOption& jobs, BatchKind kind);

}  // namespace tamblet::cli
