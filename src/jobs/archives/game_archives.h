#pragma once
// The game's own archives that hold sounds: the ".sga" files in
// WW2\Archives below its install folder (names compared without case).
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/registry.h"

namespace tamblet {

struct GameArchives {
    bool gameFound = false;            // the install folder is recorded and reachable
    std::string folder;                // the archives' folder, when found
    std::vector<std::string> paths;    // archives with at least one ".smf" member, in folder order
    std::vector<std::string> unreadable;  // "PATH: reason" of archives that could not be read
};

GameArchives findGameArchives(Registry& registry, FileSystem& fileSystem);

}  // namespace tamblet
