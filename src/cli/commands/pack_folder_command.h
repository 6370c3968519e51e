#pragma once
// tamblet-cli pack-folder: see pack_folder_command.cpp.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {

std::unique_ptr<Command> makePackFolderCommand();

}  // namespace tamblet::cli
