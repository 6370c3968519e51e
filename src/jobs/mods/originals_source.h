#pragma once
// The originals a folder's edited sounds are compared with, opened from what
// the user named, the same in the window and on the command line: folders
// (of containers, or of plain extracted sounds), .sga archives, and modules
// (each sound as the game takes it through the module: the high tier, the
// install's language), the first named winning where two hold one path;
// then, where given, the game's own sounds through its module.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "jobs/archives/archive_file_system.h"
#include "jobs/batch/originals.h"
#include "jobs/mods/game_data.h"

namespace tamblet {

/// A named source that is neither a folder, an archive nor a module; its
/// text names the path and what stands there.
class OriginalsUnusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OpenedOriginals {
    std::unique_ptr<Originals> originals;                      // null when nothing was named
    std::vector<std::shared_ptr<ArchiveFileSystem>> archives;  // kept open while originals are looked up
    std::vector<std::string> found;                            // one line per source: "2 containers (.smf) in PATH"
    std::vector<std::string> leftOut;                          // what a module names and cannot be read: "PATH: reason"
};

/// Opens named in order, then game (when not null). Throws OriginalsUnusable,
/// or FileError for a source that cannot be read.
OpenedOriginals openOriginals(FileSystem& files, const std::vector<std::string>& named, const ModuleView* game = nullptr);

}  // namespace tamblet
