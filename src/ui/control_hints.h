#pragma once
// What a control says to a user who points at it (its tooltip) and what an
// empty field shows in grey (its hint), once for both windows. (The first
// tab's source says where its folder came from; the window sets that one.)
#include <string_view>

#include "ui/main_form.h"

namespace tamblet::ui {

struct ControlHint {
    std::string_view name;
    const char* tooltip;  // nullptr: none
    const char* hint;     // nullptr: none (fields only)
};

inline constexpr ControlHint kControlHints[] = {
    // The first and third tabs.
    {"btnSourceGame", "The game's sounds: its sound folder, or its archives where it keeps them there", nullptr},
    {"edtPackOriginals", kOriginalsHint, nullptr},
    {"SpeedButton5", "A folder of the original .smf files", nullptr},
    {"SpeedButton6", "An archive (.sga) of the original .smf files", nullptr},
    {"btnPackGame", "The game's own module: each sound as the game plays it", nullptr},
    {"chkPackConvert", "Each edit gets its original's rate, channels, sample format and encoding", nullptr},
    {"chkPackLoudness", "Each edit is made as loud as its original (EBU R 128), its true peak at most -1 dBTP", nullptr},
    // The Sounds tab.
    {"edtSoundsSource", "A folder, or archives (\"A.sga; B.sga\"): typed or pasted, opened with Enter", nullptr},
    {"btnSoundsGame", "The game's own archives", nullptr},
    {"btnSoundsFolder", "A folder of .smf, .wav and .mp3 files", nullptr},
    {"btnSoundsArchives", "Archives (.sga), one or several", nullptr},
    {"edtEdits", "Sounds with an edit there are marked; typed or pasted, read with Enter",
     "the folder of your .wav and .mp3 edits, at the sounds' paths"},
    {"btnEditsFolder", "The folder of your edits", nullptr},
    {"edtFilter", nullptr, "words of the path, in any order"},
    {"chkEditedOnly", "Only the sounds that have an edit", nullptr},
    {"btnAB", "Hear the original (A) or the edit (B) from where they are: the B key does the same", nullptr},
    {"btnRestore", "Put back the files a run replaced in a folder", nullptr},
    // The Mod tab.
    {"edtModName", nullptr, "letters, digits, _ - ."},
    {"cbModInto", "Put the sounds at the front of another mod's module, so they play with that mod", nullptr},
    {"btnModExport", "The mod chosen above as one zip for its players", nullptr},
    {"btnModInstall", "A mod's zip into the game's folder (into the mod of \"add to mod:\", where one is chosen)", nullptr},
    {"btnModRemove", "Exactly what the mod chosen above put into the game's folder", nullptr},
};

}  // namespace tamblet::ui
