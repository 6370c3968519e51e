#include "ui/main_form.h"

#include "jobs/error_report.h"
#include "platform/game_folders.h"

namespace tamblet::ui {

SourceFolderChoice chooseSourceFolder(Registry& registry, FileSystem& fileSystem, const std::string& startFolder) {
    const std::optional<std::string> installFolder = registry.readInstallDir();
    if (!installFolder) return {startFolder, false};
    // Registry values are paths of the game's own system, in its style.
    for (const std::string& candidate : {soundFolderOf(*installFolder, PathStyle::Windows), *installFolder}) {
        const std::optional<std::string> local = registry.localFolder(candidate);
        if (local && fileSystem.folderExists(*local)) return {*local, true};
    }
    return {startFolder, false};
}

void MainForm::FormCreate() {
    runReportingErrors(s_.dialogs, [this] {
        const SourceFolderChoice choice = chooseSourceFolder(s_.registry, s_.fileSystem, s_.startFolder);
        s_.controls.setSourceFolderText(choice.folder);
        if (choice.fromGame && !s_.registry.describeSource().empty())
            s_.controls.setSourceFolderHint(s_.registry.describeSource());
        s_.controls.selectFirstTab();
    });
}

void MainForm::SpeedButtonClick(const std::string& senderName) {
    const std::optional<std::string> chosen = s_.dialogs.browseForFolder(kFolderPrompt);
    if (!chosen || chosen->empty()) return;
    const std::string folder = withFinalSeparator(*chosen, s_.fileSystem.style());
    if (senderName == "SpeedButton1") s_.controls.setSourceFolderText(folder);
    else s_.controls.setTargetFolderText(folder);
}

ExtractionOutcome MainForm::btnStartClick() {
    ExtractionOutcome outcome;
    jobRunning_ = true;
    runReportingErrors(s_.dialogs, [&] { outcome = runExtractionJob({s_.view, s_.fileSystem, s_.events, s_.abort}); });
    jobRunning_ = false;
    if (closePending_) {
        closePending_ = false;
        s_.controls.closeWindow();
    }
    return outcome;
}

bool MainForm::closeRequested() {
    if (!jobRunning_) return true;
    closePending_ = true;
    return false;
}

void MainForm::btnCloseClick() {
    if (s_.controls.closeCaption() == "Abort") s_.abort.set();
    else s_.controls.closeWindow();
}

void MainForm::Button1Click() {
    runReportingErrors(s_.dialogs, [this] { runPackagingJob(s_.dialogs, s_.fileSystem, packaging_); });
}

}  // namespace tamblet::ui
