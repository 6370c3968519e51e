/*
 * Shows an extraction job on a terminal, with log lines on one stream and progress, notices and
 * the summary on the other. The status line has no line end, so whatever prints next must wipe it
 * first; statusLineShown_ remembers whether there is one. The caller ends the run with summarize
 * and supplies the counts itself.
 */
#include "cli/terminal_view.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

namespace tamblet::cli {

bool progressWanted(std::FILE* stream) {
    const char* term = std::getenv("TERM");
    return isatty(fileno(stream)) != 0 && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

std::string logLines(const std::string& entry) {
    std::string lines;
    lines.reserve(entry.size() + 1);
    std::size_t start = 0;
    // append returns lines itself, so the line end is added to the same string. "a\r\nb" becomes
    // "a\nb\n", with the last piece added after the loop.
    for (std::size_t at; (at = entry.find("\r\n", start)) != std::string::npos; start = at + 2) lines.append(entry, start, at - start) += '\n';
    lines.append(entry, start, std::string::npos) += '\n';
    return lines;
}

TerminalView::TerminalView(std::string source, std::string target, std::FILE* log, std::FILE* status, bool showProgress)
    : source_(std::move(source)), target_(std::move(target)), log_(log), status_(status), showProgress_(showProgress) {}

TerminalView::~TerminalView() { clearStatusLine(); }

void TerminalView::showMessage(const std::string& text) {
    clearStatusLine();
    std::fprintf(status_, "%s\n", text.c_str());
}

void TerminalView::appendLog(const std::string& entry) {
    clearStatusLine();
    const std::string lines = logLines(entry);
    std::fwrite(lines.data(), 1, lines.size(), log_);
}

void TerminalView::setProgressText(const std::string& text) {
    if (!showProgress_ || text.empty()) return;
    // The log must be on screen before the status line is drawn under it.
    std::fflush(log_);
    // Erasing after the text clears the rest of a longer line drawn before.
    std::fprintf(status_, "\r%s\033[K", text.c_str());
    std::fflush(status_);
    statusLineShown_ = true;
}

void TerminalView::setProgressVisible(bool visible) {
    if (!visible) clearStatusLine();
}

void TerminalView::fileSkipped(const std::string& path, const std::string& reason) {
    clearStatusLine();
    // The log may be buffered; flushing it puts earlier log lines ahead of this notice when both
    // streams reach one terminal.
    std::fflush(log_);
    std::fprintf(status_, "skipped %s: %s\n", path.c_str(), reason.c_str());
}

void TerminalView::warn(const std::string& path, const std::string& problems) {
    clearStatusLine();
    std::fprintf(status_, "warning: %s: %s\n", path.c_str(), problems.c_str());
}

void TerminalView::summarize(const ExtractionOutcome& outcome, std::size_t damaged) {
    clearStatusLine();
    // A run that never started has no counts worth printing, though its status line is still
    // wiped.
    if (!outcome.started) return;
    std::fprintf(status_, "%zu converted, %zu skipped, %zu with warnings%s\n", outcome.converted, outcome.skipped, damaged,
                 outcome.aborted ? ", aborted" : "");
}

// Safe to repeat: after the first call the flag is down and nothing more is written, so the
// destructor can call it again.
void TerminalView::clearStatusLine() {
    if (!statusLineShown_) return;
    std::fprintf(status_, "\r\033[K");
    std::fflush(status_);
    statusLineShown_ = false;
}

}  // namespace tamblet::cli
