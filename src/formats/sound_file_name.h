#pragma once
// Which file names hold sounds the tools unpack and pack: the game's loose
// sounds are ".wav" and ".mp3" files (its containers are ".smf").
#include <string>

#include "platform/path_text.h"

namespace tamblet {

// True for ".wav" and ".mp3" names, case ignored.
bool isSoundFileName(const std::string& path, PathStyle style);

}  // namespace tamblet
