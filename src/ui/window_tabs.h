#pragma once
// The window's tabs, once for both windows: their order, their pages' names,
// captions and layouts, and the button Enter presses in a one-line field of
// a page. A tab added here is made, laid out and reached by Ctrl+Tab in both.
#include <cstddef>
#include <iterator>
#include <span>

#include "ui/form_layout.h"
#include "ui/main_form.h"
#include "ui/mod_tab.h"
#include "ui/sounds_tab.h"

namespace tamblet::ui {

enum class TabKind { Extraction, Packaging, PackFolder, Sounds, Mod };

struct TabDesign {
    TabKind kind;
    const char* page;  // the page's control name
    const char* caption;
    std::span<const ControlLayout> layout;
    // Pressed by Enter in a one-line field of the page; nullptr where the
    // page has none (the Sounds tab's fields act on their own).
    const char* enterButton;
};

inline constexpr TabDesign kTabs[] = {
    {TabKind::Extraction, "Tab1", kExtractionTabCaption, kExtractionTab, "btnStart"},
    {TabKind::Packaging, "Tab2", kPackagingTabCaption, kPackagingTab, nullptr},
    {TabKind::PackFolder, "Tab3", kPackFolderTabCaption, kPackFolderTab, "btnPackStart"},
    {TabKind::Sounds, "Tab4", kSoundsTabCaption, kSoundsTab, nullptr},
    {TabKind::Mod, "Tab5", kModTabCaption, kModTab, "btnBuildMod"},
};
inline constexpr int kTabCount = static_cast<int>(std::size(kTabs));

/// The place of kind's tab in the window.
int tabIndex(TabKind kind);
/// The tab count steps from index, around the ends (Ctrl+Tab: 1, Ctrl+Shift+Tab: -1).
int tabAfter(int index, int steps);

// What showing a tab does, the same in both windows: the Sounds tab looks
// for its sounds the first time and stops what plays when left; the third
// tab proposes the game's module at first; the Mod tab proposes what the
// third tab packed last.
class TabVisits {
public:
    struct Parts {
        MainForm& form;
        FormControls& controls;
        SoundsTab& sounds;
        ModTab& mod;
        std::string startFolder;  // what the first tab's source shows when the game is not found
    };
    explicit TabVisits(Parts parts) : p_(std::move(parts)) {}

    void shown(int index);
    /// The first tab's job ended: what it wrote may be edits the Sounds tab shows.
    void extractionEnded(const BatchOutcome& outcome);

private:
    Parts p_;
    bool soundsShown_ = false;
    bool modShown_ = false;
};

}  // namespace tamblet::ui
