#pragma once
// The recursive search for the extraction job's containers.
#include <functional>
#include <string>
#include <vector>

#include "jobs/seams/abort_flag.h"
#include "jobs/seams/event_pump.h"
#include "platform/file_system.h"

namespace tamblet {

struct SearchContext {
    FileSystem& fileSystem;
    EventPump& events;
    AbortFlag& abort;
    // Hears of each folder that could not be listed, with the system's reason;
    // the search goes on without it either way. May be null.
    std::function<void(const std::string& folder, const std::string& reason)> unlisted = nullptr;
};

// Appends to list the full paths of all files below folder whose names match
// mask: first the folder's own matches, then each subfolder's complete results
// (depth first, in enumeration order). folder is a raw prefix: nothing is put
// between it and the mask or a name, a separator only behind a subfolder's name.
// Hidden and system folders are not entered; hidden files are found. Events run
// at every entry, "." and ".." included, and a set abort flag ends the search at
// the next entry of every level. A folder already on the way down (a symlink or
// junction loop) is not entered again. A folder that cannot be listed adds
// nothing (context.unlisted hears of it).
void FindFiles(SearchContext context, const std::string& folder, const std::string& mask, std::vector<std::string>& list);

}  // namespace tamblet
