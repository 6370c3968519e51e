#include "ui/main_form.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "jobs/files/backups.h"
#include "jobs/batch/batch_packing_job.h"
#include "jobs/batch/extraction_job.h"
#include "jobs/batch/originals.h"
#include "jobs/archives/archive_file_system.h"
#include "jobs/files/find_files.h"
#include "jobs/files/make_folders.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/originals_source.h"
#include "formats/sound_file_name.h"
#include "platform/path_text.h"
#include "ui/error_report.h"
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
        if (choice.fromGame) proposedGameSource_ = choice.folder;
        if (choice.fromGame && !s_.registry.describeSource().empty())
            s_.controls.setSourceFolderHint(s_.registry.describeSource());
        s_.controls.selectFirstTab();
    });
}

void MainForm::packTabShown() {
    if (packTabShown_) return;
    packTabShown_ = true;
    // Edits are compared with the game as it plays: its module, where the game is found.
    if (s_.controls.packOriginalsText().empty())
        if (const std::optional<std::string> module = gameModulePath()) s_.controls.setPackOriginalsText(*module);
}

std::optional<std::string> MainForm::gameModulePath(std::string* reason) {
    std::string ignored;
    std::string& whyNot = reason != nullptr ? *reason : ignored;
    try {
        const std::optional<std::string> install = gameInstallFolder(s_.registry, s_.fileSystem, whyNot);
        if (!install) return std::nullopt;
        const std::optional<ModuleOnDisk> module = gameModule(s_.fileSystem, *install, whyNot);
        if (module) return module->path;
    } catch (const std::exception& failure) {
        // An install record that cannot be read: nothing is proposed.
        whyNot = failure.what();
    }
    return std::nullopt;
}

void MainForm::useTheGame(const std::string& senderName) {
    runReportingErrors(s_.dialogs, [&] {
        if (senderName == "btnPackGame") {
            std::string whyNot;
            if (const std::optional<std::string> module = gameModulePath(&whyNot)) s_.controls.setPackOriginalsText(*module);
            else s_.dialogs.showError(kApplicationTitle, "The game's module was not found: " + whyNot);
            return;
        }
        const SourceFolderChoice choice = chooseSourceFolder(s_.registry, s_.fileSystem, s_.startFolder);
        if (!choice.fromGame) {
            s_.dialogs.showError(kApplicationTitle, "The game was not found: " + s_.registry.explainNotFound());
            return;
        }
        s_.controls.setSourceFolderText(choice.folder);
        proposedGameSource_ = choice.folder;
    });
}

void MainForm::SpeedButtonClick(const std::string& senderName) {
    if (senderName == "btnSourceGame" || senderName == "btnPackGame") {
        useTheGame(senderName);
        return;
    }
    if (senderName == "SpeedButton6") {
        // The originals in archives of the game, one or several ("A.sga; B.sga").
        // In the game's archives folder where the game is found.
        std::string folder;
        if (const std::optional<std::string> module = gameModulePath())
            folder = pathIgnoringCase(s_.fileSystem, std::string(folderPart(*module, s_.fileSystem.style())), "WW2\\Archives").value_or("");
        const std::vector<std::string> archives = s_.dialogs.openFiles("*.sga", folder);
        std::string joined;
        for (const std::string& archive : archives) joined += (joined.empty() ? "" : kArchiveListSeparator) + archive;
        if (!joined.empty()) s_.controls.setPackOriginalsText(joined);
        return;
    }
    // The browser opens at the folder its field names.
    const std::string current = withoutQuotes(senderName == "SpeedButton1"   ? s_.controls.sourceFolderText()
                                              : senderName == "SpeedButton2" ? s_.controls.targetFolderText()
                                              : senderName == "SpeedButton3" ? s_.controls.packSourceFolderText()
                                              : senderName == "SpeedButton4" ? s_.controls.packTargetFolderText()
                                                                             : s_.controls.packOriginalsText());
    const std::optional<std::string> chosen = s_.dialogs.browseForFolder(
        // The first tab's target and the third tab's source hold sounds, not containers.
        senderName == "SpeedButton2" || senderName == "SpeedButton3" ? kSoundFolderPrompt
        : senderName == "SpeedButton5"                               ? kOriginalsPrompt
                                                                     : kFolderPrompt,
        s_.fileSystem.folderExists(current) ? current : std::string());
    if (!chosen || chosen->empty()) return;
    const std::string folder = withFinalSeparator(*chosen, s_.fileSystem.style());
    if (senderName == "SpeedButton1") s_.controls.setSourceFolderText(folder);
    else if (senderName == "SpeedButton5") s_.controls.setPackOriginalsText(folder);
    else if (senderName == "SpeedButton3") {
        s_.controls.setPackSourceFolderText(folder);
        packSourceChosen_ = true;
    }
    else if (senderName == "SpeedButton4") s_.controls.setPackTargetFolderText(folder);
    else {
        s_.controls.setTargetFolderText(folder);
        // Where sounds are extracted to is where edited ones are packed from, until a source of its own is picked.
        if (!packSourceChosen_) s_.controls.setPackSourceFolderText(folder);
    }
}

BatchOutcome MainForm::btnStartClick() {
    unquoteFolderFields();
    // A typed target is where edited sounds will be, as a browsed one is: the third tab's source, until one is picked there.
    if (const std::string target = s_.controls.targetFolderText(); !packSourceChosen_ && s_.fileSystem.folderExists(target))
        s_.controls.setPackSourceFolderText(withFinalSeparator(target, s_.fileSystem.style()));
    const std::shared_ptr<ArchiveFileSystem> game = gameInPlaceOfSource();
    return runBatch(s_.view, s_.packView, s_.controls.sourceFolderText(), s_.controls.targetFolderText(), [this, &game](BatchContext context) {
        // Replaces without a question, as designed; but an edited sound it replaces is kept in the target's backup folder.
        BackupRun backups(s_.fileSystem, withFinalSeparator(context.target, s_.fileSystem.style()),
                          backupStamp(std::chrono::system_clock::now()));
        context.backups = &backups;
        context.countsInLog = true;
        context.explainInLog = true;  // what it replaced, and where that is kept
        if (game) {
            context.sourceFileSystem = game.get();
            context.source = game->rootFolder();
        }
        return runExtractionJob(context);
    });
}

std::shared_ptr<ArchiveFileSystem> MainForm::gameInPlaceOfSource() {
    // Only the folder proposed from the game's record, as it was proposed: a folder the user chose is searched as it is.
    const std::string source = s_.controls.sourceFolderText();
    const PathStyle style = s_.fileSystem.style();
    if (proposedGameSource_.empty() || asciiLowerCase(withFinalSeparator(source, style)) != asciiLowerCase(withFinalSeparator(proposedGameSource_, style)))
        return nullptr;
    // A stock install keeps every sound in its archives: there are no containers to search for.
    std::vector<std::string> containers;
    AbortFlag never;
    FindFiles({s_.fileSystem, s_.events, never}, withFinalSeparator(source, style), "*.smf", containers);
    if (!containers.empty()) return nullptr;
    const std::optional<std::string> module = gameModulePath();
    if (!module) return nullptr;
    try {
        ModuleView view = openModuleView(s_.fileSystem, std::string(folderPart(*module, style)), readModule(s_.fileSystem, *module).module, *module);
        if (view.files->members().empty()) return nullptr;
        return view.files;
    } catch (const std::exception&) {
        return nullptr;  // an unreadable module: the folder is searched, and says what it finds
    }
}

void MainForm::unquoteFolderFields() {
    const auto unquote = [](const std::string& text, const auto& set) {
        if (const std::string plain = withoutQuotes(text); plain != text) set(plain);
    };
    unquote(s_.controls.sourceFolderText(), [this](const std::string& t) { s_.controls.setSourceFolderText(t); });
    unquote(s_.controls.targetFolderText(), [this](const std::string& t) { s_.controls.setTargetFolderText(t); });
    unquote(s_.controls.packSourceFolderText(), [this](const std::string& t) { s_.controls.setPackSourceFolderText(t); });
    unquote(s_.controls.packTargetFolderText(), [this](const std::string& t) { s_.controls.setPackTargetFolderText(t); });
    unquote(s_.controls.packOriginalsText(), [this](const std::string& t) { s_.controls.setPackOriginalsText(t); });
}

BatchOutcome MainForm::btnPackStartClick() {
    unquoteFolderFields();
    if (!allCompared()) return BatchOutcome{};
    const BatchOutcome outcome = packFolder();
    // A run that ended is what a mod is made of; an aborted or failed one is not proposed.
    if (outcome.started && !outcome.aborted && !outcome.targetUnusable) finishedPackTarget_ = s_.controls.packTargetFolderText();
    return outcome;
}

bool MainForm::allCompared() {
    if (!s_.controls.packOriginalsText().empty()) return true;
    const std::optional<std::string> module = gameModulePath();
    const std::string source = s_.controls.packSourceFolderText();
    if (!module || !s_.fileSystem.folderExists(source)) return true;
    // Without originals every sound is packed: where the game could be compared with, the user says so first.
    std::vector<std::string> found;
    AbortFlag never;
    FindFiles({s_.fileSystem, s_.events, never}, withFinalSeparator(source, s_.fileSystem.style()), "*.*", found);
    const std::size_t sounds = static_cast<std::size_t>(std::count_if(found.begin(), found.end(), [&](const std::string& path) {
        return isSoundFileName(path, s_.fileSystem.style());
    }));
    if (sounds == 0) return true;
    return s_.dialogs.askYesNo(kApplicationTitle, "Pack all " + std::to_string(sounds) + (sounds == 1 ? " sound" : " sounds") +
                                                      "? None is compared with the game's.\n\nTo pack only the sounds that differ from the "
                                                      "game's, put " + *module + " in \"Only sounds that differ from:\".");
}

BatchOutcome MainForm::packFolder() {
    return runBatch(s_.packView, s_.view, s_.controls.packSourceFolderText(), s_.controls.packTargetFolderText(),
                    [this](BatchContext context) {
        // What the sounds are compared with: a folder (of containers or of sounds), a module, or archives.
        const std::string from = s_.controls.packOriginalsText();
        std::vector<std::string> named;
        if (!from.empty()) {
            const StandingEntry there = s_.fileSystem.whatStandsAt(from);
            named = there.kind != StandingEntry::Nothing ? std::vector<std::string>{from} : namedArchives(s_.fileSystem, from);
        }
        OpenedOriginals opened;
        try {
            opened = openOriginals(s_.fileSystem, named);
        } catch (const OriginalsUnusable& unusable) {
            s_.dialogs.showError(kApplicationTitle, std::string("Original sounds not found: ") + unusable.what());
            return BatchOutcome{};
        }
        const std::unique_ptr<Originals> originals = std::move(opened.originals);
        // Nothing this tab replaces is lost: it goes to the target's backup folder first.
        BackupRun backups(s_.fileSystem, withFinalSeparator(context.target, s_.fileSystem.style()),
                          backupStamp(std::chrono::system_clock::now()));
        context.originals = originals.get();
        context.adjusting.toOriginalFormat = originals != nullptr && s_.controls.packConvertChecked();
        context.adjusting.matchLoudness = originals != nullptr && s_.controls.packLoudnessChecked();
        context.backups = &backups;
        context.explainInLog = true;
        context.countsInLog = true;
        return runBatchPackingJob(context);
    });
}

void MainForm::btnPackCloseClick() {
    if (s_.controls.packCloseCaption() == "Abort") s_.abort.set();
    else s_.controls.closeWindow();
}

BatchOutcome MainForm::runBatch(BatchView& own, BatchView& other, const std::string& source, const std::string& target,
                                const std::function<BatchOutcome(BatchContext)>& job) {
    const auto holdOther = [&other](bool held) {
        other.setButtonEnabled(JobButton::SpeedButton1, !held);
        other.setButtonEnabled(JobButton::SpeedButton2, !held);
        other.setButtonEnabled(JobButton::btnStart, !held);
        other.setCloseCaption(held ? "Abort" : "Close");
    };
    offerToMake(target);
    BatchOutcome outcome;
    jobRunning_ = true;
    runningLog_ = &own;
    // Only a job that starts (its target exists) holds the other tab; the
    // error report catches every failure, so the release below always runs.
    const bool held = s_.fileSystem.folderExists(target);
    if (held) holdOther(true);
    runReportingErrors(s_.dialogs, [&] { outcome = job({own, s_.fileSystem, s_.events, s_.abort, source, target}); });
    if (held) holdOther(false);
    jobRunning_ = false;
    runningLog_ = nullptr;
    if (closePending_) {
        closePending_ = false;
        s_.controls.closeWindow();
    }
    return outcome;
}

void MainForm::offerToMake(const std::string& target) {
    // Only a typed path whose parent stands (not a field's hint, not a whole missing tree), as the browser's "Make New Folder" would.
    const PathStyle style = s_.fileSystem.style();
    std::string folder = target;
    while (!folder.empty() && folder.back() == folderSeparator(style)) folder.pop_back();
    const std::string parent(folderPart(folder, style));
    if (folder.empty() || parent.empty() || s_.fileSystem.folderExists(folder) || !s_.fileSystem.folderExists(parent)) return;
    if (!s_.dialogs.askYesNo(kApplicationTitle, "The folder " + folder + " does not exist.\n\nMake it?")) return;
    runReportingErrors(s_.dialogs, [&] { makeFoldersFor(s_.fileSystem, withFinalSeparator(folder, style)); });
}

bool MainForm::closeRequested() {
    if (!jobRunning_) return true;
    // The run goes on to its end; the log says why the window stays (once, however often the user asks).
    if (!closePending_ && runningLog_ != nullptr) runningLog_->appendLog(kClosesAfterTheRun);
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
