#pragma once
// tamblet-cli verify ARCHIVE...: both digests and every member of each archive checked.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {
std::unique_ptr<Command> makeVerifyCommand();
}  // namespace tamblet::cli
