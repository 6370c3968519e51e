#pragma once
// Which file names hold sounds the tools unpack and pack: the game's loose
// sounds are ".wav" and ".mp3" files (its containers are ".smf").
#include <string>
#include <string_view>

#include "platform/path_text.h"

namespace tamblet {

// True for ".wav" and ".mp3" names, case ignored.
bool isSoundFileName(const std::string& path, PathStyle style);

// What a sound at relative (below some folder) is matched by across folders
// and formats: lower case, '/' separated, without its extension. An edit
// "Sound\Rifle.wav" and its original "sound/rifle.smf" have one key.
std::string soundPathKey(std::string_view relative, PathStyle style);

}  // namespace tamblet
