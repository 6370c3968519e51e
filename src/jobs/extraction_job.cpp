#include "jobs/extraction_job.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/smf.h"
#include "jobs/find_files.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

constexpr const char* kCrLf = "\r\n";

// Puts the window back into its idle state when the job ends, also when the
// search itself fails (memory running out while the list grows).
class RestoreIdleState {
public:
    explicit RestoreIdleState(ExtractionView& view) : view_(view) {}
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
    ExtractionView& view_;
};

// Converts one container after the other, with the state a run shares.
class Converter {
public:
    Converter(ExtractionContext& context, std::string source, std::string target)
        : context_(context),
          style_(context.fileSystem.style()),
          source_(std::move(source)),
          target_(std::move(target)) {}

    // Unwraps one container into its mirrored output; returns the relative
    // path that the log shows. Throws on any failure of this file.
    std::string convert(const std::string& sourcePath) {
        // Only the header and the kind byte are read here; the payload goes
        // from file to file.
        const std::unique_ptr<InputFile> input = context_.fileSystem.openForReading(sourcePath);
        if (context_.inspect) context_.inspect(sourcePath, *input);
        std::array<std::uint8_t, smf::kHeaderSize + 1> head{};
        const std::size_t headSize = input->readAt(0, head);
        const smf::Unwrapped container = smf::unwrap(std::span(head.data(), headSize));
        std::string relative =
            changeExtension(relativePart(sourcePath, source_), smf::outputExtension(container.kind), style_);
        const std::string outputPath = target_ + relative;

        refuseEarlierOutput(outputPath);

        const std::string outputFolder(folderPart(outputPath, style_));
        if (outputFolder != knownFolder_) {
            makeTargetFolders(relative, outputFolder);
            context_.fileSystem.writeFileFrom(outputPath, *input, smf::kHeaderSize);
        } else {
            try {
                context_.fileSystem.writeFileFrom(outputPath, *input, smf::kHeaderSize);
            } catch (const FileError&) {
                // The folder was there for the last file; it may have been
                // removed since. Make it again, once, only when it is gone.
                if (context_.fileSystem.folderExists(outputFolder)) throw;
                makeTargetFolders(relative, outputFolder);
                context_.fileSystem.writeFileFrom(outputPath, *input, smf::kHeaderSize);
            }
        }
        knownFolder_ = outputFolder;
        written_[foldedCase(outputPath)].push_back(outputPath);
        return relative;
    }

private:
    // On a case-sensitive source "a.smf" and "a.SMF" both become "a.wav", and
    // on a case-insensitive target "a.wav" and "A.wav" are one file: the
    // second must not silently replace the first one's sound. Only names
    // that agree but for case are looked up on the disk.
    void refuseEarlierOutput(const std::string& outputPath) {
        const auto earlier = written_.find(foldedCase(outputPath));
        if (earlier == written_.end()) return;
        for (const std::string& path : earlier->second)
            if (path == outputPath || context_.fileSystem.sameFile(path, outputPath))
                throw std::runtime_error("an earlier file of this run was already written to " + path);
    }

    // Creates the missing folders of the output, one level at a time from the
    // target folder down. A folder that cannot be made fails the file with the
    // folder's name and the system's reason.
    void makeTargetFolders(std::string_view relative, const std::string& outputFolder) {
        FileSystem& fs = context_.fileSystem;
        const char separator = folderSeparator(style_);
        std::string_view rest = relative;
        std::string built = target_;
        while (!fs.folderExists(outputFolder)) {
            const std::size_t at = rest.find(separator);
            if (at == std::string_view::npos) break;
            built.append(rest.substr(0, at + 1));
            if (!fs.folderExists(built)) {
                const FolderCreation made = fs.createFolder(built);
                // Another program may have made it meanwhile.
                if (!made && !fs.folderExists(built)) throw cannotCreateFolder(built, made.reason);
            }
            rest.remove_prefix(at + 1);
        }
    }

    // ASCII letters in one case: the key under which names that may be one file are kept together.
    static std::string foldedCase(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }

    ExtractionContext& context_;
    PathStyle style_;
    std::string source_;
    std::string target_;
    std::string knownFolder_;  // the output folder of the last file written: it exists
    std::unordered_map<std::string, std::vector<std::string>> written_;  // by foldedCase
};

}  // namespace

ExtractionOutcome runExtractionJob(ExtractionContext context) {
    ExtractionView& view = context.view;
    ExtractionOutcome outcome;

    const std::string targetText = view.targetFolderText();
    if (!context.fileSystem.folderExists(targetText)) {
        view.showMessage("Select target folder first.");
        return outcome;
    }
    outcome.started = true;

    view.setBusyCursor(true);
    context.abort.clear();
    view.setCloseCaption("Abort");
    view.setButtonEnabled(JobButton::SpeedButton1, false);
    view.setButtonEnabled(JobButton::SpeedButton2, false);
    view.setButtonEnabled(JobButton::btnStart, false);
    RestoreIdleState restore(view);

    view.clearLog();
    view.appendLog(std::string("Searching .smf files...") + kCrLf);

    // A folder text without its final separator means that folder, not a prefix of its siblings.
    const PathStyle style = context.fileSystem.style();
    const std::string source = withFinalSeparator(view.sourceFolderText(), style);
    const std::string target = withFinalSeparator(targetText, style);

    std::vector<std::string> files;
    FindFiles({context.fileSystem, context.events, context.abort}, source, "*.smf", files);
    outcome.found = files.size();
    if (files.empty()) {
        outcome.aborted = context.abort.isSet();
        view.appendLog(std::string("No .smf files found.") + kCrLf);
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
    Converter converter(context, source, target);
    std::string countText(1, '/');
    countText += std::to_string(count);
    for (std::size_t index = 0; index < count; ++index) {
        if (context.abort.isSet()) break;
        const std::string& path = files[index];
        try {
            view.setProgressText("File " + std::to_string(index + 1) + countText);
            const std::string relative = converter.convert(path);
            view.advanceBar();
            view.appendLog(relative);
            ++outcome.converted;
        } catch (const std::exception& failure) {
            skippedList += kCrLf + path;
            ++outcome.skipped;
            view.fileSkipped(path, describeFailure(failure));
        }
        // Also after a file that failed, so that an Abort click is never held back.
        context.events.letEventsRun();
    }
    outcome.aborted = context.abort.isSet();

    view.appendLog(kCrLf + std::string("Finished."));
    if (!skippedList.empty()) view.appendLog(std::string(kCrLf) + kCrLf + "Files skipped: " + kCrLf + skippedList);
    return outcome;
}

}  // namespace tamblet
