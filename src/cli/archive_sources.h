#pragma once
// The archives named on the command line, opened as one file system.
#include <memory>
#include <string>
#include <vector>

#include "platform/archive_file_system.h"

namespace tamblet::cli {

// True when path names a regular file whose name ends in ".sga" (case ignored),
// or one that begins like an archive: what the commands take for an archive.
bool looksLikeArchive(FileSystem& fileSystem, const std::string& path);

// The folder text the members of archives lie below: the archive's path, or
// the paths joined by "+" when there are several.
std::string archivesRoot(const std::vector<std::string>& archives);

// Opens every archive and merges their members below archivesRoot(paths).
// Throws FileError naming the archive that cannot be opened or read, and why.
std::unique_ptr<ArchiveFileSystem> openArchives(FileSystem& fileSystem, const std::vector<std::string>& paths);

}  // namespace tamblet::cli
