#pragma once
// Builds Wine and Proton prefixes in a temporary home for tests: system.reg
// with the game's key, the C: drive link, and folders on the drive.
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace tamblet::testing {

// A system.reg holding the game's key with the given value line ("" for a key without values).
inline std::string systemRegWith(const std::string& valueLine, bool win64 = true) {
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=";
    text += win64 ? "win64\n\n" : "win32\n\n";
    text += "[Software\\\\Microsoft\\\\Windows] 1700000000\n#time=1d9\n\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n\n";
    text += win64 ? "[Software\\\\Wow6432Node\\\\THQ\\\\Company of Heroes] 1700000000\n"
                  : "[Software\\\\THQ\\\\Company of Heroes] 1700000000\n";
    text += "#time=1d9\n\"Language\"=\"english\"\n" + valueLine + "\n\"Version\"=dword:00000001\n\n";
    text += "[Software\\\\Zzz] 1700000000\n\"InstallDir\"=\"C:\\\\Wrong\"\n";
    return text;
}

// Makes a prefix at home/relative with system.reg and a C: drive; returns its path.
inline std::string makePrefix(const TempFolder& home, const std::string& relative, const std::string& systemReg) {
    const std::string prefix = home / relative;
    std::filesystem::create_directories(prefix + "/drive_c");
    std::filesystem::create_directories(prefix + "/dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    std::ofstream(prefix + "/system.reg") << systemReg;
    return prefix;
}

}  // namespace tamblet::testing
