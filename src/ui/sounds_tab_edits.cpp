// The Sounds tab's edits: where they are, which sounds have one and what
// their checks found, the original and its edit heard in turn (A/B), and
// the two waveforms and loudness figures side by side.
#include <algorithm>

#include "ui/pasted_path.h"
#include "ui/sounds_tab.h"
#include "platform/path_text.h"

namespace tamblet::ui {

// Stores the folder unchecked: startEdits() finds out whether it exists. An empty string leaves
// the tab without edits, since startEdits() drops the old ones before it looks at the folder.
void SoundsTab::setEditsFolder(const std::string& folder) {
    editsFolder_ = folder;
    s_.view.setEditsText(folder);
    startEdits();
}

void SoundsTab::filesChangedIn(const std::string& folder) {
    if (editsFolder_.empty() || folder.empty()) return;
    const PathStyle style = s_.fileSystem.style();
    // Both paths end in a separator before they are compared, so "c:/mods" does not count as the
    // parent of "c:/mods2", while "c:/mods/" still matches "c:/mods/voices/" either way round.
    // Only ASCII letters are folded.
    const std::string changed = asciiLowerCase(withFinalSeparator(folder, style)), edits = asciiLowerCase(withFinalSeparator(editsFolder_, style));
    if (changed.starts_with(edits) || edits.starts_with(changed)) startEdits();
}

void SoundsTab::proposeEditsFolder(const std::string& folder) {
    if (editsFolder_.empty() && !folder.empty() && s_.fileSystem.folderExists(folder)) setEditsFolder(folder);
}

void SoundsTab::editsEntered(const std::string& typed) { setEditsFolder(withoutQuotes(typed)); }

void SoundsTab::btnEditsClick() {
    const std::string start = editsFolder_.empty() ? shownSource_ : editsFolder_;
    if (const std::optional<std::string> folder = s_.dialogs.browseForFolder(kEditsFolderPrompt, start)) setEditsFolder(*folder);
}

void SoundsTab::editedOnlyChanged(bool on) {
    editedOnly_ = on;
    // While a catalog is being built only the flag is kept; the next applyRows() goes by it.
    if (!builder_.running()) applyRows();
}

// Starts over from nothing: both tasks are discarded before edits_ is cleared, so that no result
// for the former folder or catalog is taken later. edits_ stays null until finishEdits().
void SoundsTab::startEdits() {
    editsTask_.discard();
    checksTask_.discard();
    const bool had = edits_ != nullptr;
    edits_.reset();
    // Runs with edits_ already null, so the Edit and Checks cells come out empty.
    if (had) editsChanged();
    if (!catalog_ || builder_.running() || editsFolder_.empty()) return;
    if (!s_.fileSystem.folderExists(editsFolder_)) {
        lastProblem_ = "No such folder: " + editsFolder_;
        s_.view.setStatusText(lastProblem_);
        return;
    }
    const SoundCatalog* catalog = catalog_.get();
    // The folder is copied into the task because editsFolder_ may change meanwhile; the catalog is
    // only pointed to and must outlive the task.
    editsTask_.start([this, catalog, folder = editsFolder_](const AbortFlag& cancel, TaskProgress&) {
        return EditIndex::find(s_.fileSystem, folder, *catalog, cancel);
    });
}

void SoundsTab::finishEdits() {
    edits_ = std::make_unique<EditIndex>(editsTask_.take());
    editsChanged();
    startWaveform();  // the current row's edit, if it has one now
    if (edits_->size() == 0) return;
    const SoundCatalog* catalog = catalog_.get();
    // The checks work on a copy of the index, so the view can go on reading edits_ (its Checks
    // cells show "...") until finishChecks() swaps in the checked one. Pointers got from
    // edits_->of() do not survive that swap.
    checksTask_.start([this, catalog, index = *edits_](const AbortFlag& cancel, TaskProgress& progress) mutable {
        index.check(s_.fileSystem, *catalog, cancel, [&progress](std::size_t done, std::size_t total) { progress.set(done, total); });
        return index;
    });
}

void SoundsTab::finishChecks() {
    edits_ = std::make_unique<EditIndex>(checksTask_.take());
    editsChanged();
    showCompareText();
}

void SoundsTab::editsChanged() {
    // New check results can change the order by column 8 or 9, and new edits the rows of "edited
    // only"; otherwise the rows stand and redrawing cells is enough.
    if (editedOnly_ || (order_ && static_cast<int>(order_->first) >= kEditColumn)) return applyRows();
    // A user scrolling thousands of rows while the edits are checked stays where they are.
    s_.view.cellsChanged();
    s_.view.setAbEnabled(currentHasEdit());
    // A problem still on the status line is not overwritten by the row count.
    if (lastProblem_.empty() && catalog_) s_.view.setStatusText(rowsStatus());
}

bool SoundsTab::currentHasEdit() const {
    // The tests before the lookup guard the index into rows_. showCompareText(), playPair() and
    // heardText() dereference edits_->of() on the strength of this result.
    return edits_ && current_ >= 0 && current_ < rowCount() && edits_->of(rows_[static_cast<std::size_t>(current_)]) != nullptr;
}

std::string SoundsTab::editCell(std::uint32_t entry, int column) const {
    const EditOf* edit = edits_ ? edits_->of(entry) : nullptr;
    if (!edit) return {};
    if (column == kEditColumn) return edit->format;
    // The reason for not checking comes first, as such an edit would otherwise show "..." if it
    // has no checks.
    if (!edit->notChecked.empty()) return "not checked";
    if (!edit->checks) return "...";
    return edit->checks->empty() ? "ok" : audio::findingsBrief(*edit->checks);
}

void SoundsTab::sortByEditColumn(int column, bool descending) {
    // Sounds with an edit first (by the column's words), then the rest in catalog order.
    std::stable_sort(rows_.begin(), rows_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::string x = editCell(a, column), y = editCell(b, column);
        // Decided before the direction is looked at, so rows without an edit stay last in
        // descending order too.
        if (x.empty() != y.empty()) return y.empty();
        // Descending swaps the operands instead of negating the result: equal cells must compare
        // false both ways for stable_sort.
        return descending ? y < x : x < y;
    });
}

double SoundsTab::scaleSeconds() const {
    // With an original of 10 s and an edit of 12 s both strips span 12 s, so the same place in
    // each is the same second.
    const double drawn = std::max(waveform_.seconds(), editWaveform_.seconds());
    if (drawn > 0) return drawn;
    // Before the waveforms are measured: the length the sound's head states.
    const CatalogEntry* entry = entryAt(current_);
    return entry ? std::max(0.0, entry->seconds) : 0;
}

std::vector<Peak> SoundsTab::editWaveformColumns(std::size_t count) const {
    if (editWaveform_.frames == 0) return {};
    return editWaveform_.columns(count, scaleSeconds());
}

void SoundsTab::showCompareText() {
    if (!currentHasEdit()) return s_.view.setCompareText("");
    const EditOf& edit = *edits_->of(rows_[static_cast<std::size_t>(current_)]);
    std::string text;
    // Figures appear only once both sounds are measured; the findings below do not wait for them.
    if (waveform_.loudness && editWaveform_.loudness) {
        const audio::MatchedFigures figures = audio::matchedFigures(*editWaveform_.loudness, *waveform_.loudness);
        // A line each: the line's width holds the figures whole.
        text = "A (original): " + audio::loudnessWords(*waveform_.loudness) + "\nB (edit): " + audio::loudnessWords(*editWaveform_.loudness) +
               "   B " + audio::differenceWords(figures);
    }
    // Checks still pending give an empty string, hence no line, unlike checks that found nothing.
    std::string checks = !edit.notChecked.empty() ? "not checked: " + edit.notChecked
                         : !edit.checks           ? ""
                         : edit.checks->empty()   ? "checks: nothing found"
                                                  : "checks: " + audio::findingsText(*edit.checks);
    if (!checks.empty()) text += (text.empty() ? "" : "\n") + checks;
    s_.view.setCompareText(text);
}

void SoundsTab::playPair(double seconds, bool hearEdit) {
    const CatalogEntry* entry = entryAt(current_);
    if (!entry || !currentHasEdit()) return;
    const EditOf& edit = *edits_->of(rows_[static_cast<std::size_t>(current_)]);
    std::string whyNot;
    // Set before the start because heardText() reads it for the status line.
    hearEdit_ = hearEdit;
    // The original is read through the catalog's file system, the edit from the disk.
    if (!player_.playPair(catalog_->fileSystem(), entry->path, s_.fileSystem, edit.path, seconds, hearEdit, whyNot))
        return showPlayStart("Cannot play " + std::string(entry->name()) + " beside its edit: " + whyNot, "");
    showPlayStart("", heardText());
}

std::string SoundsTab::heardText() const {
    return hearEdit_ ? "Playing B, the edit: " + edits_->of(rows_[static_cast<std::size_t>(current_)])->path : "Playing A, the original";
}

void SoundsTab::abClicked() {
    if (!currentHasEdit()) return;
    if (!player_.pairPlaying()) return playPair(0, true);
    // The player's own state is flipped, not hearEdit_, which then follows it.
    hearEdit_ = !player_.hearingEdit();
    player_.hear(hearEdit_);
    s_.view.setStatusText(heardText());
}

void SoundsTab::seekEdit(double fraction) {
    if (!currentHasEdit()) return seek(fraction);
    // A click at 0.25 of a 12 s scale starts the pair at 3 s.
    playPair(std::clamp(fraction, 0.0, 1.0) * scaleSeconds(), true);
}

}  // namespace tamblet::ui
