#pragma once
// tamblet-cli locate: see locate_command.cpp.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {

std::unique_ptr<Command> makeLocateCommand();

}  // namespace tamblet::cli
