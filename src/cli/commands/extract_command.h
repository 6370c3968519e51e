#pragma once
// tamblet-cli extract: see extract_command.cpp.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {

std::unique_ptr<Command> makeExtractCommand();

}  // namespace tamblet::cli
