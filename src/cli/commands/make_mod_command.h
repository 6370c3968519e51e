#pragma once
// tamblet-cli make-mod NAME SOURCE: a folder of packed sounds as a mod the game loads.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {
std::unique_ptr<Command> makeMakeModCommand();
}  // namespace tamblet::cli
