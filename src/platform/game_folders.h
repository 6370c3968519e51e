#pragma once
// Where the game keeps its sounds below its install folder.
#include <string>

#include "platform/path_text.h"

namespace tamblet {

// The game's sound folder below an install folder. A value without its final
// separator still means that folder; an empty value stays a relative path.
std::string soundFolderOf(const std::string& installFolder, PathStyle style);

}  // namespace tamblet
