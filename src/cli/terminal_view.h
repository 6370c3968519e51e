#pragma once
// The extraction job's view on a terminal: the log goes to standard output,
// line by line as the window shows it; progress ("File 3/120") overwrites one
// status line on standard error when that is a terminal; every skipped file
// is named with its reason on standard error.
#include <cstdio>
#include <string>

#include "jobs/extraction_job.h"
#include "jobs/extraction_view.h"

namespace tamblet::cli {

class TerminalView final : public ExtractionView {
public:
    TerminalView(std::string source, std::string target, std::FILE* log, std::FILE* status, bool showProgress);
    ~TerminalView() override;

    std::string sourceFolderText() override { return source_; }
    std::string targetFolderText() override { return target_; }
    void showMessage(const std::string& text) override;
    void setBusyCursor(bool) override {}
    void setCloseCaption(const std::string&) override {}
    void setButtonEnabled(JobButton, bool) override {}
    void clearLog() override {}
    void appendLog(const std::string& entry) override;
    void setProgressText(const std::string& text) override;
    void setProgressVisible(bool visible) override;
    void setBarPosition(int) override {}
    void setBarMinimum(int) override {}
    void setBarMaximum(int) override {}
    void advanceBar() override {}
    void setBarVisible(bool) override {}
    void fileSkipped(const std::string& path, const std::string& reason) override;

    // A container that is extracted but looks damaged.
    void warn(const std::string& path, const std::string& problems);
    // The one summary line at the end.
    void summarize(const ExtractionOutcome& outcome, std::size_t damaged);

private:
    void clearStatusLine();

    std::string source_;
    std::string target_;
    std::FILE* log_;
    std::FILE* status_;
    bool showProgress_;
    bool statusLineShown_ = false;
};

// True when progress may be drawn on stream: a terminal that is not "dumb".
bool progressWanted(std::FILE* stream);

// The log entry as terminal lines: CR LF inside it becomes "\n", and a final "\n" is added.
std::string logLines(const std::string& entry);

}  // namespace tamblet::cli
