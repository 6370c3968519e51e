#pragma once
// The main window's design: where each control stands, which edges of its
// page it keeps its distance to, and the tab order. Both windows (Qt and
// Win32) place their controls from this one table.
#include <span>
#include <string_view>
#include <vector>

namespace tamblet::ui {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

enum Anchor : unsigned { kAnchorLeft = 1, kAnchorTop = 2, kAnchorRight = 4, kAnchorBottom = 8 };

struct ControlLayout {
    std::string_view name;
    Rect rect;         // in the tab page, at design size
    unsigned anchors;
    int tabOrder;      // -1: not a tab stop; the stops of a page run 0, 1, ... in reading order
    bool autoSize = false;  // a label that grows to fit its caption in the system's font
};

inline constexpr Size kClientSize{742, 533};
inline constexpr Size kPageSize{734, 505};  // client area of a tab page at design size

// The first tab ("SMF -> WAV/MP3").
inline constexpr ControlLayout kExtractionTab[] = {
    {"Label1", {8, 8, 63, 13}, kAnchorLeft | kAnchorTop, -1, true},
    // Above the source's end, clear of the designed controls: the game's archives again after a folder was picked.
    {"btnSourceGame", {653, 2, 47, 20}, kAnchorTop | kAnchorRight, 1},
    {"edtSourceFolder", {8, 24, 692, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 0},
    {"SpeedButton1", {702, 23, 23, 22}, kAnchorTop | kAnchorRight, 2},
    {"Label2", {8, 48, 60, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtTargetFolder", {8, 64, 692, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 3},
    {"SpeedButton2", {702, 63, 23, 22}, kAnchorTop | kAnchorRight, 4},
    {"Memo", {8, 104, 716, 348}, kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom, 5},
    {"Bar", {8, 465, 521, 24}, kAnchorLeft | kAnchorRight | kAnchorBottom, -1},
    {"lblProgress", {8, 470, 521, 13}, kAnchorLeft | kAnchorRight | kAnchorBottom, -1},
    {"btnStart", {561, 464, 75, 25}, kAnchorRight | kAnchorBottom, 6},
    {"btnClose", {649, 464, 75, 25}, kAnchorRight | kAnchorBottom, 7},
};

// The third tab ("WAV/MP3 -> SMF/BSC"), the way back in bulk: laid out like
// the first, with a third line for the originals that unchanged sounds are
// told by (a folder, or an archive; empty: every sound is packed), and below
// it what is done to an edit to make it like its original.
inline constexpr ControlLayout kPackFolderTab[] = {
    {"Label3", {8, 8, 63, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtPackSourceFolder", {8, 24, 692, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 0},
    {"SpeedButton3", {702, 23, 23, 22}, kAnchorTop | kAnchorRight, 1},
    {"Label4", {8, 48, 60, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtPackTargetFolder", {8, 64, 692, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 2},
    {"SpeedButton4", {702, 63, 23, 22}, kAnchorTop | kAnchorRight, 3},
    {"Label5", {8, 88, 140, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtPackOriginals", {8, 104, 606, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 4},
    {"btnPackGame", {616, 103, 47, 22}, kAnchorTop | kAnchorRight, 5},
    {"SpeedButton5", {665, 103, 23, 22}, kAnchorTop | kAnchorRight, 6},
    {"SpeedButton6", {690, 103, 35, 22}, kAnchorTop | kAnchorRight, 7},
    {"chkPackConvert", {8, 131, 220, 17}, kAnchorLeft | kAnchorTop, 8},
    {"chkPackLoudness", {236, 131, 220, 17}, kAnchorLeft | kAnchorTop, 9},
    {"Memo2", {8, 156, 716, 296}, kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom, 10},
    {"Bar2", {8, 465, 521, 24}, kAnchorLeft | kAnchorRight | kAnchorBottom, -1},
    {"lblProgress2", {8, 470, 521, 13}, kAnchorLeft | kAnchorRight | kAnchorBottom, -1},
    {"btnPackStart", {561, 464, 75, 25}, kAnchorRight | kAnchorBottom, 11},
    {"btnPackClose", {649, 464, 75, 25}, kAnchorRight | kAnchorBottom, 12},
};

// The fourth tab ("Sounds"): every sound of the game or a folder, found by
// typing, heard, seen as a waveform and extracted one by one.
inline constexpr ControlLayout kSoundsTab[] = {
    {"lblSoundsSource", {8, 8, 72, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtSoundsSource", {8, 24, 620, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 0},
    {"btnSoundsGame", {630, 23, 47, 22}, kAnchorTop | kAnchorRight, 1},
    {"btnSoundsFolder", {678, 23, 23, 22}, kAnchorTop | kAnchorRight, 2},
    {"btnSoundsArchives", {702, 23, 23, 22}, kAnchorTop | kAnchorRight, 3},
    // The user's edits, found at the sounds' paths: marked in the list, heard beside their originals.
    {"lblEdits", {8, 56, 36, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtEdits", {48, 52, 652, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 4},
    {"btnEditsFolder", {702, 51, 23, 22}, kAnchorTop | kAnchorRight, 5},
    {"lblFilter", {8, 84, 30, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtFilter", {48, 80, 584, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 6},
    {"chkEditedOnly", {640, 82, 84, 17}, kAnchorTop | kAnchorRight, 7},
    {"lvSounds", {8, 108, 716, 216}, kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom, 8},
    // Of a sound with an edit: the original above, the edit below, on one time scale.
    {"pbWaveform", {8, 330, 716, 80}, kAnchorLeft | kAnchorRight | kAnchorBottom, -1},
    // Three lines: the original's loudness; the edit's and the difference; what the checks found.
    {"lblCompare", {8, 414, 716, 44}, kAnchorLeft | kAnchorRight | kAnchorBottom, -1},
    {"btnPlay", {8, 464, 75, 25}, kAnchorLeft | kAnchorBottom, 9},
    {"btnAB", {88, 464, 44, 25}, kAnchorLeft | kAnchorBottom, 10},
    {"lblPosition", {140, 470, 120, 13}, kAnchorLeft | kAnchorBottom, -1},
    {"lblSoundsStatus", {264, 470, 240, 13}, kAnchorLeft | kAnchorRight | kAnchorBottom, -1},
    {"btnRestore", {512, 464, 80, 25}, kAnchorRight | kAnchorBottom, 11},
    {"btnExtractSelected", {600, 464, 124, 25}, kAnchorRight | kAnchorBottom, 12},
};

// The fifth tab ("Mod"): a folder of packed sounds made into a mod of the game.
inline constexpr ControlLayout kModTab[] = {
    {"lblModName", {8, 8, 52, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtModName", {8, 24, 200, 21}, kAnchorLeft | kAnchorTop, 0},
    {"lblModSource", {8, 52, 72, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtModSource", {8, 68, 692, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 1},
    {"btnModSource", {702, 67, 23, 22}, kAnchorTop | kAnchorRight, 2},
    {"lblModGame", {8, 96, 64, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"edtModGame", {8, 112, 692, 21}, kAnchorLeft | kAnchorTop | kAnchorRight, 3},
    {"btnModGame", {702, 111, 23, 22}, kAnchorTop | kAnchorRight, 4},
    {"rbModArchives", {8, 143, 96, 17}, kAnchorLeft | kAnchorTop, 5},
    {"rbModLoose", {112, 143, 110, 17}, kAnchorLeft | kAnchorTop, 6},
    {"lblModInto", {236, 145, 62, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"cbModInto", {312, 141, 216, 21}, kAnchorLeft | kAnchorTop, 7},
    {"btnBuildMod", {632, 139, 92, 25}, kAnchorTop | kAnchorRight, 8},
    // The install's mods, and what is done with one: handed out, installed, removed.
    {"lblInstalledMods", {8, 172, 90, 13}, kAnchorLeft | kAnchorTop, -1, true},
    {"lvMods", {8, 188, 616, 92}, kAnchorLeft | kAnchorTop | kAnchorRight, 9},
    {"btnModExport", {632, 188, 92, 25}, kAnchorTop | kAnchorRight, 10},
    {"btnModInstall", {632, 218, 92, 25}, kAnchorTop | kAnchorRight, 11},
    {"btnModRemove", {632, 248, 92, 25}, kAnchorTop | kAnchorRight, 12},
    {"memModLog", {8, 288, 716, 136}, kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom, 13},
    {"edtModStart", {8, 433, 616, 21}, kAnchorLeft | kAnchorRight | kAnchorBottom, 14},
    {"btnModCopy", {632, 431, 92, 25}, kAnchorRight | kAnchorBottom, 15},
    {"btnModStart", {8, 464, 180, 25}, kAnchorLeft | kAnchorBottom, 16},
};

// The second tab ("WAV -> BSC/SMF").
inline constexpr ControlLayout kPackagingTab[] = {
    {"Button1", {16, 16, 185, 25}, kAnchorLeft | kAnchorTop, 0},
};

// Where a control designed at design within a page of size designPage stands
// when the page measures actualPage: an edge anchored to the page keeps its
// distance to it, so a control anchored left and right stretches, one
// anchored only right (or bottom) moves with that edge.
Rect anchoredRect(const Rect& design, unsigned anchors, Size designPage, Size actualPage);

// The tab stops of a page's table, in their tab order.
std::vector<std::string_view> tabStops(std::span<const ControlLayout> page);

// The layout entry of the control called name, or nullptr.
const ControlLayout* findControl(std::string_view name);

}  // namespace tamblet::ui
