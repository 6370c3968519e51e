/*
 * Appends four fixed folder names to the install folder as text, so "C:\Game" gives
 * "C:\Game\ww2\data\sound\wav\" in Windows style.
 */
#include "platform/game_folders.h"

namespace tamblet {

std::string soundFolderOf(const std::string& installFolder, PathStyle style) {
    std::string soundFolder = withFinalSeparator(installFolder, style);
    for (const char* part : {"ww2", "data", "sound", "wav"}) {
        soundFolder += part;
        soundFolder += folderSeparator(style);
    }
    return soundFolder;
}

}  // namespace tamblet
