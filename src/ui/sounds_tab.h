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
inline constexpr const char* kRestoreCaption = "Restore...";
inline constexpr const char* kRestoreFolderPrompt = "Select the folder whose replaced files are to be put back:";
inline constexpr const char* kSoundsFolderPrompt = "Select a folder of .smf, .wav and .mp3 files:";
inline constexpr const char* kExtractSelectedPrompt = "Select the folder that receives the sounds:";
inline constexpr const char* kSoundsGameCaption = "game";
inline constexpr const char* kPickSourceHint = "Pick a folder of sounds, or the game's archives, with the buttons above.";
inline constexpr const char* kColumnTitles[] = {"Name", "Folder", "Kind", "Rate", "Ch", "Bits", "Length", "Source"};
inline constexpr int kColumnCount = 8;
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
    /// The waveform strip or the place played in it changed.
    virtual void waveformChanged() = 0;
    /// Makes row the selected and current one, in view (after rowsReset: the
    /// sound that was selected, at its new place); -1: none.
    virtual void selectRow(int row) = 0;
    /// Play (and the space bar) does something only with a row selected.
    virtual void setPlayEnabled(bool enabled) = 0;
    /// "Extract selected..." or, while an extraction runs, "Abort".
    virtual void setExtractCaption(const std::string& caption) = 0;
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

    void filterChanged(const std::string& typed);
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
    /// A click in the waveform strip at fraction (0..1) of its width: plays from there.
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
    void updatePosition();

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
};

}  // namespace tamblet::ui
