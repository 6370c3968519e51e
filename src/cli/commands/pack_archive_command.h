#pragma once
// tamblet-cli pack-archive FOLDER ARCHIVE: a folder tree as one of the game's archives.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {
std::unique_ptr<Command> makePackArchiveCommand();
}  // namespace tamblet::cli
