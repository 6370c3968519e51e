/*
 * Finds tabs in kTabs by kind or by stepping, and decides what showing a tab sets off in the
 * sounds, pack and mod parts, with two flags telling first visits from later ones.
 */
#include "ui/window_tabs.h"

namespace tamblet::ui {

int tabIndex(TabKind kind) {
    for (int index = 0; index < kTabCount; ++index)
        if (kTabs[index].kind == kind) return index;
    return -1;
}

// The second % is for negative sums, as C++ remainders keep the sign: index 0, step -1 gives -1,
// then 4 of 5 tabs.
int tabAfter(int index, int steps) { return ((index + steps) % kTabCount + kTabCount) % kTabCount; }

void TabVisits::shown(int index) {
    const TabKind kind = kTabs[index].kind;
    if (kind != TabKind::Sounds && p_.sounds.playing()) p_.sounds.stop();
    switch (kind) {
        case TabKind::Sounds:
            if (!soundsShown_) {
                soundsShown_ = true;
                const std::string folder = p_.controls.sourceFolderText();
                // The flag is true once the field shows something other than the start folder.
                p_.sounds.showFirstTime(folder, folder != p_.startFolder);
                // The edits: what the third tab packs.
                p_.sounds.proposeEditsFolder(p_.controls.packSourceFolderText());
            }
            break;
        case TabKind::PackFolder: p_.form.packTabShown(); break;
        case TabKind::Mod:
            if (!modShown_) p_.mod.showFirstTime(p_.form.finishedPackTarget());
            else p_.mod.proposeSource(p_.form.finishedPackTarget());
            modShown_ = true;
            break;
        case TabKind::Extraction:
        case TabKind::Packaging: break;
    }
}

void TabVisits::extractionEnded(const BatchOutcome& outcome) {
    if (soundsShown_ && outcome.converted > 0) p_.sounds.filesChangedIn(p_.controls.targetFolderText());
}

}  // namespace tamblet::ui
