#pragma once
// Checks of the paths and numbers a command was given, before it starts.
#include <string>

namespace tamblet::cli {

/// A path the user named must exist (a folder when folder is true); otherwise
/// says so ("SOURCE x: no such folder") and returns false: nothing can start.
bool requireExisting(const std::string& what, const std::string& path, bool folder);

/// The default number of files converted at once: one per core, at most 8.
unsigned defaultJobs();

}  // namespace tamblet::cli
