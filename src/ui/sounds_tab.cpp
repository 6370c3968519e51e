/*
 * Runs the tab between its view, the sound catalog, the player and a set of background tasks. A
 * new source goes through startCatalog, which drops everything tied to the old catalog and
 * searches on another thread; tick then polls the tasks, takes what is ready and updates the view.
 * The background work started here makes no view calls itself. rows_ holds indices into the
 * catalog's entries after filter and sort, so a row number means something only until the next
 * applyRows, while an entry index lasts as long as the catalog. Work that reads through the
 * catalog has to end before the catalog is released.
 */
#include "ui/sounds_tab.h"

#include <algorithm>
#include <chrono>

#include "jobs/files/backups.h"
#include "jobs/batch/container_conversion.h"
#include "jobs/files/restore.h"
#include "jobs/archives/game_archives.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/sounds/sound_source.h"
#include "jobs/batch/whole_file_copy.h"
#include "jobs/archives/archive_file_system.h"
#include "platform/report_text.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "ui/pasted_path.h"

namespace tamblet::ui {

// An extraction on its thread: what it writes, how far it is (sounds handled), what came of it.
struct SoundsTab::Extraction {
    // Copied from the catalog entry when the extraction starts, so that the worker does not depend
    // on rows_, which a filter or a new order may rebuild meanwhile.
    struct Item {
        std::string path, shown;
        bool container = false;
    };
    std::vector<Item> items;
    std::string target;
    // written holds the relative names convert gave; failed holds finished lines of name and
    // reason, ready for the summary.
    struct Outcome {
        std::vector<std::string> written, failed;
        std::size_t replaced = 0;
        std::string backupFolder;
    };
    // Declared last and so destroyed first, before the items and target its worker reads.
    BackgroundTask<Outcome> task;
};

SoundsTab::SoundsTab(SoundsTabServices services) : s_(services), player_(services.audio) {}

// windowClosing may already have run by now; a second pass finds extraction_ empty and has only
// the stop and the discards to repeat.
SoundsTab::~SoundsTab() { windowClosing(); }

// Makes no view or dialog calls, unlike cancelWork, which reports what an interrupted extraction
// did.
void SoundsTab::windowClosing() {
    player_.stop();
    // Closing the window during "Extract selected" stops it and waits for it; nobody is left to read its summary.
    if (extraction_) {
        extraction_->task.discard();
        extraction_.reset();
    }
    builder_.discard();
    pendingWaveform_.discard();
    editsTask_.discard();
    checksTask_.discard();
    pendingEditWaveform_.discard();
}

// Has to run before catalog_ is reset: the extraction and the waveform of the original hold a
// plain reference or pointer to the catalog's file system.
void SoundsTab::cancelWork() {
    if (extraction_) {
        // What it reads belongs to the catalog: it ends first, and says what it did.
        extraction_->task.cancel();
        // catalog_ is still in place here, so finishExtraction can put the row count back in the
        // status before the new search replaces it.
        finishExtraction();
    }
    builder_.discard();
    pendingWaveform_.discard();
    // The edits are read against the catalog: they go with it.
    editsTask_.discard();
    checksTask_.discard();
    pendingEditWaveform_.discard();
}

// Runs on the builder's thread, so the source text goes back through the parameter and not to the
// view.
std::unique_ptr<SoundCatalog> SoundsTab::archivesCatalog(const std::vector<std::string>& archives, std::string& sourceText) {
    sourceText = archivesRoot(archives);
    std::unique_ptr<ArchiveFileSystem> opened = tamblet::openArchives(s_.fileSystem, archives);
    // The reference is taken before the pointer is moved: arguments are evaluated in no fixed
    // order, so calling rootFolder through opened in the same call could meet an empty pointer.
    ArchiveFileSystem& files = *opened;
    return std::make_unique<SoundCatalog>(files, files.rootFolder(), std::move(opened));
}

// Null means there is no usable module: no install folder, no module in it, or a module without
// files. The reason is dropped because the callers go on to the plain archives. sourceText is
// written only past all three checks, so a fallback starts with it untouched.
std::unique_ptr<SoundCatalog> SoundsTab::gameModuleCatalog(std::string& sourceText) {
    std::string whyNot;
    const std::optional<std::string> install = gameInstallFolder(s_.registry, s_.fileSystem, whyNot);
    if (!install) return nullptr;
    const std::optional<ModuleOnDisk> module = gameModule(s_.fileSystem, *install, whyNot);
    if (!module) return nullptr;
    ModuleView view = openModuleView(s_.fileSystem, *install, module->module, module->path);
    if (view.files->members().empty()) return nullptr;
    sourceText = module->path;
    ArchiveFileSystem& files = *view.files;
    // Shared, so that copies of the lookup below use one map instead of each carrying its own. A
    // path missing from the map gives an empty text.
    auto sources = std::make_shared<std::unordered_map<std::string, std::string>>(std::move(view.dataSourceByPath));
    return std::make_unique<SoundCatalog>(files, files.rootFolder(), view.files, [sources](const std::string& path) {
        const auto found = sources->find(path);
        return found == sources->end() ? std::string() : found->second;
    });
}

// The catalog reads the disk's file system directly and owns none, unlike the catalogs made from
// archives. A missing folder gives null and the text for the status line.
std::unique_ptr<SoundCatalog> SoundsTab::folderCatalog(const std::string& folder, std::string& problem) {
    if (!s_.fileSystem.folderExists(folder)) {
        problem = "No such folder: " + folder;
        return nullptr;
    }
    return std::make_unique<SoundCatalog>(s_.fileSystem, folder);
}

// Tries the game's module, then the game's archives, then the given folder. With searchFolder
// false the folder is still shown as the source, but the status asks for a choice and nothing is
// searched.
void SoundsTab::showFirstTime(const std::string& folder, bool searchFolder) {
    startCatalog(
        [this, folder, searchFolder](std::string& sourceText, std::string& problem) -> std::unique_ptr<SoundCatalog> {
            GameArchives game;
            // Only finding the game is covered here. A throw leaves game without paths and leads
            // to the folder; a failure while opening archives that were found, below, is reported
            // by startCatalog instead.
            try {
                if (std::unique_ptr<SoundCatalog> catalog = gameModuleCatalog(sourceText)) return catalog;
                game = findGameArchives(s_.registry, s_.fileSystem);
            } catch (const std::exception&) {
                // An unreadable install folder record: the folder it is then.
            }
            if (!game.paths.empty()) return archivesCatalog(game.paths, sourceText);
            sourceText = folder;
            if (!searchFolder) {
                problem = kPickSourceHint;
                return nullptr;
            }
            return folderCatalog(folder, problem);
        },
        "");
}

// The text is remembered as well as shown, as the folder dialog is given it as its start.
void SoundsTab::showSource(const std::string& text) {
    shownSource_ = text;
    s_.view.setSourceText(text);
}

// The source is known at once, so it is passed for display and the opener leaves its own source
// text empty, which startCatalog takes as nothing new to show.
void SoundsTab::openFolder(const std::string& folder) {
    startCatalog([this, folder](std::string&, std::string& problem) { return folderCatalog(folder, problem); }, folder);
}

void SoundsTab::openArchives(const std::vector<std::string>& archives) {
    startCatalog([this, archives](std::string& sourceText, std::string&) { return archivesCatalog(archives, sourceText); },
                 archivesRoot(archives));
}

// Quotes around the text are removed first, and an entry empty after that changes nothing. A
// folder wins over a reading of the text as archive names.
void SoundsTab::sourceEntered(const std::string& typed) {
    const std::string path = withoutQuotes(typed);
    if (path.empty()) return;
    if (s_.fileSystem.folderExists(path)) {
        openFolder(path);
        return;
    }
    const std::vector<std::string> archives = namedArchives(s_.fileSystem, path);
    // All names are checked before anything is opened, since startCatalog throws away the current
    // catalog: one wrong name leaves the present list as it is.
    for (const std::string& archive : archives)
        if (!looksLikeArchive(s_.fileSystem, archive)) {
            s_.view.setStatusText("Not found: " + archive + " is neither a folder nor a .sga archive.");
            return;
        }
    openArchives(archives);
}

// Looks in the same order as showFirstTime but has no folder to fall back on, so it explains the
// failure: game not found first, then an unreadable archive, then no archive with sounds.
void SoundsTab::openGameArchives() {
    startCatalog(
        [this](std::string& sourceText, std::string& problem) -> std::unique_ptr<SoundCatalog> {
            if (std::unique_ptr<SoundCatalog> catalog = gameModuleCatalog(sourceText)) return catalog;
            const GameArchives game = findGameArchives(s_.registry, s_.fileSystem);
            if (!game.paths.empty()) return archivesCatalog(game.paths, sourceText);
            sourceText = game.folder;
            if (!game.gameFound)
                problem = "The game was not found: " + s_.registry.explainNotFound();
            else if (!game.unreadable.empty())
                problem = "The game's archives could not be read: " + game.unreadable.front();
            else
                problem = "No archive in " + game.folder + " holds sounds.";
            return nullptr;
        },
        "");
}

void SoundsTab::btnSoundsFolderClick() {
    if (const std::optional<std::string> folder = s_.dialogs.browseForFolder(kSoundsFolderPrompt, shownSource_)) openFolder(*folder);
}

void SoundsTab::btnSoundsArchivesClick() {
    if (const std::vector<std::string> archives = s_.dialogs.openFiles("*.sga", ""); !archives.empty()) openArchives(archives);
}

// Resets the tab to an empty list and starts the search. The player and the tasks are stopped
// before the catalog goes, because they read through its file system. rows_ and current_ are
// emptied before rowsReset, so the view finds no rows when it asks again.
void SoundsTab::startCatalog(CatalogOpener open, const std::string& sourceText) {
    player_.stop();
    cancelWork();
    catalog_.reset();
    openedSource_.reset();
    rows_.clear();
    current_ = -1;
    waveform_ = {};
    // The largest 32-bit value stands for no entry; selected in applyRows uses the same mark.
    waveformEntry_ = ~0u;
    edits_.reset();
    editWaveform_ = {};
    s_.view.setAbEnabled(false);
    s_.view.setCompareText("");
    showSource(sourceText);
    s_.view.setStatusText("Searching sounds...");
    s_.view.setPlayCaption("Play");
    s_.view.setPlayEnabled(false);
    s_.view.setPositionText("");
    s_.view.rowsReset();
    s_.view.waveformChanged();
    builder_.start([this, open = std::move(open)](const AbortFlag& cancel, TaskProgress& progress) {
        std::string source;
        OpenedCatalog opened;
        // A failure to open becomes a problem text beside a null catalog, which finishCatalog
        // shows in the status line.
        try {
            opened.catalog = open(source, opened.problem);
        } catch (const std::exception& failure) {
            opened.problem = describeFailure(failure);
        }
        // Published before the build, which may take long, so that tick can show the source while
        // the sounds are still being read. The mutex is needed because tick takes the value on
        // another thread.
        if (!source.empty()) {
            const std::lock_guard<std::mutex> lock(sourceMutex_);
            openedSource_ = source;
        }
        if (opened.catalog)
            opened.catalog->build(cancel, [&progress](std::size_t examined, std::size_t found) { progress.set(examined, found); });
        return opened;
    });
}

// applyRows comes before startEdits, so the list appears with the filter and order chosen during
// the search, and the edits are then looked up against a catalog that is in place.
void SoundsTab::finishCatalog() {
    OpenedCatalog opened = builder_.take();
    catalog_ = std::move(opened.catalog);
    {
        const std::lock_guard<std::mutex> lock(sourceMutex_);
        // Repeats what tick does, for a search that published its source after tick last looked.
        // The reset makes each source text appear once.
        if (openedSource_) showSource(*openedSource_);
        openedSource_.reset();
    }
    // rows_ was emptied when the search began, so without a catalog the list stays empty and only
    // the status says why.
    if (!catalog_) {
        s_.view.setStatusText(opened.problem);
        return;
    }
    applyRows();
    startEdits();
}

// Polled by the view's timer. The catalog is finished before the edits are looked at, as
// finishCatalog is what starts them. An extraction writes the status on each tick until it is
// collected; the progress of the checks gives way to it, to a search and to a play problem.
void SoundsTab::tick() {
    if (extraction_) {
        // The number shown is the sound being worked on, one more than those handled, held to the
        // count: of 3 sounds, 0 handled reads \"1 of 3\", and 3 handled still reads \"3 of 3\".
        if (extraction_->task.ready())
            finishExtraction();
        else if (extraction_->task.cancelled())
            s_.view.setStatusText(kAbortingStatus);
        else
            s_.view.setStatusText("Extracting " + std::to_string(std::min(extraction_->task.progress().done() + 1, extraction_->items.size())) +
                                  " of " + std::to_string(extraction_->items.size()) + "...");
    }
    if (builder_.running()) {
        {
            const std::lock_guard<std::mutex> lock(sourceMutex_);
            if (openedSource_) showSource(*openedSource_);
            openedSource_.reset();
        }
        if (builder_.ready()) {
            // Until the build reports a count, \"Searching sounds...\" stays in the status line.
            finishCatalog();
        } else if (builder_.progress().total() > 0) {
            s_.view.setStatusText("Reading sounds: " + std::to_string(builder_.progress().done()) + " of " +
                                  std::to_string(builder_.progress().total()) + "...");
        }
    }
    if (editsTask_.ready()) finishEdits();
    if (checksTask_.ready()) finishChecks();
    if (!builder_.running() && !extraction_ && checksTask_.running() && checksTask_.progress().total() > 0 && lastProblem_.empty())
        s_.view.setStatusText(rowsStatus() + "; checking edits: " + std::to_string(checksTask_.progress().done()) + " of " +
                              std::to_string(checksTask_.progress().total()) + "...");
    // The original and the edit are measured by separate tasks and may arrive on different ticks;
    // each is drawn as it comes.
    if (pendingWaveform_.ready() || pendingEditWaveform_.ready()) {
        if (pendingWaveform_.ready()) waveform_ = pendingWaveform_.take();
        if (pendingEditWaveform_.ready()) editWaveform_ = pendingEditWaveform_.take();
        showCompareText();
        s_.view.waveformChanged();
    }
    if (wasPlaying_) {
        // Updated before the check for the end, so the last position is shown when a sound runs
        // out by itself. That case does not pass through stop(), so the caption and status are put
        // back here.
        updatePosition();
        s_.view.waveformChanged();
        if (!player_.playing()) {
            wasPlaying_ = false;
            s_.view.setPlayCaption("Play");
            if (lastProblem_.empty() && catalog_ && !builder_.running()) s_.view.setStatusText(rowsStatus());
        }
    }
}

// While a search runs the text is only kept; finishCatalog applies it through applyRows.
void SoundsTab::filterChanged(const std::string& typed) {
    typed_ = typed;
    if (builder_.running()) return;
    applyRows();
    // A filter leaves a sound to play, so that Space, Enter and B act at once.
    chooseFirstWhereNone();
}

void SoundsTab::filterEntered() {
    if (filterDown()) rowActivated(current_);
}

// Returns whether there is a row to move to; filterEntered plays the current row only then.
bool SoundsTab::filterDown() {
    chooseFirstWhereNone();
    return !rows_.empty();
}

// The first row found is the current one where none was kept.
void SoundsTab::chooseFirstWhereNone() {
    // A selection that survived the filter is left alone. current_ is set before the view selects
    // the row, so if the view reports that selection back, currentRowChanged finds nothing new and
    // returns.
    if (current_ >= 0 || rows_.empty()) return;
    currentRowChanged(0);
    s_.view.selectRow(0);
}

void SoundsTab::sortBy(CatalogColumn column, bool descending) {
    order_ = std::make_pair(column, descending);
    if (!builder_.running()) applyRows();
}

// Rebuilds rows_ from all entries, then finds the selected sound again by its entry index. With
// rows_ {4, 7, 9} and current_ 1 the selection is entry 7; if the filter leaves {7, 9}, current_
// becomes 0, and if it leaves {4, 9}, it becomes -1.
void SoundsTab::applyRows() {
    if (!catalog_) return;
    const std::vector<CatalogEntry>& entries = catalog_->entries();
    // The selected sound stays selected through a new order or filter, at its new place.
    const std::uint32_t selected = current_ >= 0 && static_cast<std::size_t>(current_) < rows_.size() ? rows_[static_cast<std::size_t>(current_)] : ~0u;
    rows_ = filterCatalog(entries, typed_);
    // Until the edits have been read no sound counts as edited, so this leaves the list empty.
    if (editedOnly_)
        std::erase_if(rows_, [this](std::uint32_t entry) { return !edits_ || edits_->of(entry) == nullptr; });
    // Columns from kEditColumn on show what is known of the edits, not fields of the catalog
    // entry, so sortRows cannot order by them.
    if (order_ && static_cast<int>(order_->first) >= kEditColumn)
        sortByEditColumn(static_cast<int>(order_->first), order_->second);
    else if (order_)
        sortRows(rows_, entries, order_->first, order_->second);
    const auto at = std::find(rows_.begin(), rows_.end(), selected);
    current_ = at == rows_.end() ? -1 : static_cast<int>(at - rows_.begin());
    s_.view.setStatusText(lastProblem_.empty() ? rowsStatus() : lastProblem_);
    s_.view.rowsReset();
    // Comes after rowsReset, since a reset of the model clears the table's selection.
    s_.view.selectRow(current_);
    s_.view.setPlayEnabled(current_ >= 0);
    s_.view.setAbEnabled(currentHasEdit());
    // Runs only when a selected sound has dropped out of the list. One that merely moved keeps its
    // waveform and goes on playing, as its entry is the same.
    if (current_ < 0 && selected != ~0u) {
        // Filtered out: nothing it showed stays behind.
        if (player_.playing()) stop();
        // With current_ at -1 this only discards the pending measurements and clears both
        // waveforms.
        startWaveform();
        s_.view.setPositionText("");
    }
}

// Needs catalog_ to be set; callers check it or have an entry from it. Filtered to 12 of 300, it
// reads \"12 of 300 sounds\".
std::string SoundsTab::rowsStatus() const {
    const std::size_t all = catalog_->entries().size();
    std::string status = rows_.size() == all ? countText(all, "sound", "sounds")
                                             : std::to_string(rows_.size()) + " of " + countText(all, "sound", "sounds");
    if (!catalog_->complete()) status += " (the search was stopped)";
    return status;
}

// Goes from row to entry index through rows_, then to the entry. Null without a catalog or for a
// row out of range, -1 included, so callers can pass current_ unchecked. The pointer is good only
// while the catalog lives.
const CatalogEntry* SoundsTab::entryAt(int row) const {
    if (!catalog_ || row < 0 || row >= rowCount()) return nullptr;
    return &catalog_->entries()[rows_[static_cast<std::size_t>(row)]];
}

std::string SoundsTab::cell(int row, int column) const {
    const CatalogEntry* entry = entryAt(row);
    if (!entry) return {};
    switch (column) {
        case 0: return std::string(entry->name());
        case 1: return std::string(entry->folder());
        case 2: return entry->kind;
        // A rate, channel count or bit depth of 0 gives a blank cell, not a \"0\".
        case 3: return entry->rate ? std::to_string(entry->rate) : "";
        case 4: return entry->channels ? std::to_string(entry->channels) : "";
        case 5: return entry->bits ? std::to_string(entry->bits) : "";
        case 6: return lengthText(entry->seconds);
        case 7: return entry->dataSource;
        case kEditColumn:
        // Edit cells are looked up by entry index, not by row, so they follow the sound through
        // sorting.
        case kChecksColumn: return editCell(rows_[static_cast<std::size_t>(row)], column);
        default: return {};
    }
}

// Calls for the row already current do nothing, so a selection set by the tab itself does not
// restart the sound. If something is playing, the newly chosen sound takes over from its start.
void SoundsTab::currentRowChanged(int row) {
    if (row == current_) return;
    current_ = row;
    // What went wrong with the sound before is not this one's: the status follows the selection.
    if (!lastProblem_.empty()) {
        lastProblem_.clear();
        s_.view.setStatusText(rowsStatus());
    }
    s_.view.setPlayEnabled(current_ >= 0);
    s_.view.setAbEnabled(currentHasEdit());
    startWaveform();
    if (player_.playing()) play(0);
}

// Plays even when the row is already current, which restarts it. The steps of currentRowChanged
// are repeated here instead of called, because that method plays too when something is playing,
// and the sound would be started twice.
void SoundsTab::rowActivated(int row) {
    if (row != current_) {
        current_ = row;
        s_.view.setPlayEnabled(current_ >= 0);
        s_.view.setAbEnabled(currentHasEdit());
        startWaveform();
    }
    play(0);
}

void SoundsTab::playClicked() {
    if (player_.playing())
        stop();
    else
        play(0);
}

void SoundsTab::stop() {
    player_.stop();
    // Cleared so that the next tick does not handle this stop as a sound that ran out.
    wasPlaying_ = false;
    s_.view.setPlayCaption("Play");
    s_.view.waveformChanged();
    // "Playing the edit (B)" is said no more.
    if (lastProblem_.empty() && catalog_ && !builder_.running() && !extraction_) s_.view.setStatusText(rowsStatus());
}

// fraction is a place on the strip, whose width stands for scaleSeconds(), not for the length of
// the sound alone. A quarter of an 8 second scale at a rate of 44100 is 2 seconds, or frame 88200.
void SoundsTab::seek(double fraction) {
    const CatalogEntry* entry = entryAt(current_);
    if (!entry) return;
    const double seconds = std::clamp(fraction, 0.0, 1.0) * scaleSeconds();
    if (currentHasEdit()) return playPair(seconds, false);
    // The measured rate is preferred to the catalog's; if both are 0 the sound starts at frame 0.
    const double rate = waveform_.sampleRate ? waveform_.sampleRate : entry->rate;
    play(static_cast<std::uint64_t>(seconds * rate));
}

// frame counts in the catalog's rate for the entry. A pair is placed by seconds instead, as its
// two sounds may differ in rate: frame 44100 at 22050 is 2 seconds. The divisor is at least 1, as
// an entry's rate may be 0.
void SoundsTab::play(std::uint64_t frame) {
    const CatalogEntry* entry = entryAt(current_);
    if (!entry) return;
    // A sound with an edit plays with it, so that A/B can switch at any moment.
    if (currentHasEdit()) return playPair(frame == 0 ? 0 : static_cast<double>(frame) / std::max<std::uint32_t>(1, entry->rate), hearEdit_);
    std::string whyNot;
    if (!player_.play(catalog_->fileSystem(), entry->path, frame, whyNot))
        return showPlayStart("Cannot play " + std::string(entry->name()) + ": " + whyNot, "");
    // What went wrong before, or which of a pair played, is said no more.
    showPlayStart("", rowsStatus());
}

// An empty problem means the sound has started. A problem is kept in lastProblem_, so that later
// status updates leave it in view until a sound starts, another row becomes current or the cell is
// played again successfully.
void SoundsTab::showPlayStart(const std::string& problem, const std::string& status) {
    if (!problem.empty()) {
        wasPlaying_ = false;
        lastProblem_ = problem;
        s_.view.setStatusText(lastProblem_);
        s_.view.setPlayCaption("Play");
        return;
    }
    lastProblem_.clear();
    s_.view.setStatusText(status);
    // The entry index and not the row is kept, so playedFraction can still tell which sound plays
    // after a new order. current_ has to be a valid row here.
    playingEntry_ = rows_[static_cast<std::size_t>(current_)];
    wasPlaying_ = true;
    s_.view.setPlayCaption("Stop");
    updatePosition();
}

void SoundsTab::updatePosition() {
    // A length of 0 means unknown, and the position is then shown as it is; otherwise it is held
    // to the length.
    const double length = player_.length();
    const double position = std::min(player_.position(), length > 0 ? length : player_.position());
    s_.view.setPositionText(lengthText(position) + " / " + lengthText(length));
}

// The pending tasks are discarded first, so a late result for the previous sound cannot be taken
// as the waveform of this one.
void SoundsTab::startWaveform() {
    pendingWaveform_.discard();
    pendingEditWaveform_.discard();
    waveform_ = {};
    editWaveform_ = {};
    const CatalogEntry* entry = entryAt(current_);
    waveformEntry_ = entry ? rows_[static_cast<std::size_t>(current_)] : ~0u;
    s_.view.setCompareText("");
    s_.view.waveformChanged();
    if (!entry) return;
    // A negative length in the entry means it is not known, and the position stays blank.
    s_.view.setPositionText(entry->seconds >= 0 ? lengthText(0) + " / " + lengthText(entry->seconds) : "");
    const EditOf* edit = edits_ ? edits_->of(waveformEntry_) : nullptr;
    // The edit pointer is used only to make the loudness flag. The work itself carries copies of
    // the path and the flag, so it does not depend on edits_ staying as it is.
    const auto measure = [edit](FileSystem* files, std::string path) {
        // Of a sound with an edit, the loudness too: the two are compared.
        return [files, path = std::move(path), loudness = edit != nullptr](const AbortFlag& cancel, TaskProgress&) {
            try {
                return measureWaveform(*openSound(*files, path), &cancel, loudness);
            } catch (const std::exception&) {
                return Waveform{};  // nothing to draw; playing it says why
            }
        };
    };
    pendingWaveform_.start(measure(&catalog_->fileSystem(), entry->path));
    // The original is read through the catalog's file system, which may be an archive; the edit
    // comes from the one on disk.
    if (edit) pendingEditWaveform_.start(measure(&s_.fileSystem, edit->path));
}

std::vector<Peak> SoundsTab::waveformColumns(std::size_t count) const { return waveform_.columns(count, scaleSeconds()); }

// Gives -1 when there is no position to mark: nothing plays, the current row is another sound, or
// no length is known. Two seconds into an 8 second scale gives 0.25.
double SoundsTab::playedFraction() const {
    if (!wasPlaying_ || current_ < 0 || playingEntry_ != rows_[static_cast<std::size_t>(current_)]) return -1;
    // Until the waveform is measured it has no frames, and the player's own length serves instead.
    const double length = waveform_.frames > 0 ? scaleSeconds() : player_.length();
    return length > 0 ? std::clamp(player_.position() / length, 0.0, 1.0) : -1;
}

bool SoundsTab::extractionAborting() const { return extraction_ && extraction_->task.cancelled(); }

// One button starts and aborts. A call during an extraction only asks it to end; extraction_ stays
// set until tick finds the task ready and finishes it.
void SoundsTab::extractSelected(const std::vector<int>& rows) {
    if (extraction_) {
        extraction_->task.cancel();
        return;
    }
    if (!catalogReady() || rows.empty()) {
        s_.dialogs.showInformation("Extract selected", "Select the sounds to extract first.");
        return;
    }
    const std::optional<std::string> chosen = s_.dialogs.browseForFolder(kExtractSelectedPrompt, lastExtractTarget_);
    if (!chosen) return;
    auto extraction = std::make_unique<Extraction>();
    extraction->target = withFinalSeparator(*chosen, s_.fileSystem.style());
    lastExtractTarget_ = extraction->target;
    for (const int row : rows)
        if (const CatalogEntry* entry = entryAt(row)) extraction->items.push_back({entry->path, entry->shown, entry->container});
    // Moving the unique_ptr does not move the object, so this reference stays good for the worker
    // while extraction_ owns it.
    Extraction& job = *extraction;
    extraction_ = std::move(extraction);
    s_.view.setExtractCaption(kAbortExtractionCaption);
    s_.view.setStatusText("Extracting 1 of " + std::to_string(job.items.size()) + "...");
    job.task.start([this, &job, &sources = catalog_->fileSystem(), root = catalog_->root()](const AbortFlag& abort,
                                                                                            TaskProgress& progress) {
        Extraction::Outcome outcome;
        try {
            // One backup run serves both converters, so all files replaced by this extraction are
            // kept together. It is declared before them because they hold a pointer to it.
            BackupRun backups(s_.fileSystem, job.target, backupStamp(std::chrono::system_clock::now()));
            const ContainerInspector noInspection;
            ContainerConversion unwrap(sources, s_.fileSystem, root, job.target, noInspection, false);
            WholeFileCopy copy(sources, s_.fileSystem, root, job.target, false);
            unwrap.keepReplacedIn(&backups);
            copy.keepReplacedIn(&backups);
            std::string knownFolder;
            std::size_t done = 0;
            for (const Extraction::Item& item : job.items) {
                // Looked at between sounds only: a sound already being written is finished or
                // fails before the abort takes effect.
                if (abort.isSet()) break;
                ConvertedFile file;
                try {
                    (item.container ? static_cast<FileConversion&>(unwrap) : copy).convert(item.path, file, knownFolder);
                    // Reached only when convert did not throw, so a sound is listed as written or
                    // as failed, not both.
                    outcome.written.push_back(file.relative);
                } catch (const std::exception& failure) {
                    outcome.failed.push_back(item.shown + ": " + describeFailure(failure));
                }
                // Failed sounds count as handled too, so what remains after an abort is exactly
                // what was not tried.
                progress.set(++done, job.items.size());
            }
            outcome.replaced = backups.count();
            outcome.backupFolder = backups.folder();
        } catch (const std::exception& failure) {
            // Catches what goes wrong outside a single sound, such as setting up the backups or
            // converters, and names the target folder.
            outcome.failed.push_back(job.target + ": " + describeFailure(failure));
        }
        return outcome;
    });
}

namespace {

// 3790 as "3 790": long counts read at a glance.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so an insertion does not shift the places still to come: 1234567
    // becomes \"1234 567\", then \"1 234 567\". The index is signed so that it can fall to zero or
    // below, which ends the loop; numbers of up to three digits stay as they are.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), " ");
    return digits;
}

}  // namespace

void SoundsTab::finishExtraction() {
    // Taken out of the member first, so that extraction_ is already empty if a dialog below lets
    // the timer run, and tick cannot finish it a second time.
    std::unique_ptr<Extraction> extraction = std::move(extraction_);
    const Extraction::Outcome outcome = extraction->task.take();
    const std::size_t handled = extraction->task.progress().done(), count = extraction->items.size();
    s_.view.setExtractCaption(kExtractSelectedCaption);
    if (catalog_) s_.view.setStatusText(lastProblem_.empty() ? rowsStatus() : lastProblem_);
    const std::size_t written = outcome.written.size(), failed = outcome.failed.size();
    std::string summary = countText(written, "sound", "sounds") + " written to " + extraction->target;
    if (outcome.replaced > 0) summary += "; " + std::to_string(outcome.replaced) + " replaced, replaced files kept in " + outcome.backupFolder;
    if (failed > 0) summary += "; " + std::to_string(failed) + " could not be written";
    // With 10 chosen and 7 handled, one of them failed, the summary gives 6 written, 1 that could
    // not be written and 3 not extracted.
    if (handled < count) summary += "; aborted: " + grouped(count - handled) + " not extracted";
    // The names, what failed first, at most a screenful of them.
    constexpr std::size_t kNamesShown = 25;
    std::string names;
    std::size_t shown = 0;
    for (const std::vector<std::string>* list : {&outcome.failed, &outcome.written})
        for (const std::string& name : *list)
            if (shown < kNamesShown) {
                names += name + "\n";
                ++shown;
            }
    // With 2 failed and 30 written, the 2 failures and 23 written names are listed, followed by 7
    // more.
    if (written + failed > shown) names += "\u2026 and " + grouped(written + failed - shown) + " more\n";
    if (failed > 0)
        s_.dialogs.showError("Extract selected", summary + ".\n\n" + names);
    else
        s_.dialogs.showInformation("Extract selected", summary + ".\n\n" + names);
}

// Runs wholly in the calling thread. An interrupted restore is finished first, then a run may be
// chosen, and both results go into one report.
void SoundsTab::restoreClicked() {
    const std::optional<std::string> chosen = s_.dialogs.browseForFolder(kRestoreFolderPrompt, lastExtractTarget_);
    if (!chosen) return;
    const std::string target = withFinalSeparator(*chosen, s_.fileSystem.style());
    try {
        std::vector<KeptRun> runs = keptRuns(s_.fileSystem, target);
        std::string report;
        std::size_t failed = 0;
        // Adds to the report for either kind of restore and counts failures over both, so a single
        // failed file makes the final dialog an error.
        const auto tell = [&](const RestoreDone& done) {
            report += std::to_string(done.outcome.restored.size()) + " of " + countText(done.run.files.size(), "file", "files") + " of " +
                      done.run.stamp + " put back in " + target;
            if (done.replaced > 0) report += "; " + std::to_string(done.replaced) + " replaced, replaced files kept in " + done.keptIn;
            report += ".\n";
            for (const auto& [path, reason] : done.outcome.failed) report += "not restored " + path + ": " + reason + "\n";
            failed += done.outcome.failed.size();
        };
        if (const std::optional<RestoreDone> finished = finishInterruptedRestore(s_.fileSystem, target, runs)) tell(*finished);
        // A finished interrupted restore fills the report, so this message appears only when there
        // was nothing to finish and nothing is kept.
        if (runs.empty() && report.empty()) {
            s_.dialogs.showInformation("Restore", "No replaced files are kept in " + target + ".");
            return;
        }
        if (!runs.empty()) {
            std::vector<std::string> lines;
            for (const KeptRun& run : runs) lines.push_back(run.stamp + "  " + countText(run.files.size(), "file", "files"));
            // The last run in the list is offered as the default: with 3 runs, index 2.
            const std::optional<int> pick = s_.dialogs.chooseItem("Restore", "Put back the files replaced by the run of:", lines,
                                                                  static_cast<int>(runs.size()) - 1);
            if (pick && *pick >= 0 && static_cast<std::size_t>(*pick) < runs.size())
                tell(restoreKeeping(s_.fileSystem, target, runs[static_cast<std::size_t>(*pick)]));
        }
        // Empty here means that no run was chosen and no interrupted restore was finished, so
        // there is nothing to tell.
        if (report.empty()) return;
        if (failed > 0)
            s_.dialogs.showError("Restore", report);
        else
            s_.dialogs.showInformation("Restore", report);
    } catch (const std::exception& failure) {
        s_.dialogs.showError("Restore", describeFailure(failure));
    }
}

}  // namespace tamblet::ui
