#include "jobs/batch/batch_job.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "jobs/files/backups.h"
#include "jobs/files/find_files.h"
#include "jobs/batch/ordered_work.h"
#include "jobs/batch/originals.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

constexpr const char* kCrLf = "\r\n";

// Puts the window back into its idle state when the job ends, also when the
// search itself fails (memory running out while the list grows).
class RestoreIdleState {
public:
    explicit RestoreIdleState(BatchView& view) : view_(view) {}
    ~RestoreIdleState() {
        view_.setBarVisible(false);
        view_.setProgressVisible(false);
        view_.setButtonEnabled(JobButton::SpeedButton1, true);
        view_.setButtonEnabled(JobButton::SpeedButton2, true);
        view_.setButtonEnabled(JobButton::btnStart, true);
        view_.setCloseCaption("Close");
        view_.setBusyCursor(false);
    }
    RestoreIdleState(const RestoreIdleState&) = delete;
    RestoreIdleState& operator=(const RestoreIdleState&) = delete;

private:
    BatchView& view_;
};

// Tells the view about one file, in list order, after its conversion.
void reportFile(BatchContext& context, const std::string& sourcePath, const ConvertedFile& file, std::string& skippedList,
                BatchOutcome& outcome) {
    BatchView& view = context.view;
    const std::string path = context.shownPath ? context.shownPath(sourcePath) : sourcePath;
    if (!file.warning.empty()) {
        view.fileWarning(path, file.warning);
        if (context.explainInLog) view.appendLog("Warning: " + path + ": " + file.warning);
        ++outcome.warnings;
    }
    if (!file.checks.empty()) {
        std::vector<std::pair<std::string, std::string>> findings;
        for (const audio::EditFinding& finding : file.checks) findings.emplace_back(finding.check, finding.words);
        view.fileChecked(path, findings);
        if (context.explainInLog) view.appendLog("Check: " + path + ": " + audio::findingsText(file.checks));
        ++outcome.flagged;
    }
    if (file.failure) {
        skippedList += kCrLf + path;
        if (context.explainInLog) skippedList += ": " + *file.failure;
        ++outcome.skipped;
        view.fileSkipped(path, *file.failure);
        return;
    }
    view.advanceBar();
    if (file.sameAsOriginal) {
        view.fileNoted(path, "sameAsOriginal", "");
        ++outcome.sameAsOriginal;
        return;
    }
    if (file.kept) {
        view.fileKept(path, file.outputPath);
        ++outcome.kept;
        return;
    }
    view.appendLog(file.adjusted.empty() ? file.relative : file.relative + "  (" + file.adjusted + ")");
    view.fileConverted(path, file.outputPath, file.bytes);
    if (!file.adjusted.empty()) view.fileNoted(path, "converted", file.adjusted);
    if (!file.faded.empty()) view.fileNoted(path, "faded", file.faded);
    ++outcome.converted;
    outcome.bytes += file.bytes;
    const auto note = [&](bool noted, const char* what, const std::string& detail, std::size_t& count) {
        if (!noted) return;
        view.fileNoted(path, what, detail);
        ++count;
    };
    note(file.isNew, "new", "", outcome.newFiles);
    note(file.upToDate, "upToDate", "", outcome.upToDate);
    note(!file.keptAt.empty(), "replaced", file.keptAt, outcome.replaced);
}

// "File 3/120": the count's part is made once for the run.
class ProgressText {
public:
    explicit ProgressText(std::size_t count) : ofCount_(std::to_string(count)) { ofCount_.insert(ofCount_.begin(), '/'); }
    std::string operator()(std::size_t index) const { return "File " + std::to_string(index + 1) + ofCount_; }

private:
    std::string ofCount_;
};

// One file after the other, the window's turn after each.
void convertOneByOne(BatchContext& context, FileConversion& conversion, const std::vector<std::string>& files,
                     std::string& skippedList, BatchOutcome& outcome) {
    std::string knownFolder;  // the output folder of the last file written: it exists
    const ProgressText progressText(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (context.abort.isSet()) break;
        const std::string& path = files[index];
        ConvertedFile file;
        try {
            context.view.setProgressText(progressText(index));
            conversion.convert(path, file, knownFolder);
        } catch (const std::exception& failure) {
            file.failure = describeFailure(failure);
        }
        reportFile(context, path, file, skippedList, outcome);
        // Also after a file that failed, so that an Abort click is never held back.
        context.events.letEventsRun();
    }
}

// Files whose outputs may turn out to be one file (their paths below the
// source agree but for the extension and the case of ASCII letters) claim and
// write their outputs in list order, each after the one before it is
// written: whether "Sub\a.wav" and "sub\a.wav" are one file only the disk
// knows, once the first is there. Every other file goes at once.
class NamesakesInListOrder {
public:
    NamesakesInListOrder(const std::vector<std::string>& files, const std::string& source, PathStyle style)
        : previous_(files.size(), kNone), doneFlags_(files.size(), 0) {
        std::unordered_map<std::string, std::size_t> last;
        for (std::size_t index = 0; index < files.size(); ++index) {
            std::string key = asciiLowerCase(changeExtension(relativePart(files[index], source), "", style));
            const auto [it, first] = last.try_emplace(std::move(key), index);
            if (!first) previous_[index] = std::exchange(it->second, index);
        }
    }

    /// Runs step once the earlier file of the same name has run its own (or failed before it).
    void inTurn(std::size_t index, const std::function<void()>& step) {
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return previous_[index] == kNone || doneFlags_[previous_[index]] != 0; });
        }
        struct MarkDone {
            NamesakesInListOrder& self;
            std::size_t index;
            ~MarkDone() {
                {
                    const std::lock_guard lock(self.mutex_);
                    self.doneFlags_[index] = 1;
                }
                self.done_.notify_all();
            }
        } mark{*this, index};
        step();
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> previous_;  // the earlier file of the same name, or kNone
    std::vector<char> doneFlags_;
    std::mutex mutex_;
    std::condition_variable done_;
};

// Several files at once on worker threads; the view hears of each in list order here.
void convertSeveralAtOnce(BatchContext& context, FileConversion& conversion, const std::string& source,
                          const std::vector<std::string>& files, std::string& skippedList, BatchOutcome& outcome) {
    const PathStyle style = context.fileSystem.style();
    // The files between started and reported, in a ring: memory in proportion to the jobs, not the tree.
    std::vector<ConvertedFile> converted(std::min(files.size(), itemsInFlight(context.jobs)));
    NamesakesInListOrder namesakes(files, source, style);
    // Each worker's last output folder (it exists), kept between the files of its runs.
    std::vector<std::string> knownFolders(context.jobs);
    const auto work = [&](std::size_t index, unsigned worker) {
        std::string& knownFolder = knownFolders[worker];
        ConvertedFile& file = converted[index % converted.size()];
        bool prepared = false;
        try {
            conversion.prepare(files[index], file);
            prepared = true;
            namesakes.inTurn(index, [&] {
                conversion.claim(file);
                conversion.write(file, knownFolder);
            });
        } catch (const std::exception& failure) {
            file.input.reset();
            file.failure = describeFailure(failure);
        }
        if (!prepared) namesakes.inTurn(index, [] {});  // later files wait for this one's turn
    };
    const ProgressText progressText(files.size());
    const auto report = [&](std::size_t index) {
        context.view.setProgressText(progressText(index));
        ConvertedFile& file = converted[index % converted.size()];
        reportFile(context, files[index], file, skippedList, outcome);
        file = ConvertedFile{};  // the place is the next round's
        context.events.letEventsRun();
    };
    // The files of one folder stand together in the list and go to one thread.
    const auto folderEnd = [&](std::size_t index) {
        const std::string_view folder = folderPart(files[index], style);
        std::size_t end = index + 1;
        while (end < files.size() && end - index < kLongestRun && folderPart(files[end], style) == folder) ++end;
        return end;
    };
    // A file that will not be started still takes its turn among its namesakes, so later ones need not wait for it.
    const auto abandon = [&](std::size_t index) { namesakes.inTurn(index, [] {}); };
    runOrderedWork(files.size(), context.jobs, {work, report, [&] { return context.abort.isSet(); }, abandon, folderEnd});
}

// The counts a tab adds at the end of its log: what was written, left, skipped, and not done after an Abort.
std::string countsLine(const BatchContext& context, const BatchOutcome& outcome, const std::string& done) {
    const std::size_t upToDate = outcome.upToDate, written = outcome.converted - std::min(outcome.converted, upToDate);
    std::string line = std::to_string(written) + " " + done;
    if (context.originals != nullptr) line += " (" + std::to_string(outcome.newFiles) + " new), " + std::to_string(outcome.sameAsOriginal) + " unchanged (not packed)";
    if (upToDate > 0) line += ", " + std::to_string(upToDate) + " already up to date";
    if (outcome.kept > 0) line += ", " + std::to_string(outcome.kept) + " kept";
    line += ", " + std::to_string(outcome.skipped) + " skipped";
    const std::size_t handled = outcome.converted + outcome.skipped + outcome.kept + outcome.sameAsOriginal;
    if (outcome.aborted && handled < outcome.found) line += "; aborted: " + std::to_string(outcome.found - handled) + " not done";
    return line;
}

// What a tab of our own adds at the end of its log.
void explainOutcome(BatchContext& context, const BatchOutcome& outcome) {
    std::string lines;
    if (context.originals != nullptr && context.originals->size() == 0)
        lines += kCrLf + std::string("The originals hold no .smf, .wav or .mp3 file: every sound counts as new.");
    if (outcome.replaced > 0 && context.backups != nullptr) {
        std::string folder = context.backups->folder();
        folder.pop_back();
        lines += kCrLf + std::to_string(outcome.replaced) + " replaced, replaced files kept in " + folder;
    }
    if (!lines.empty()) context.view.appendLog(lines);
}

}  // namespace

BatchOutcome runBatchJob(BatchContext context, const BatchJobKind& kind) {
    BatchView& view = context.view;
    BatchOutcome outcome;

    const bool targetMissing = !context.fileSystem.folderExists(context.target);
    if (targetMissing && !context.makeTarget) {
        view.showMessage("Select target folder first.");
        return outcome;
    }
    outcome.started = true;

    view.setBusyCursor(true);
    if (!context.keepEarlierAbort) context.abort.clear();
    view.setCloseCaption("Abort");
    view.setButtonEnabled(JobButton::SpeedButton1, false);
    view.setButtonEnabled(JobButton::SpeedButton2, false);
    view.setButtonEnabled(JobButton::btnStart, false);
    RestoreIdleState restore(view);
    // Events queued during the last file run before the window is idle again:
    // an Abort click made while it ran must not be taken for Close.
    struct LastTurn {
        EventPump& events;
        ~LastTurn() { events.letEventsRun(); }
    } lastTurn{context.events};

    view.clearLog();
    view.appendLog(kind.searching + kCrLf);

    // A folder text without its final separator means that folder, not a prefix of its siblings.
    const PathStyle style = context.fileSystem.style();
    const std::string source = withFinalSeparator(context.source, style);
    const std::string target = withFinalSeparator(context.target, style);

    std::vector<std::string> files;
    const auto unlisted = [&](const std::string& folder, const std::string& reason) {
        ++outcome.unlistedFolders;
        view.folderUnlisted(folder, reason);
    };
    FindFiles({context.sources(), context.events, context.abort, unlisted}, source, kind.mask, files);
    if (kind.wanted) std::erase_if(files, [&](const std::string& path) { return !kind.wanted(path); });
    outcome.found = files.size();
    if (files.empty()) {
        outcome.aborted = context.abort.isSet();
        view.appendLog(kind.noneFound + kCrLf);
        return outcome;
    }

    if (targetMissing && !context.dryRun && !context.makeTarget(context.target)) {
        outcome.targetUnusable = true;
        return outcome;
    }

    const std::size_t count = files.size();
    view.setProgressText("");
    view.setProgressVisible(true);
    view.setBarPosition(0);
    view.setBarMinimum(0);
    view.setBarMaximum(static_cast<int>(count - 1));
    view.setBarVisible(true);
    view.appendLog(std::string("Starting...") + kCrLf);

    std::string skippedList;
    const std::unique_ptr<FileConversion> conversion = kind.conversion(source, target);
    conversion->keepReplacedIn(context.backups);
    conversion->writeNothing(context.dryRun);
    if (context.jobs <= 1) convertOneByOne(context, *conversion, files, skippedList, outcome);
    else convertSeveralAtOnce(context, *conversion, source, files, skippedList, outcome);
    outcome.aborted = context.abort.isSet();

    view.appendLog(kCrLf + std::string("Finished."));
    if (!skippedList.empty()) view.appendLog(std::string(kCrLf) + kCrLf + "Files skipped: " + kCrLf + skippedList);
    if (context.explainInLog) explainOutcome(context, outcome);
    if (context.countsInLog) view.appendLog(kCrLf + countsLine(context, outcome, kind.done));
    return outcome;
}

}  // namespace tamblet
