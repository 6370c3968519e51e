#pragma once
// tamblet-cli pack: see pack_command.cpp.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {

std::unique_ptr<Command> makePackCommand();

}  // namespace tamblet::cli
