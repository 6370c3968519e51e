#pragma once
// The "Sounds" tab's logic, once for every toolkit: where the sounds come
// from, the catalog read on a thread of its own, the filter and the column
// order, playback and the waveform of the selected sound, and the
// extraction of the selected sounds. A toolkit shows what it is told and
// calls tick() on a timer (every few tens of milliseconds).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "jobs/seams/dialogs.h"
#include "jobs/sounds/edit_index.h"
#include "jobs/sounds/sound_catalog.h"
#include "jobs/sounds/waveform.h"
#include "jobs/work/background_task.h"
#include "platform/audio_out.h"
#include "platform/registry.h"
#include "ui/sound_player.h"

namespace tamblet::ui {

inline constexpr const char* kSoundsTabCaption = "Sounds";
inline constexpr const char* kSoundsSourceCaption = "Sounds from:";
inline constexpr const char* kFilterCaption = "Filter:";
inline constexpr const char* kExtractSelectedCaption = "Extract selected...";
inline constexpr const char* kAbortExtractionCaption = "Abort";
inline constexpr const char* kAbortingStatus = "Aborting...";
inline constexpr const char* kRestoreCaption = "Restore...";
inline constexpr const char* kRestoreFolderPrompt = "Select the folder whose replaced files are to be put back:";
inline constexpr const char* kSoundsFolderPrompt = "Select a folder of .smf, .wav and .mp3 files:";
inline constexpr const char* kExtractSelectedPrompt = "Select the folder that receives the sounds:";
inline constexpr const char* kSoundsGameCaption = "game";
inline constexpr const char* kPickSourceHint = "Pick a folder of sounds, or the game's archives, with the buttons above.";
inline constexpr const char* kEditsCaption = "Edits:";
inline constexpr const char* kEditsFolderPrompt = "Select the folder of your edits (.wav and .mp3 files at the sounds' paths):";
inline constexpr const char* kEditedOnlyCaption = "edited only";
inline constexpr const char* kAbCaption = "A/B";
inline constexpr const char* kColumnTitles[] = {"Name", "Folder", "Kind", "Rate", "Ch", "Bits", "Length", "Source", "Edit", "Checks"};
inline constexpr int kColumnCount = 10;
// The columns of the edits, after the catalog's own.
inline constexpr int kEditColumn = 8, kChecksColumn = 9;
// Columns of numbers, aligned to the right.
constexpr bool isNumberColumn(int column) { return column >= 3 && column <= 6; }

class SoundsTabView {
public:
    virtual ~SoundsTabView() = default;
    virtual void setSourceText(const std::string& text) = 0;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void setPositionText(const std::string& text) = 0;
    virtual void setPlayCaption(const std::string& caption) = 0;  // "Play" or "Stop"
    /// The rows are others now (a new catalog, filter or order): show them
    /// anew, from rowCount() and cell(); nothing is selected.
    virtual void rowsReset() = 0;
    /// The same rows, some of their cells others (the edits found or
    /// checked): drawn again where shown, the selection and the place in the list kept.
    virtual void cellsChanged() = 0;
    /// The waveform strip or the place played in it changed.
    virtual void waveformChanged() = 0;
    /// Makes row the selected and current one, in view (after rowsReset: the
    /// sound that was selected, at its new place); -1: none.
    virtual void selectRow(int row) = 0;
    /// Play (and the space bar) does something only with a row selected.
    virtual void setPlayEnabled(bool enabled) = 0;
    /// "Extract selected..." or, while an extraction runs, "Abort".
    virtual void setExtractCaption(const std::string& caption) = 0;
    /// The edits folder's line.
    virtual void setEditsText(const std::string& text) = 0;
    /// "A/B" (and its key) does something only on a row with an edit.
    virtual void setAbEnabled(bool enabled) = 0;
    /// The line under the waveforms: both sounds' loudness and true peak and
    /// their difference, and what the checks found ("" for a row without an edit).
    virtual void setCompareText(const std::string& text) = 0;
};

struct SoundsTabServices {
    SoundsTabView& view;
    AudioOut& audio;
    FileSystem& fileSystem;  // the disk: folders, archives, and where extractions go
    Registry& registry;
    Dialogs& dialogs;
};

class SoundsTab {
public:
    explicit SoundsTab(SoundsTabServices services);
    ~SoundsTab();
    SoundsTab(const SoundsTab&) = delete;
    SoundsTab& operator=(const SoundsTab&) = delete;

    /// The first time the tab is shown: the game's archives when the game is
    /// found, else folder (the first tab's source folder) when searchFolder;
    /// a whole drive or home folder is not searched unasked: the tab then
    /// asks for a folder or archives. Like every source, found and opened on
    /// the catalog's thread: the window paints at once.
    void showFirstTime(const std::string& folder, bool searchFolder = true);
    void openFolder(const std::string& folder);
    void openArchives(const std::vector<std::string>& archives);
    /// Enter in the source field: the folder or the archives ("A.sga; B.sga") typed or pasted there.
    void sourceEntered(const std::string& typed);
    /// The game's own archives, or why they are not there.
    void openGameArchives();
    /// The buttons beside the source line.
    void btnSoundsFolderClick();
    void btnSoundsArchivesClick();
    void btnSoundsGameClick() { openGameArchives(); }

    /// Progress of the catalog, the place played, the end of a sound, a waveform that is ready.
    void tick();

    /// The folder of the user's edits: every sound with a ".wav"/".mp3" at its
    /// path there (whose bytes are not its original's) is marked in the Edit
    /// column and checked against its original (the Checks column); read again
    /// with every new catalog. "" for none.
    void setEditsFolder(const std::string& folder);
    const std::string& editsFolder() const { return editsFolder_; }
    /// The third tab's source, proposed when the tab is first shown: taken
    /// when no edits folder was chosen and it exists.
    void proposeEditsFolder(const std::string& folder);
    /// Another job wrote into folder (the first tab's target): the edits are
    /// read and checked again where they lie in it, or it in them.
    void filesChangedIn(const std::string& folder);
    /// The edits are being found or checked.
    bool checkingEdits() const { return editsTask_.running() || checksTask_.running(); }
    /// Enter in the edits line: the folder typed or pasted there (quotes taken off).
    void editsEntered(const std::string& typed);
    /// The button beside the edits line.
    void btnEditsClick();
    /// "edited only": the rows are the sounds with an edit.
    void editedOnlyChanged(bool on);
    /// "A/B" and the B key: while a sound and its edit play, the other one is
    /// heard from where they are (a short crossfade); stopped, the pair starts
    /// with the edit heard. Only on a row with an edit.
    void abClicked();
    /// The current row has an edit (A/B and the second waveform).
    bool currentHasEdit() const;
    /// The edit is what is heard (or, stopped, would be heard by A/B).
    bool hearingEdit() const { return hearEdit_; }
    /// The edit's waveform on the same time scale as the original's (empty for none).
    std::vector<Peak> editWaveformColumns(std::size_t count) const;
    /// A click in the edit's strip at fraction of its width: the pair plays from there, the edit heard.
    void seekEdit(double fraction);

    void filterChanged(const std::string& typed);
    /// Enter in the filter: plays the current sound, or the first one found.
    void filterEntered();
    /// Down in the filter: true where the list has rows to go into (its
    /// current row, or the first one made current); the window then moves
    /// the keyboard into the list.
    bool filterDown();
    void sortBy(CatalogColumn column, bool descending);
    int rowCount() const { return static_cast<int>(rows_.size()); }
    std::string cell(int row, int column) const;
    const CatalogEntry* entryAt(int row) const;

    /// The current row moved (keys, a click): while a sound plays, the new one plays.
    void currentRowChanged(int row);
    /// Double-click or Enter on a row: plays it.
    void rowActivated(int row);
    /// Play/Stop and the space bar.
    void playClicked();
    void stop();
    /// A click in the waveform strip at fraction (0..1) of its width: plays from
    /// there (of a row with an edit: the pair, the original heard).
    void seek(double fraction);
    bool playing() const { return player_.playing(); }

    /// The waveform of the current row in columns, and the place played as a fraction (negative: none).
    std::vector<Peak> waveformColumns(std::size_t count) const;
    double playedFraction() const;

    /// Writes the sounds of rows into a folder the user picks, each at its
    /// path below the source (containers unwrapped), replacing nothing
    /// without keeping it in the folder's backups, on a thread of its own
    /// (the status line counts, the button aborts). A box says what was done.
    /// While an extraction runs: aborts it.
    void extractSelected(const std::vector<int>& rows);
    bool extracting() const { return extraction_ != nullptr; }
    /// An extraction runs and has been asked to abort: it stops after the
    /// sound it writes (the status line says "Aborting...").
    bool extractionAborting() const;
    /// The window closes: playback, "Extract selected" and every search are
    /// stopped and waited for, and nothing more is shown.
    void windowClosing();

    /// "Restore...": puts back the files a run of any tab replaced in a
    /// folder the user picks (its runs listed as the command line lists
    /// them, the last chosen at first), keeping what stands there first.
    void restoreClicked();

    /// The catalog shown (null before the first one is read).
    const SoundCatalog* catalog() const { return catalog_.get(); }
    bool catalogReady() const { return catalog_ && !builder_.running(); }
    /// A source is being found, opened or read.
    bool searching() const { return builder_.running(); }

private:
    void chooseFirstWhereNone();
    struct Extraction;
    // Runs on the catalog's thread: the catalog to build (null: none, and
    // problem says why), and the source line's text.
    using CatalogOpener = std::function<std::unique_ptr<SoundCatalog>(std::string& sourceText, std::string& problem)>;
    std::unique_ptr<SoundCatalog> folderCatalog(const std::string& folder, std::string& problem);
    // The game's sounds as the game sees them through its own module; null
    // when its folder, its module or the archives it names are not found.
    std::unique_ptr<SoundCatalog> gameModuleCatalog(std::string& sourceText);
    std::unique_ptr<SoundCatalog> archivesCatalog(const std::vector<std::string>& archives, std::string& sourceText);
    void startCatalog(CatalogOpener open, const std::string& sourceText);
    void showSource(const std::string& text);
    void finishCatalog();
    void finishExtraction();
    void cancelWork();
    void applyRows();
    // "12 of 20000 sounds", or all of them, and whether the search was stopped.
    std::string rowsStatus() const;
    void startWaveform();
    void play(std::uint64_t frame);
    // After a play was asked for: Stop, status and the place played; or, with a problem, why it did not start.
    void showPlayStart(const std::string& problem, const std::string& status);
    // The current row's sound and its edit from seconds, hearEdit choosing which one is heard.
    void playPair(double seconds, bool hearEdit);
    // "Playing A, the original" or "Playing B, the edit: PATH" (the current row has an edit).
    std::string heardText() const;
    void updatePosition();
    // The edits of the catalog, then their checks.
    void startEdits();
    void finishEdits();
    void finishChecks();
    // The edits are others: the rows again where they depend on them ("edited only", an edit column's order), else their cells.
    void editsChanged();
    // The seconds both strips share: the longer sound's.
    double scaleSeconds() const;
    void showCompareText();
    std::string editCell(std::uint32_t entry, int column) const;
    void sortByEditColumn(int column, bool descending);

    SoundsTabServices s_;
    SoundPlayer player_;
    std::unique_ptr<SoundCatalog> catalog_;
    std::mutex sourceMutex_;
    std::optional<std::string> openedSource_;  // the source line, once the catalog's thread knows it
    struct OpenedCatalog {
        std::unique_ptr<SoundCatalog> catalog;
        std::string problem;  // why there is none
    };
    BackgroundTask<OpenedCatalog> builder_;  // running while the catalog is read; progress: sounds examined of found

    std::string typed_;
    std::optional<std::pair<CatalogColumn, bool>> order_;
    std::vector<std::uint32_t> rows_;
    int current_ = -1;
    std::uint32_t playingEntry_ = ~0u;
    bool wasPlaying_ = false;
    std::string lastProblem_;
    std::string shownSource_;        // the source line's text: where the folder browser opens
    std::string lastExtractTarget_;  // where the last "Extract selected" wrote: where its and Restore's browser open

    BackgroundTask<Waveform> pendingWaveform_;
    std::uint32_t waveformEntry_ = ~0u;
    Waveform waveform_;

    std::unique_ptr<Extraction> extraction_;

    std::string editsFolder_;
    bool editedOnly_ = false;
    bool hearEdit_ = false;
    std::unique_ptr<EditIndex> edits_;
    BackgroundTask<EditIndex> editsTask_;   // finding the edits of the catalog
    BackgroundTask<EditIndex> checksTask_;  // checking them against their originals
    BackgroundTask<Waveform> pendingEditWaveform_;
    Waveform editWaveform_;
};

}  // namespace tamblet::ui
