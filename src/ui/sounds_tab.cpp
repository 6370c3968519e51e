#include "ui/sounds_tab.h"

#include <algorithm>
#include <chrono>

#include "jobs/batch/backups.h"
#include "jobs/batch/container_conversion.h"
#include "jobs/game/game_archives.h"
#include "jobs/sounds/sound_source.h"
#include "jobs/batch/whole_file_copy.h"
#include "jobs/game/archive_file_system.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet::ui {
namespace {

std::string countText(std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

SoundsTab::SoundsTab(SoundsTabServices services) : s_(services), player_(services.audio) {}

SoundsTab::~SoundsTab() {
    player_.stop();
    cancelWork();
}

void SoundsTab::cancelWork() {
    cancelBuild_.set();
    if (builder_.joinable()) builder_.join();
    cancelBuild_.clear();
    cancelWaveform_.set();
    if (pendingWaveform_.valid()) pendingWaveform_.wait();
    pendingWaveform_ = {};
    cancelWaveform_.clear();
}

void SoundsTab::showFirstTime(const std::string& folder, bool searchFolder) {
    GameArchives game;
    try {
        game = findGameArchives(s_.registry, s_.fileSystem);
    } catch (const std::exception&) {
        // An unreadable install folder record: the folder it is then.
    }
    if (!game.paths.empty()) {
        openArchives(game.paths);
    } else if (searchFolder) {
        openFolder(folder);
    } else {
        s_.view.setSourceText(folder);
        s_.view.setStatusText(kPickSourceHint);
    }
}

void SoundsTab::openFolder(const std::string& folder) {
    if (!s_.fileSystem.folderExists(folder)) {
        s_.view.setSourceText(folder);
        s_.view.setStatusText("No such folder: " + folder);
        return;
    }
    startCatalog(std::make_unique<SoundCatalog>(s_.fileSystem, folder), folder);
}

void SoundsTab::openArchives(const std::vector<std::string>& archives) {
    std::unique_ptr<ArchiveFileSystem> opened;
    try {
        opened = tamblet::openArchives(s_.fileSystem, archives);
    } catch (const std::exception& failure) {
        s_.view.setStatusText(describeFailure(failure));
        return;
    }
    ArchiveFileSystem& files = *opened;
    startCatalog(std::make_unique<SoundCatalog>(files, files.rootFolder(), std::move(opened)), archivesRoot(archives));
}

void SoundsTab::btnSoundsFolderClick() {
    if (const std::optional<std::string> folder = s_.dialogs.browseForFolder(kSoundsFolderPrompt)) openFolder(*folder);
}

void SoundsTab::btnSoundsArchivesClick() {
    if (const std::optional<std::string> archive = s_.dialogs.openFile("*.sga", "", "")) openArchives({*archive});
}

void SoundsTab::startCatalog(std::unique_ptr<SoundCatalog> catalog, const std::string& sourceText) {
    player_.stop();
    cancelWork();
    catalog_ = std::move(catalog);
    rows_.clear();
    current_ = -1;
    waveform_ = {};
    waveformEntry_ = ~0u;
    examined_ = found_ = 0;
    built_ = false;
    building_ = true;
    s_.view.setSourceText(sourceText);
    s_.view.setStatusText("Searching sounds...");
    s_.view.setPlayCaption("Play");
    s_.view.setPositionText("");
    s_.view.rowsReset();
    s_.view.waveformChanged();
    SoundCatalog* building = catalog_.get();
    builder_ = std::thread([this, building] {
        building->build(cancelBuild_, [this](std::size_t examined, std::size_t found) {
            found_.store(found, std::memory_order_relaxed);
            examined_.store(examined, std::memory_order_relaxed);
        });
        built_.store(true, std::memory_order_release);
    });
}

void SoundsTab::finishCatalog() {
    builder_.join();
    building_ = false;
    applyRows();
}

void SoundsTab::tick() {
    if (building_) {
        if (built_.load(std::memory_order_acquire)) {
            finishCatalog();
        } else if (found_.load(std::memory_order_relaxed) > 0) {
            s_.view.setStatusText("Reading sounds: " + std::to_string(examined_.load(std::memory_order_relaxed)) + " of " +
                                  std::to_string(found_.load(std::memory_order_relaxed)) + "...");
        }
    }
    if (pendingWaveform_.valid() && pendingWaveform_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        waveform_ = pendingWaveform_.get();
        s_.view.waveformChanged();
    }
    if (wasPlaying_) {
        updatePosition();
        s_.view.waveformChanged();
        if (!player_.playing()) {
            wasPlaying_ = false;
            s_.view.setPlayCaption("Play");
        }
    }
}

void SoundsTab::filterChanged(const std::string& typed) {
    typed_ = typed;
    if (!building_) applyRows();
}

void SoundsTab::sortBy(CatalogColumn column, bool descending) {
    order_ = std::make_pair(column, descending);
    if (!building_) applyRows();
}

void SoundsTab::applyRows() {
    if (!catalog_) return;
    const std::vector<CatalogEntry>& entries = catalog_->entries();
    // The selected sound stays selected through a new order or filter, at its new place.
    const std::uint32_t selected = current_ >= 0 && static_cast<std::size_t>(current_) < rows_.size() ? rows_[static_cast<std::size_t>(current_)] : ~0u;
    rows_ = filterCatalog(entries, typed_);
    if (order_) sortRows(rows_, entries, order_->first, order_->second);
    const auto at = std::find(rows_.begin(), rows_.end(), selected);
    current_ = at == rows_.end() ? -1 : static_cast<int>(at - rows_.begin());
    s_.view.setStatusText(lastProblem_.empty() ? rowsStatus() : lastProblem_);
    s_.view.rowsReset();
    s_.view.selectRow(current_);
    s_.view.setPlayEnabled(current_ >= 0);
    if (current_ < 0 && selected != ~0u) {
        // Filtered out: nothing it showed stays behind.
        if (player_.playing()) stop();
        startWaveform();
        s_.view.setPositionText("");
    }
}

std::string SoundsTab::rowsStatus() const {
    const std::size_t all = catalog_->entries().size();
    std::string status = rows_.size() == all ? countText(all, "sound", "sounds")
                                             : std::to_string(rows_.size()) + " of " + countText(all, "sound", "sounds");
    if (!catalog_->complete()) status += " (the search was stopped)";
    return status;
}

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
        case 3: return entry->rate ? std::to_string(entry->rate) : "";
        case 4: return entry->channels ? std::to_string(entry->channels) : "";
        case 5: return entry->bits ? std::to_string(entry->bits) : "";
        case 6: return lengthText(entry->seconds);
        default: return {};
    }
}

void SoundsTab::currentRowChanged(int row) {
    if (row == current_) return;
    current_ = row;
    s_.view.setPlayEnabled(current_ >= 0);
    startWaveform();
    if (player_.playing()) play(0);
}

void SoundsTab::rowActivated(int row) {
    if (row != current_) {
        current_ = row;
        s_.view.setPlayEnabled(current_ >= 0);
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
    wasPlaying_ = false;
    s_.view.setPlayCaption("Play");
    s_.view.waveformChanged();
}

void SoundsTab::seek(double fraction) {
    const CatalogEntry* entry = entryAt(current_);
    if (!entry) return;
    const double seconds = waveformEntry_ == rows_[static_cast<std::size_t>(current_)] && waveform_.frames > 0 ? waveform_.seconds()
                                                                                                              : std::max(0.0, entry->seconds);
    const double rate = waveform_.sampleRate ? waveform_.sampleRate : entry->rate;
    play(static_cast<std::uint64_t>(std::clamp(fraction, 0.0, 1.0) * seconds * rate));
}

void SoundsTab::play(std::uint64_t frame) {
    const CatalogEntry* entry = entryAt(current_);
    if (!entry) return;
    std::string whyNot;
    if (!player_.play(catalog_->fileSystem(), entry->path, frame, whyNot)) {
        wasPlaying_ = false;
        lastProblem_ = "Cannot play " + std::string(entry->name()) + ": " + whyNot;
        s_.view.setStatusText(lastProblem_);
        s_.view.setPlayCaption("Play");
        return;
    }
    if (!lastProblem_.empty()) {
        lastProblem_.clear();
        s_.view.setStatusText(rowsStatus());
    }
    playingEntry_ = rows_[static_cast<std::size_t>(current_)];
    wasPlaying_ = true;
    s_.view.setPlayCaption("Stop");
    updatePosition();
}

void SoundsTab::updatePosition() {
    const double length = player_.length();
    const double position = std::min(player_.position(), length > 0 ? length : player_.position());
    s_.view.setPositionText(lengthText(position) + " / " + lengthText(length));
}

void SoundsTab::startWaveform() {
    cancelWaveform_.set();
    if (pendingWaveform_.valid()) pendingWaveform_.wait();
    pendingWaveform_ = {};
    cancelWaveform_.clear();
    waveform_ = {};
    const CatalogEntry* entry = entryAt(current_);
    waveformEntry_ = entry ? rows_[static_cast<std::size_t>(current_)] : ~0u;
    s_.view.waveformChanged();
    if (!entry) return;
    s_.view.setPositionText(entry->seconds >= 0 ? lengthText(0) + " / " + lengthText(entry->seconds) : "");
    FileSystem* files = &catalog_->fileSystem();
    pendingWaveform_ = std::async(std::launch::async, [files, path = entry->path, cancel = &cancelWaveform_] {
        try {
            return measureWaveform(*openSound(*files, path), cancel);
        } catch (const std::exception&) {
            return Waveform{};  // nothing to draw; playing it says why
        }
    });
}

std::vector<Peak> SoundsTab::waveformColumns(std::size_t count) const { return waveform_.columns(count); }

double SoundsTab::playedFraction() const {
    if (!wasPlaying_ || current_ < 0 || playingEntry_ != rows_[static_cast<std::size_t>(current_)]) return -1;
    const double length = waveform_.frames > 0 ? waveform_.seconds() : player_.length();
    return length > 0 ? std::clamp(player_.position() / length, 0.0, 1.0) : -1;
}

void SoundsTab::extractSelected(const std::vector<int>& rows) {
    if (!catalog_ || rows.empty()) {
        s_.dialogs.showInformation("Extract selected", "Select the sounds to extract first.");
        return;
    }
    const std::optional<std::string> chosen = s_.dialogs.browseForFolder(kExtractSelectedPrompt);
    if (!chosen) return;
    const PathStyle style = s_.fileSystem.style();
    const std::string target = withFinalSeparator(*chosen, style);
    FileSystem& sources = catalog_->fileSystem();
    BackupRun backups(s_.fileSystem, target, backupStamp(std::chrono::system_clock::now()));
    const ContainerInspector noInspection;
    ContainerConversion unwrap(sources, s_.fileSystem, catalog_->root(), target, noInspection, false);
    WholeFileCopy copy(sources, s_.fileSystem, catalog_->root(), target, false);
    unwrap.keepReplacedIn(&backups);
    copy.keepReplacedIn(&backups);
    std::string log;
    std::size_t written = 0, failed = 0;
    std::string knownFolder;
    for (const int row : rows) {
        const CatalogEntry* entry = entryAt(row);
        if (!entry) continue;
        ConvertedFile file;
        try {
            (entry->container ? static_cast<FileConversion&>(unwrap) : copy).convert(entry->path, file, knownFolder);
            log += file.relative + "\n";
            ++written;
        } catch (const std::exception& failure) {
            log += entry->shown + ": " + describeFailure(failure) + "\n";
            ++failed;
        }
    }
    std::string summary = countText(written, "sound", "sounds") + " written to " + target;
    if (backups.count() > 0) summary += "; " + countText(backups.count(), "file", "files") + " replaced, kept in " + backups.folder();
    if (failed > 0) summary += "; " + std::to_string(failed) + " could not be written";
    if (failed > 0)
        s_.dialogs.showError("Extract selected", summary + ".\n\n" + log);
    else
        s_.dialogs.showInformation("Extract selected", summary + ".\n\n" + log);
}

}  // namespace tamblet::ui
