/*
 * Reports a batch job while it runs and sums it up at the end. Log text goes to one stream, while
 * progress and notices about single files go to the other. Both may be the same terminal, so a
 * notice first wipes the status line and, where order matters, flushes the log. The per-file calls
 * also gather JSON entries and a list of written files, which finish turns into the document, the
 * dry-run listing and the summary, so it has to be called last.
 */
#include "cli/terminal/terminal_view.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

#include "cli/terminal/printable.h"

namespace tamblet::cli {

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

// An unset TERM does not forbid progress; only the value "dumb" does.
bool progressWanted(std::FILE* stream) {
    const char* term = std::getenv("TERM");
    return isatty(fileno(stream)) != 0 && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

std::string logLines(const std::string& entry) {
    std::string lines;
    lines.reserve(entry.size() + 1);
    const std::string_view text = entry;
    std::size_t start = 0;
    // The entry is split before escaping, because printable would turn the line breaks themselves
    // into visible "\r\n". "a\r\nb" gives two lines, and an empty entry gives one blank line.
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines += printable(text.substr(start, at - start)) + '\n';
    lines += printable(text.substr(start)) + '\n';
    return lines;
}

// The streams are borrowed and must outlive the view, since the destructor may still write to
// status. The member unlisted_ is initialised from status_, so status_ must stay declared before
// it.
TerminalView::TerminalView(std::string source, std::string target, std::FILE* log, std::FILE* status, TerminalOptions options)
    : source_(std::move(source)), target_(std::move(target)), log_(log), status_(status), options_(options) {}

TerminalView::~TerminalView() { clearStatusLine(); }

void TerminalView::showMessage(const std::string& text) {
    clearStatusLine();
    std::fprintf(status_, "%s\n", printable(text).c_str());
}

void TerminalView::appendLog(const std::string& entry) {
    // In JSON mode the log stream carries the document alone; a log line in it would break
    // parsing.
    if (options_.json) return;
    clearStatusLine();
    const std::string lines = logLines(entry);
    std::fwrite(lines.data(), 1, lines.size(), log_);
}

void TerminalView::setProgressText(const std::string& text) {
    if (!options_.showProgress || text.empty()) return;
    // The log must be on screen before the status line is drawn under it.
    std::fflush(log_);
    // The erase comes after the text and removes what is left of a longer line before it.
    std::fprintf(status_, "\r%s\033[K", text.c_str());
    std::fflush(status_);
    statusLineShown_ = true;
}

// Showing needs no work here, as the next progress text draws the line again.
void TerminalView::setProgressVisible(bool visible) {
    if (!visible) clearStatusLine();
}

void TerminalView::fileSkipped(const std::string& path, const std::string& reason) {
    clearStatusLine();
    std::fflush(log_);
    std::fprintf(status_, "skipped %s: %s\n", printable(path).c_str(), printable(reason).c_str());
    if (options_.json) entryFor(path)["skipped"] = reason;
}

// Only the latest path is compared, so calls about one file must follow each other: paths A, B, A
// make three entries. The returned reference is good until the next new entry, since growing the
// array may move its elements.
nlohmann::json& TerminalView::entryFor(const std::string& path) {
    // A file's warning comes before its outcome: both go into one entry.
    if (files_.empty() || lastSource_ != path) {
        nlohmann::json entry = nlohmann::json::object();
        putName(entry, "source", path);
        files_.push_back(std::move(entry));
        lastSource_ = path;
    }
    return files_.back();
}

void TerminalView::fileConverted(const std::string& path, const std::string& outputPath, std::uint64_t bytes) {
    // Recorded in text mode as well, because finish counts and lists these files. It must happen
    // before fileNoted, which marks the last one.
    written_.push_back({path});
    if (!options_.json) return;
    nlohmann::json& entry = entryFor(path);
    putName(entry, "output", outputPath);
    entry["size"] = bytes;
}

void TerminalView::fileKept(const std::string& path, const std::string& outputPath) {
    clearStatusLine();
    std::fflush(log_);
    std::fprintf(status_, "kept %s: it exists\n", printable(outputPath).c_str());
    if (options_.json) {
        nlohmann::json& entry = entryFor(path);
        putName(entry, "output", outputPath);
        entry["kept"] = true;
    }
}

void TerminalView::fileWarning(const std::string& path, const std::string& problems) {
    clearStatusLine();
    std::fflush(log_);
    std::fprintf(status_, "warning: %s: %s\n", printable(path).c_str(), printable(problems).c_str());
    if (options_.json) entryFor(path)["warning"] = problems;
}

void TerminalView::fileNoted(const std::string& path, const std::string& what, const std::string& detail) {
    // A note counts only for the file written last; for another path it changes no flags. Words
    // other than these two reach the JSON entry alone, as true when there is no detail.
    if (!written_.empty() && written_.back().path == path) {
        if (what == "new") written_.back().isNew = true;
        if (what == "upToDate") written_.back().upToDate = true;
    }
    if (!options_.json) return;
    nlohmann::json& entry = entryFor(path);
    if (detail.empty()) entry[what] = true;
    else putName(entry, what, detail);
}

void TerminalView::fileChecked(const std::string& path, const std::vector<std::pair<std::string, std::string>>& findings) {
    clearStatusLine();
    std::fflush(log_);
    std::string words;
    // Findings are joined on one line: texts "x" and "y" print as "x; y".
    for (const auto& finding : findings) words += (words.empty() ? "" : "; ") + finding.second;
    std::fprintf(status_, "check: %s: %s\n", printable(path).c_str(), printable(words).c_str());
    if (!options_.json) return;
    // Assigning a fresh array means that a second call for the same file replaces its earlier
    // checks.
    nlohmann::json& checks = entryFor(path)["checks"] = nlohmann::json::array();
    for (const auto& [check, text] : findings) checks.push_back({{"check", check}, {"text", text}});
}

void TerminalView::folderUnlisted(const std::string& folder, const std::string& reason) {
    clearStatusLine();
    std::fflush(log_);
    unlisted_.add(folder, reason);
}

void TerminalView::finish(const BatchOutcome& outcome, double seconds, const std::string& backupFolder) {
    clearStatusLine();
    // Files whose outputs held their bytes already are counted apart from those written.
    const std::size_t upToDate = outcome.upToDate;
    std::size_t newWritten = 0;
    // A file marked both new and up to date is not counted as new, which matches taking upToDate
    // off the converted count below.
    for (const Written& file : written_) newWritten += file.isNew && !file.upToDate;
    if (options_.json) {
        nlohmann::json document = nlohmann::json::object();
        putName(document, "source", source_);
        putName(document, "target", target_);
        document["aborted"] = outcome.aborted;
        // The key is the command's own word, such as "packed". The counts are unsigned, so
        // upToDate must not exceed converted or the difference wraps: 10 converted with 3 up to
        // date gives 7.
        document[options_.done] = outcome.converted - upToDate;
        if (options_.comparing) {
            document["new"] = newWritten;
            document["unchanged"] = outcome.sameAsOriginal;
        }
        document["upToDate"] = upToDate;
        document["skipped"] = outcome.skipped;
        document["kept"] = outcome.kept;
        document["replaced"] = outcome.replaced;
        document["warnings"] = outcome.warnings;
        if (options_.comparing) document["flagged"] = outcome.flagged;
        document["bytes"] = outcome.bytes;
        if (options_.dryRun) document["dryRun"] = true;
        if (!backupFolder.empty()) putName(document, "backupFolder", backupFolder);
        document["files"] = files_;
        if (unlisted_.count() > 0) document["unlistedFolders"] = unlisted_.json();
        const std::string text = jsonText(document);
        std::fwrite(text.data(), 1, text.size(), log_);
    }
    if (options_.dryRun && !options_.json && options_.comparing) {
        // What the run would do to each sound, below the log.
        std::string lines;
        for (const Written& file : written_) {
            // Paths are shown relative to the source: with source "/a/b", the file "/a/b/c.wav" is
            // listed as "c.wav".
            std::string shown = file.path.starts_with(source_) ? file.path.substr(source_.size()) : file.path;
            if (!shown.empty() && (shown.front() == '/' || shown.front() == '\\')) shown.erase(0, 1);
            // Up to date is tested before new, so the listing agrees with the count of new files.
            lines += (file.upToDate ? "up to date: " : file.isNew ? "new: " : "changed: ") + printable(shown) + '\n';
        }
        if (!lines.empty()) lines.insert(0, "\n");
        std::fwrite(lines.data(), 1, lines.size(), log_);
    }
    std::fflush(log_);
    // These returns come after the JSON document and the flush, so a quiet run, or one that never
    // started, still delivers its document.
    if (options_.quiet || !outcome.started || outcome.targetUnusable) return;
    const std::string unlisted = UnlistedFolders::summaryPart(outcome.unlistedFolders);
    // An interrupted run says so first: the counts after it are of part of the files.
    const std::string interrupted =
        outcome.aborted ? "interrupted after " + std::to_string(outcome.converted + outcome.skipped + outcome.kept + outcome.sameAsOriginal) +
                              " of " + std::to_string(outcome.found) + " files, "
                        : "";
    std::string done;
    if (options_.comparing) {
        // With 10 converted, 3 up to date, 2 new and 5 unchanged, this reads "7 converted (2 new),
        // 3 already up to date, 5 unchanged". Without comparing, the first number keeps the total:
        // "10 converted (3 already up to date)".
        done = std::to_string(outcome.converted - upToDate) + " " + options_.done + " (" + std::to_string(newWritten) + " new), ";
        if (upToDate > 0) done += std::to_string(upToDate) + " already up to date, ";
        done += std::to_string(outcome.sameAsOriginal) + " unchanged";
    } else {
        done = std::to_string(outcome.converted) + " " + options_.done;
        if (upToDate > 0) done += " (" + std::to_string(upToDate) + " already up to date)";
    }
    const std::string replaced = outcome.replaced == 0 ? ""
                                 : ", " + std::to_string(outcome.replaced) + " replaced, replaced files kept in " + printable(backupFolder);
    const std::string flagged = outcome.flagged == 0 ? "" : ", " + std::to_string(outcome.flagged) + " flagged by the checks";
    // The optional parts bring their own leading comma, so an empty one leaves no stray
    // punctuation.
    std::fprintf(status_, "%s%s%s, %zu skipped, %zu kept, %zu with warnings%s%s%s, %llu bytes in %.2f s\n",
                 options_.dryRun ? "dry run, nothing written: " : "", interrupted.c_str(), done.c_str(), outcome.skipped, outcome.kept,
                 outcome.warnings, flagged.c_str(), unlisted.c_str(), replaced.c_str(), static_cast<unsigned long long>(outcome.bytes),
                 seconds);
}

// The flag keeps escape codes out of a stream on which no progress was drawn.
void TerminalView::clearStatusLine() {
    if (!statusLineShown_) return;
    std::fprintf(status_, "\r\033[K");
    std::fflush(status_);
    statusLineShown_ = false;
}

}  // namespace tamblet::cli
