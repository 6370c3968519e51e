#pragma once
// tamblet-cli restore: the files a run replaced, put back in place (the last
// run, or the one named), or the list of runs kept.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands/command.h"
#include "platform/file_system.h"

namespace tamblet::cli {

// Returns the exit code: 0 all put back (or listed), 1 some could not be or there was nothing to restore.
int runRestore(FileSystem& fileSystem, const std::string& target, const std::string& stamp, bool list, std::FILE* out,
               std::FILE* status);

// The command itself, for tamblet-cli's list of commands.

}  // namespace tamblet::cli
