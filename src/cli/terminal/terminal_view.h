#pragma once
// A batch job's view on a terminal: the log goes to standard output,
// line by line as the window shows it (or, for scripts, one JSON document at
// the end); progress ("File 3/120") overwrites one status line on standard
// error when that is a terminal; every skipped, kept or damaged file is named
// with its reason on standard error, and one summary line ends the run.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/terminal/unlisted_folders.h"
#include "jobs/batch/batch_job.h"
#include "jobs/seams/batch_view.h"

namespace tamblet::cli {

struct TerminalOptions {
    bool showProgress = false;  // a status line on the status stream
    bool json = false;          // one JSON document instead of the log lines
    bool quiet = false;         // no summary line
    std::string done = "converted";  // what the summary calls a file done ("packed")
    bool comparing = false;     // sounds are compared with originals: the summary counts new and unchanged ones
    bool dryRun = false;        // nothing is written: the summary says so
};

class TerminalView final : public BatchView {
public:
    TerminalView(std::string source, std::string target, std::FILE* log, std::FILE* status, TerminalOptions options);
    ~TerminalView() override;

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
    void fileConverted(const std::string& path, const std::string& outputPath, std::uint64_t bytes) override;
    void fileKept(const std::string& path, const std::string& outputPath) override;
    void fileWarning(const std::string& path, const std::string& problems) override;
    void folderUnlisted(const std::string& folder, const std::string& reason) override;
    void fileNoted(const std::string& path, const std::string& what, const std::string& detail) override;
    void fileChecked(const std::string& path, const std::vector<std::pair<std::string, std::string>>& findings) override;

    // The end of the run: the JSON document (when asked for) and the summary
    // line, which names backupFolder when files were replaced.
    void finish(const BatchOutcome& outcome, double seconds, const std::string& backupFolder = "");

private:
    void clearStatusLine();
    nlohmann::json& entryFor(const std::string& path);

    std::string source_;
    std::string target_;
    std::FILE* log_;
    std::FILE* status_;
    TerminalOptions options_;
    bool statusLineShown_ = false;
    nlohmann::json files_ = nlohmann::json::array();
    std::string lastSource_;  // of the last entry in files_
    UnlistedFolders unlisted_{status_};
    // Each file written (or that a dry run would write), with what its notes said.
    struct Written {
        std::string path;
        bool isNew = false, upToDate = false;
    };
    std::vector<Written> written_;
};

// True when progress may be drawn on stream: a terminal that is not "dumb".
// True when stream is a terminal (not a pipe nor a file).
bool isTerminal(std::FILE* stream);

bool progressWanted(std::FILE* stream);

// The log entry as terminal lines: CR LF inside it becomes "\n", and a final
// "\n" is added; control characters and bytes that are not UTF-8 are escaped.
std::string logLines(const std::string& entry);

}  // namespace tamblet::cli
