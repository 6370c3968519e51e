#pragma once
// The search for containers on a file system, without window events or abort.
#include <string>
#include <vector>

#include "jobs/files/find_files.h"

namespace tamblet::testing {

inline std::vector<std::string> findContainers(FileSystem& fileSystem, const std::string& folder) {
    NoEvents events;
    AbortFlag abort;
    std::vector<std::string> list;
    FindFiles({fileSystem, events, abort}, folder, "*.smf", list);
    return list;
}

}  // namespace tamblet::testing
