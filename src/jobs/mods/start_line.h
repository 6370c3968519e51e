#pragma once
// How to start the game with a mod: its program with "-dev -mod NAME" in
// its own folder; for an install inside a Wine prefix, the same through
// wine; for Steam's Proton, the words for the game's launch options.
#include <string>
#include <vector>

#include "jobs/seams/program_starter.h"
#include "platform/path_text.h"

namespace tamblet {

inline constexpr const char* kGameProgram = "RelicCoH.exe";
// Steam's number of the game: its Proton prefix is steamapps/compatdata/228200/pfx.
inline constexpr const char* kSteamGameNumber = "228200";

struct GameStart {
    std::string program;                 // the game's program, local path
    std::vector<std::string> arguments;  // "-dev", "-mod", NAME
    std::string wineprefix;              // the Wine prefix, when the game runs under Wine ("" on Windows)
    bool steam = false;                  // a Proton install: started through Steam
    std::vector<std::string> lines;      // what to tell the user, one instruction per line
    ProgramStart launch;                 // what starts it from here: the program, wine, or Steam
};

// program: the game's program below installFolder (a local path of style).
GameStart gameStart(const std::string& program, PathStyle style, const std::string& modName);

}  // namespace tamblet
