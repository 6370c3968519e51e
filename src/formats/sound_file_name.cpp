#include "formats/sound_file_name.h"

namespace tamblet {

bool isSoundFileName(const std::string& path, PathStyle style) {
    return hasExtension(path, ".wav", style) || hasExtension(path, ".mp3", style);
}

}  // namespace tamblet
