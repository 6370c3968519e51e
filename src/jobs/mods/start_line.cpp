/*
 * Works out from the path of the game's program how to start it with a mod, both as lines for a
 * person and as a launch the program can run itself. On Windows the program is started directly.
 * Elsewhere the path decides: a drive_c folder gives the Wine prefix, a steamapps folder means
 * starting through Steam, and anything else goes to wine.
 */
#include "jobs/mods/start_line.h"

#include <algorithm>

namespace tamblet {
namespace {

// Needs no escaping, since a Windows file name cannot contain a double quote.
std::string windowsQuoted(const std::string& path) { return "\"" + path + "\""; }

std::string shellQuoted(const std::string& text) {
    // Empty text must be quoted too, or the shell would drop the word.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::string("/._-+=:,").find(c) != std::string::npos;
        }))
        return text;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes, escapes and reopens:
    // it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

GameStart gameStart(const std::string& program, PathStyle style, const std::string& modName) {
    GameStart start;
    start.program = program;
    start.arguments = {"-dev", "-mod", modName};
    const std::string words = "-dev -mod " + modName;
    start.launch.folder = std::string(folderPart(program, style));
    if (style == PathStyle::Windows) {
        start.lines.push_back(windowsQuoted(program) + " " + words);
        start.launch.program = program;
        start.launch.arguments = start.arguments;
        return start;
    }
    // Inside a prefix the program has a drive path; outside one (Steam's own library), Wine's Z: drive.
    const std::string driveC = "/drive_c/";
    const std::size_t inPrefix = program.find(driveC);
    std::string windowsPath;
    // /home/u/.wine/drive_c/Games/a.exe gives the prefix /home/u/.wine and the path C:\Games\a.exe
    // once the slashes are turned below.
    if (inPrefix != std::string::npos) {
        start.wineprefix = program.substr(0, inPrefix);
        windowsPath = "C:\\" + program.substr(inPrefix + driveC.size());
    } else {
        windowsPath = "Z:" + program;
    }
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    const std::string steamLibrary = "/steamapps/";
    if (const std::size_t library = program.find(steamLibrary); library != std::string::npos) {
        start.steam = true;
        // A prefix already taken from drive_c stays; otherwise /x/steamapps/common/a.exe gives
        // /x/steamapps/compatdata/228200/pfx.
        if (start.wineprefix.empty())
            start.wineprefix = program.substr(0, library) + steamLibrary + "compatdata/" + kSteamGameNumber + "/pfx";
        start.lines.push_back("In Steam, the game's launch options: " + words);
    }
    start.lines.push_back((start.wineprefix.empty() ? "" : "WINEPREFIX=" + shellQuoted(start.wineprefix) + " ") + "wine " +
                          shellQuoted(windowsPath) + " " + words);
    if (start.steam) {
        // Steam starts the game in its own prefix, with the words given after the game's number.
        start.launch.program = "steam";
        start.launch.arguments = {"-applaunch", kSteamGameNumber, "-dev", "-mod", modName};
    } else {
        start.launch.program = "wine";
        start.launch.arguments = {windowsPath, "-dev", "-mod", modName};
        // Without a known prefix the variable is left unset, so wine uses its default.
        if (!start.wineprefix.empty()) start.launch.environment = {{"WINEPREFIX", start.wineprefix}};
    }
    return start;
}

}  // namespace tamblet
