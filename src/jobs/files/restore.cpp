/*
 * Lists the runs kept below a target and moves a run's files back to their places. keptRuns reads
 * each run's folder and record and sorts the runs. restoreRun does the moving for both
 * finishInterruptedRestore and restoreKeeping, which differ in the BackupRun they hand it: one
 * that continues the run named in the record, or a new one. The record carries the state of a
 * restore from one program start to the next, so it is written before the first file moves and
 * cleared or removed after the last.
 */
#include "jobs/files/restore.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>

#include "jobs/files/make_folders.h"
#include "jobs/seams/abort_flag.h"
#include "jobs/seams/event_pump.h"
#include "jobs/files/find_files.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

std::string backupsFolder(FileSystem& fileSystem, const std::string& target) {
    return target + std::string(kBackupFolderName) + folderSeparator(fileSystem.style());
}

// Older runs without a record, by their stamps: "…-2" after the plain stamp, "…-10" after "…-9".
bool stampedEarlier(const std::string& a, const std::string& b) {
    // Splits "20261213-141503-10" into the plain stamp and 10, and gives a plain stamp the suffix
    // 0. Compared as text, "-10" would come before "-9".
    const auto split = [](const std::string& stamp) {
        constexpr std::size_t kPlain = 15;  // YYYYMMDD-HHMMSS
        unsigned long long suffix = 0;
        if (stamp.size() > kPlain + 1 && stamp[kPlain] == '-') suffix = std::strtoull(stamp.c_str() + kPlain + 1, nullptr, 10);
        return std::make_pair(stamp.substr(0, kPlain), suffix);
    };
    const auto first = split(a), second = split(b);
    // Names whose pairs are equal, such as "-2" and "-02", are still told apart by their text, so
    // the sort has a strict order.
    return first != second ? first < second : a < b;
}

}  // namespace

std::vector<KeptRun> keptRuns(FileSystem& fileSystem, const std::string& target) {
    const std::string backups = backupsFolder(fileSystem, target);
    std::vector<KeptRun> runs;
    for (const DirEntry& entry : fileSystem.enumerate(backups + "*", kDirectory | kHidden | kReadOnly)) {
        if ((entry.attributes & kDirectory) == 0 || entry.name == "." || entry.name == "..") continue;
        const std::string folder = backups + entry.name + folderSeparator(fileSystem.style());
        std::vector<std::string> files;
        NoEvents events;
        // Nobody sets this flag, so the search is not cut short and the list is not a partial one.
        AbortFlag abort;
        FindFiles({fileSystem, events, abort}, folder, "*", files);
        // The search for "*" finds the run's record too; it is not a kept file and must not be
        // moved below the target.
        std::erase(files, folder + std::string(kRunRecordName));
        RunRecord record = readRunRecord(fileSystem, folder);
        // A restore killed after its last move but before its record was removed leaves no files,
        // yet must be listed to be finished.
        if (files.empty() && record.restoringInto.empty()) continue;
        for (std::string& file : files) file = std::string(relativePart(file, folder));
        runs.push_back({entry.name, std::move(files), std::move(record)});
    }
    std::sort(runs.begin(), runs.end(), [](const KeptRun& a, const KeptRun& b) {
        // Runs without a record have sequence 0 and so come first; stamps decide only between
        // equal sequences.
        return a.record.sequence != b.record.sequence ? a.record.sequence < b.record.sequence : stampedEarlier(a.stamp, b.stamp);
    });
    return runs;
}

RestoreOutcome restoreRun(FileSystem& fileSystem, const std::string& target, const KeptRun& run, BackupRun& current) {
    const char separator = folderSeparator(fileSystem.style());
    const std::string folder = backupsFolder(fileSystem, target) + run.stamp + separator;
    RestoreOutcome outcome;
    // The run that keeps what this restore replaces is named in this run's record until the restore ends.
    std::string keeping = current.makeFolder();
    // Without the final separator, fileNamePart gives the folder's own name. It is taken from the
    // folder made, not from the stamp asked for, which may have gained a "-2".
    keeping.pop_back();
    writeRunRecord(fileSystem, folder, {run.record.sequence, std::string(fileNamePart(keeping, fileSystem.style()))});
    std::set<std::string> folders;
    for (const std::string& relative : run.files) {
        const std::string from = folder + relative, to = target + relative;
        // Each file has its own try: a failure is noted with its reason and the remaining files
        // still get their turn.
        try {
            const StandingEntry there = fileSystem.whatStandsAt(to);
            std::string keptAt;
            if (there.kind == StandingEntry::File) keptAt = current.moveAway(to);
            else if (there.kind != StandingEntry::Nothing) throw std::runtime_error(to + " is " + there.description);
            try {
                makeFoldersFor(fileSystem, to);
                fileSystem.moveFile(from, to);
            } catch (...) {
                // moveAway left the place empty, so the replaced file goes back there before the
                // failure is passed on to the outer catch.
                if (!keptAt.empty()) current.putBack(keptAt, to);
                throw;
            }
            outcome.restored.push_back(relative);
            // Notes every folder on the file's way: "a/b/c.txt" adds "a" and "a/b" below the run's
            // folder.
            for (std::size_t at = relative.find(separator); at != std::string::npos; at = relative.find(separator, at + 1))
                folders.insert(folder + relative.substr(0, at));
        } catch (const std::exception& failure) {
            outcome.failed.emplace_back(relative, describeFailure(failure));
        }
    }
    // The run's folders, deepest first, then the run itself, if they are empty now.
    std::vector<std::string> emptied(folders.begin(), folders.end());
    // A folder's path is longer than its parent's, so sorting by length empties "a/b" out of "a"
    // before "a" is tried.
    std::sort(emptied.begin(), emptied.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& path : emptied) fileSystem.removeEmptyFolder(path);
    if (outcome.failed.empty()) {
        // The record goes last of the files: until then a kill leaves the run marked as being
        // restored. The folder can only be empty once it is gone.
        fileSystem.makePlain(folder + std::string(kRunRecordName));
        fileSystem.removeFile(folder + std::string(kRunRecordName));
        fileSystem.removeEmptyFolder(folder);
    } else {
        // Files that failed are still here, so the run stays, with its sequence and thus its place
        // in the order, but no longer counts as interrupted.
        writeRunRecord(fileSystem, folder, {run.record.sequence, {}});
    }
    return outcome;
}

std::optional<RestoreDone> finishInterruptedRestore(FileSystem& fileSystem, const std::string& target, std::vector<KeptRun>& runs) {
    const auto interrupted = std::find_if(runs.begin(), runs.end(), [](const KeptRun& r) { return !r.record.restoringInto.empty(); });
    if (interrupted == runs.end()) return std::nullopt;
    BackupRun current(fileSystem, target, interrupted->record.restoringInto, true);
    // Braced initialisers are evaluated from left to right, so count and folder are read after
    // restoreRun has ended. done holds its own copy of the run, because assigning runs below
    // invalidates interrupted.
    RestoreDone done{*interrupted, restoreRun(fileSystem, target, *interrupted, current), current.count(), current.folder()};
    runs = keptRuns(fileSystem, target);
    return done;
}

RestoreDone restoreKeeping(FileSystem& fileSystem, const std::string& target, const KeptRun& run) {
    BackupRun current(fileSystem, target, backupStamp(std::chrono::system_clock::now()));
    RestoreOutcome outcome = restoreRun(fileSystem, target, run, current);
    // The result is built before current is destroyed, whose destructor removes its folder again
    // if nothing stood in the way.
    return {run, std::move(outcome), current.count(), current.folder()};
}

}  // namespace tamblet
