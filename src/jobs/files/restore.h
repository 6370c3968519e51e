#pragma once
// Putting a run's kept files back: every file of TARGET/.tamblet-backup/STAMP/
// returns to its place below TARGET, and what stands there now is kept in a
// backup run of its own first, so that a restore can be undone the same way.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/files/backups.h"

namespace tamblet {

struct KeptRun {
    std::string stamp;
    std::vector<std::string> files;  // paths below the run's folder, in search order
    RunRecord record;
};

// The backup runs below target (with its final separator), in the order they
// were made (by their records; runs of older versions first, by their
// stamps); runs without files are left out, but for one whose restore was
// interrupted.
std::vector<KeptRun> keptRuns(FileSystem& fileSystem, const std::string& target);

struct RestoreOutcome {
    std::vector<std::string> restored;                         // paths below the target
    std::vector<std::pair<std::string, std::string>> failed;   // path below the target, reason
};

// Moves every file of run back below target; each file that stands in the
// way is kept in current first. A file that cannot be put back stays in the
// run. Until it ends, run's record names current's run: a restore that is
// interrupted (the program killed) is found by that and finished by calling
// this again with a BackupRun that continues that run.
RestoreOutcome restoreRun(FileSystem& fileSystem, const std::string& target, const KeptRun& run, BackupRun& current);

// One run put back, and where what it replaced went.
struct RestoreDone {
    KeptRun run;
    RestoreOutcome outcome;
    std::size_t replaced = 0;  // files that stood in the way, kept in keptIn
    std::string keptIn;        // that run's folder, with its final separator
};

// The rule of every restore: one that was interrupted is finished first, into
// the run it had begun (a plain restore would undo it instead). Returns what
// that did, nothing when none was interrupted; runs are read again after it.
std::optional<RestoreDone> finishInterruptedRestore(FileSystem& fileSystem, const std::string& target, std::vector<KeptRun>& runs);

// Puts run back below target, keeping what stands in the way in a new run of its own.
RestoreDone restoreKeeping(FileSystem& fileSystem, const std::string& target, const KeptRun& run);

}  // namespace tamblet
