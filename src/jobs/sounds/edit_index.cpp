/*
 * Pairs the sound files below an edits folder with a catalog's entries and later measures each
 * pair. find keys the files by their relative path, looks every entry up by the same kind of key
 * and leaves out plain copies of the original. What remains is stored under the entry's index,
 * which of and check use again, so check needs the catalog find was given, with its entries in the
 * same order.
 */
#include "jobs/sounds/edit_index.h"

#include <algorithm>

#include "formats/smf.h"
#include "formats/sound_file_name.h"
#include "jobs/files/find_files.h"
#include "jobs/seams/event_pump.h"
#include "jobs/sounds/sound_source.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// Fields that are zero are left out: kind "WAVE", 22050, 1 and 16 give "WAVE 22050 Hz mono 16
// bit", and six channels read "6 ch".
std::string formatWords(const CatalogEntry& entry) {
    std::string words = entry.kind;
    if (entry.rate) words += " " + std::to_string(entry.rate) + " Hz";
    if (entry.channels) words += entry.channels == 1 ? " mono" : entry.channels == 2 ? " stereo" : " " + std::to_string(entry.channels) + " ch";
    if (entry.bits) words += " " + std::to_string(entry.bits) + " bit";
    return words;
}

}  // namespace

EditIndex EditIndex::find(FileSystem& edits, const std::string& folder, const SoundCatalog& catalog, const AbortFlag& cancel) {
    EditIndex index;
    index.folder_ = withFinalSeparator(folder, edits.style());
    std::vector<std::string> files;
    AbortFlag searchAbort;
    // The search has an abort flag of its own; the watch passes cancel on to it whenever the
    // search lets events run.
    CancelWatch watch(cancel, searchAbort);
    FindFiles({edits, watch, searchAbort}, index.folder_, "*.*", files);
    std::unordered_map<std::string, std::string> byKey;
    // Where two files share a key, as "a.wav" and "a.mp3" do, the first one found stays. The move
    // is only a cast until try_emplace inserts, so path is still whole when its key is made.
    for (std::string& path : files)
        if (isSoundFileName(path, edits.style())) byKey.try_emplace(soundPathKey(relativePart(path, index.folder_), edits.style()), std::move(path));
    if (byKey.empty()) return index;
    const std::vector<CatalogEntry>& entries = catalog.entries();
    const PathStyle style = catalog.fileSystem().style();
    for (std::uint32_t i = 0; i < entries.size() && !cancel.isSet(); ++i) {
        const auto found = byKey.find(soundPathKey(entries[i].shown, style));
        if (found == byKey.end()) continue;
        const std::string& path = found->second;
        // For a container the comparison passes over the original's header, which an extracted
        // sound does not have.
        try {
            // A copy of the original as it was extracted is no edit.
            if (holdsBytesFrom(*edits.openForReading(path), *catalog.fileSystem().openForReading(entries[i].path),
                               entries[i].container ? smf::kHeaderSize : 0))
                continue;
        } catch (const FileError&) {
            // Unreadable: shown as an edit, and its check says why.
        }
        const CatalogEntry edit = catalogEntry(edits, path, std::string(relativePart(path, index.folder_)));
        // Length is not compared: an edit of another duration can still be "same".
        const bool same = edit.kind == entries[i].kind && edit.rate == entries[i].rate && edit.channels == entries[i].channels &&
                          edit.bits == entries[i].bits;
        // path is copied, not moved, because two entries with one key both get this edit.
        index.byEntry_.emplace(i, EditOf{path, same ? "same" : formatWords(edit), std::nullopt, ""});
    }
    return index;
}

// The pointer leads into the index's own map, so it must not outlive the index.
const EditOf* EditIndex::of(std::uint32_t entry) const {
    const auto found = byEntry_.find(entry);
    return found == byEntry_.end() ? nullptr : &found->second;
}

// Goes through the edits in the map's order, not the catalog's. Cancel is looked at between edits,
// so one being decoded is finished first. A failure is kept with its edit and the loop goes on.
void EditIndex::check(FileSystem& edits, const SoundCatalog& catalog, const AbortFlag& cancel,
                      const std::function<void(std::size_t, std::size_t)>& progress) {
    std::size_t done = 0;
    for (auto& [entry, edit] : byEntry_) {
        if (cancel.isSet()) return;
        try {
            const audio::SoundShape ours = audio::measureShape(*openSound(edits, edit.path));
            const audio::SoundShape theirs = audio::measureShape(*openSound(catalog.fileSystem(), catalog.entries()[entry].path), false);
            edit.checks = audio::checkEdit(ours, &theirs);
        } catch (const std::exception& failure) {
            edit.notChecked = describeFailure(failure);
        }
        // Failed edits count as done too, so progress reaches the total unless cancelled.
        if (progress) progress(++done, byEntry_.size());
    }
}

}  // namespace tamblet
