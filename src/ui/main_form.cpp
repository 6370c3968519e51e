#include "ui/main_form.h"

#include "jobs/error_report.h"

namespace tamblet::ui {

std::string soundFolderOf(const std::string& installFolder, PathStyle style) {
    std::string soundFolder = withFinalSeparator(installFolder, style);
    for (const char* part : {"ww2", "data", "sound", "wav"}) {
        soundFolder += part;
        soundFolder += folderSeparator(style);
    }
    return soundFolder;
}

void MainForm::FormCreate() {
    runReportingErrors(s_.dialogs, [this] {
        const std::optional<std::string> installFolder = s_.registry.readInstallDir();
        if (installFolder) {
            const std::string soundFolder = soundFolderOf(*installFolder, s_.fileSystem.style());
            if (s_.fileSystem.folderExists(soundFolder)) s_.controls.setSourceFolderText(soundFolder);
            else if (s_.fileSystem.folderExists(*installFolder)) s_.controls.setSourceFolderText(*installFolder);
            else s_.controls.setSourceFolderText(s_.startFolder);
            const std::string source = s_.registry.describeSource();
            if (!source.empty()) s_.controls.setSourceFolderHint(source);
        }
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
    runReportingErrors(s_.dialogs, [&] { outcome = runExtractionJob({s_.view, s_.fileSystem, s_.events, s_.abort}); });
    return outcome;
}

void MainForm::btnCloseClick() {
    if (s_.controls.closeCaption() == "Abort") s_.abort.set();
    else s_.controls.closeWindow();
}

void MainForm::Button1Click() {
    runReportingErrors(s_.dialogs, [this] { runPackagingJob(s_.dialogs, s_.fileSystem, packaging_); });
}

}  // namespace tamblet::ui
