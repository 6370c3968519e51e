/*
 * Recognises sound files by extension and reduces relative paths to keys, turning the style's own
 * separator into '/' so that keys from different path styles can match.
 */
#include "formats/sound_file_name.h"

#include <algorithm>

namespace tamblet {

bool isSoundFileName(const std::string& path, PathStyle style) {
    return hasExtension(path, ".wav", style) || hasExtension(path, ".mp3", style);
}

std::string soundPathKey(std::string_view relative, PathStyle style) {
    std::string key = asciiLowerCase(changeExtension(relative, "", style));
    std::replace(key.begin(), key.end(), folderSeparator(style), '/');
    return key;
}

}  // namespace tamblet
