#pragma once
// The missing folders of a path made, one level at a time: the one way every
// job makes the folders of what it writes, and learns which it made, so that
// taking a job back can remove them again.
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tamblet {

/// Makes every missing folder of path's folder (path's own name is not one),
/// from the first that is missing down. A folder another program or thread
/// made meanwhile counts as there. Returns the folders it made, in the order
/// made, each with its final separator. Throws FileError naming the first
/// folder that could not be made and the system's reason.
std::vector<std::string> makeFoldersFor(FileSystem& files, const std::string& path);

}  // namespace tamblet
