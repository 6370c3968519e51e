/*
 * Puts back files that an earlier run replaced, from the backups kept below the target folder.
 * runRestore holds the logic and takes its file system and output streams from the caller;
 * RestoreCommand only parses the arguments and calls it with the native ones. A restore that was
 * cut short is finished before any other run is put back. Restored paths go to one stream and the
 * summary to the other, and report() hands back the number of failures, from which the exit code
 * follows.
 */
#include "cli/commands/restore_command.h"

#include <algorithm>
#include <chrono>

#include "cli/commands/commands.h"
#include "cli/inputs/command_options.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "jobs/files/restore.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "cli/inputs/arguments.h"
#include "platform/native.h"

namespace tamblet::cli {

namespace {

// Prints what a restore did, and returns the number of files that failed.
std::size_t report(const RestoreDone& done, std::FILE* out, std::FILE* status, const std::string& what) {
    for (const std::string& path : done.outcome.restored) std::fprintf(out, "%s\n", printable(path).c_str());
    // Flushed so that the restored paths come out ahead of the messages that follow, even where
    // both streams end in the same place.
    std::fflush(out);
    for (const auto& [path, reason] : done.outcome.failed) complain("not restored " + path + ": " + reason);
    std::string kept = done.keptIn;
    // Takes off the last character for display; the test is needed because pop_back on an empty
    // string is undefined.
    if (!kept.empty()) kept.pop_back();
    // Reads like "3 of 4 files of STAMP put back", counted against all files of the run. The text
    // built in the conditional is a temporary, but it lives until the call has ended, so its
    // c_str() stays valid for fprintf.
    std::fprintf(status, "%s%zu of %zu files of %s put back%s\n", what.c_str(), done.outcome.restored.size(), done.run.files.size(),
                 printable(done.run.stamp).c_str(),
                 done.replaced == 0 ? ""
                                    : ("; the " + std::to_string(done.replaced) + (done.replaced == 1 ? " file" : " files") +
                                       " they replaced " + (done.replaced == 1 ? "is" : "are") + " kept in " + printable(kept) +
                                       " (tamblet-cli restore undoes this)")
                                          .c_str());
    return done.outcome.failed.size();
}

}  // namespace

int runRestore(FileSystem& fileSystem, const std::string& targetText, const std::string& stamp, bool list, std::FILE* out,
               std::FILE* status) {
    const std::string target = withFinalSeparator(targetText, fileSystem.style());
    std::vector<KeptRun> runs = keptRuns(fileSystem, target);
    // Listing returns before the code below that finishes an interrupted restore, so --list puts
    // nothing back and merely marks such a run.
    if (list) {
        for (const KeptRun& run : runs)
            std::fprintf(out, "%s  %zu %s%s\n", printable(run.stamp).c_str(), run.files.size(), run.files.size() == 1 ? "file" : "files",
                         run.record.restoringInto.empty() ? "" : "  (its restore was interrupted; tamblet-cli restore finishes it)");
        if (runs.empty()) complain("no backups in " + targetText);
        return runs.empty() ? kSomeFailed : kSuccess;
    }
    return guarded([&] {
        std::size_t failed = 0;
        if (const std::optional<RestoreDone> finished = finishInterruptedRestore(fileSystem, target, runs)) {
            failed += report(*finished, out, status, "finished the interrupted restore: ");
            // Finishing the interrupted run may already be all that was asked. Say the restore of
            // run B was cut short: a plain restore finishes B and stops, while "--run A" finishes
            // B and goes on to A, with the failures of both counted.
            if (stamp.empty() || stamp == finished->run.stamp) return failed == 0 ? kSuccess : kSomeFailed;
        }
        if (runs.empty()) {
            complain("no backups in " + targetText + ": nothing to restore");
            return kSomeFailed;
        }
        // Without a stamp the last element is taken as the latest run, so this relies on the order
        // keptRuns returns. The check for an empty list above has to come first, as end() - 1 does
        // not exist there.
        const auto run = stamp.empty() ? runs.end() - 1
                                       : std::find_if(runs.begin(), runs.end(), [&](const KeptRun& r) { return r.stamp == stamp; });
        if (run == runs.end()) {
            complain("no backup run " + stamp + " in " + targetText + " (tamblet-cli restore --list " + targetText + " lists them)");
            return kNothingStarted;
        }
        // Goes through restoreKeeping, so the files now in place are kept as well and the restore
        // can itself be undone.
        failed += report(restoreKeeping(fileSystem, target, *run), out, status, "");
        return failed == 0 ? kSuccess : kSomeFailed;
    });
}

namespace {

class RestoreCommand final : public Command {
public:
    CommandSummary summary() const override { return {"restore", "TARGET", "put back what the last run into TARGET replaced"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "restore", "Put back the files that the last extract or pack-folder into TARGET replaced (kept in TARGET/.tamblet-backup)");
        command.option("TARGET", target_, "The target folder of that run").required().typeName("");
        command.option("--run", stamp_, "The run to put back, as --list names it (default: the last)").typeName("STAMP");
        command.flag("--list", list_, "List the runs kept, with their numbers of files");
        return command.parser();
    }

    int run() override {
        if (!requireExisting("TARGET", target_, true)) return kNothingStarted;
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return runRestore(*fileSystem, target_, stamp_, list_, stdout, stderr);
    }

private:
    std::string target_, stamp_;
    bool list_ = false;
};

}  // namespace

std::unique_ptr<Command> makeRestoreCommand() { return std::make_unique<RestoreCommand>(); }

}  // namespace tamblet::cli
