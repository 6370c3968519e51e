#pragma once
// The main window's logic, once for every toolkit: what FormCreate and the
// click handlers do, over the seams. A toolkit supplies the controls
// (FormControls, BatchView) and the services (dialogs, event pump, file
// system, registry); see ui/qt and ui/win32.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "jobs/seams/abort_flag.h"
#include "jobs/seams/dialogs.h"
#include "jobs/seams/event_pump.h"
#include "jobs/batch/batch_job.h"
#include "jobs/seams/batch_view.h"
#include "jobs/one_sound/packaging_job.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "ui/pasted_path.h"

namespace tamblet {
class ArchiveFileSystem;
}

namespace tamblet::ui {

inline constexpr const char* kFolderPrompt = "Select folder for .smf files:";
inline constexpr const char* kSoundFolderPrompt = "Select folder for .wav and .mp3 files:";
inline constexpr const char* kDesignSourceText = "C:\\";
inline constexpr const char* kDesignTargetText = "<select target folder>";
inline constexpr const char* kDesignPackSourceText = "<select source folder>";
inline constexpr const char* kOriginalsCaption = "Only sounds that differ from:";
// The buttons that choose the game's sounds (the first tab's source) or its module (the originals).
inline constexpr const char* kGameCaption = "game";
// The third tab's check boxes: what is done to an edit that has an original.
inline constexpr const char* kConvertCaption = "Convert to the original's format";
inline constexpr const char* kLoudnessCaption = "Match the original's loudness";
inline constexpr const char* kOriginalsPrompt = "Select the folder of the original .smf files:";
// Logged when the window is closed while a run goes on (the run is not cut short).
inline constexpr const char* kClosesAfterTheRun = "The window closes when this run has ended.";
inline constexpr const char* kOriginalsHint =
    "The game's original .smf files (a folder, or a .sga archive): sounds with the same bytes are not packed, and sounds "
    "of another format are named in the log. Empty: every sound is packed.";

// The captions of the three tabs.
inline constexpr const char* kExtractionTabCaption = "SMF -> WAV/MP3";
inline constexpr const char* kPackagingTabCaption = "WAV -> BSC/SMF";
inline constexpr const char* kPackFolderTabCaption = "WAV/MP3 -> SMF/BSC";

// What the handlers do to the window beyond the extraction job's view.
class FormControls {
public:
    virtual ~FormControls() = default;
    virtual std::string sourceFolderText() = 0;
    virtual std::string targetFolderText() = 0;
    virtual void setSourceFolderText(const std::string& text) = 0;
    virtual void setTargetFolderText(const std::string& text) = 0;
    virtual void setSourceFolderHint(const std::string& hint) = 0;  // tooltip
    virtual void selectFirstTab() = 0;
    virtual std::string closeCaption() = 0;
    virtual void closeWindow() = 0;
    // The third tab.
    virtual std::string packSourceFolderText() = 0;
    virtual std::string packTargetFolderText() = 0;
    virtual void setPackSourceFolderText(const std::string& text) = 0;
    virtual void setPackTargetFolderText(const std::string& text) = 0;
    virtual std::string packCloseCaption() = 0;
    virtual std::string packOriginalsText() = 0;
    virtual void setPackOriginalsText(const std::string& text) = 0;
    virtual bool packConvertChecked() = 0;   // "Convert to the original's format" (checked at first)
    virtual bool packLoudnessChecked() = 0;  // "Match the original's loudness"
};

struct FormServices {
    BatchView& view;      // the first tab's controls
    BatchView& packView;  // the third tab's, laid out like the first
    FormControls& controls;
    FileSystem& fileSystem;
    EventPump& events;
    Dialogs& dialogs;
    Registry& registry;
    AbortFlag& abort;
    // What the source field shows when the game's folder is not found: "C:\"
    // on Windows, the user's home folder elsewhere.
    std::string startFolder;
};

class MainForm {
public:
    explicit MainForm(FormServices services) : s_(services) {}

    // Proposes the game's sound folder as the source and shows the first tab.
    void FormCreate();
    // The folder buttons: the chosen folder, with a final separator, into the
    // button's field; the archive button; and the "game" buttons beside the
    // first tab's source (btnSourceGame) and the third tab's originals (btnPackGame).
    void SpeedButtonClick(const std::string& senderName);
    // The extraction job.
    BatchOutcome btnStartClick();
    // Abort while the job runs (the caption reads "Abort"), otherwise close the window.
    void btnCloseClick();
    // The packaging job.
    void Button1Click();
    // The third tab: the batch packing job, and Abort or close.
    BatchOutcome btnPackStartClick();
    void btnPackCloseClick();

    // The window is asked to close (title bar, system menu). True when it may
    // close now; while the extraction job runs, the request is recorded and
    // carried out when the job has ended, and the job's log says so.
    bool closeRequested();
    // The third tab is shown: at the first time, the game's module is proposed as what the sounds differ from.
    void packTabShown();
    // The third tab's target after a run that ended (not aborted): what the Mod tab proposes ("" before one).
    const std::string& finishedPackTarget() const { return finishedPackTarget_; }
    bool jobRunning() const { return jobRunning_; }

private:
    // Runs a batch job of one tab; meanwhile the other tab's Start and folder
    // buttons are disabled too and its Close button aborts.
    BatchOutcome packFolder();
    // The game's sounds through its module, where the first tab's source is the folder proposed from the game's
    // record and holds no containers (a stock install keeps them in archives); null otherwise.
    std::shared_ptr<ArchiveFileSystem> gameInPlaceOfSource();
    // The game's own module where the game is found; else nothing, and *whyNot says why.
    std::optional<std::string> gameModulePath(std::string* whyNot = nullptr);
    // A "game" button: the game's sounds (as proposed at start) into the first tab's source, or its module into the originals.
    void useTheGame(const std::string& senderName);
    // False where the third tab would pack every sound though the game could be compared with, and the user said No.
    bool allCompared();
    // A target folder typed that is not there: made on Yes (else the job asks for one, as before).
    void offerToMake(const std::string& target);
    BatchOutcome runBatch(BatchView& own, BatchView& other, const std::string& source, const std::string& target,
                          const std::function<BatchOutcome(BatchContext)>& job);

    // Folder texts pasted with quotes around them (Explorer's "Copy as path")
    // are taken, and shown, without them.
    void unquoteFolderFields();

    FormServices s_;
    PackagingMemory packaging_;
    std::string finishedPackTarget_;
    std::string proposedGameSource_;  // the first tab's source as proposed from the game's record ("" when it was not)
    bool packTabShown_ = false;
    bool packSourceChosen_ = false;  // the third tab's source was picked: the first tab's target no longer proposes it
    bool jobRunning_ = false;
    BatchView* runningLog_ = nullptr;  // the running job's tab, whose log says when the window closes
    bool closePending_ = false;
};

struct SourceFolderChoice {
    std::string folder;   // what the source field shows
    bool fromGame = false;  // the game's sound folder or install folder, not the start folder
};

// The source folder proposed at start: the game's sound folder when it
// exists, else its install folder when that exists, else startFolder. Throws
// InvalidRegistryData when the install folder value is not text.
SourceFolderChoice chooseSourceFolder(Registry& registry, FileSystem& fileSystem, const std::string& startFolder);

}  // namespace tamblet::ui
