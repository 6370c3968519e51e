#pragma once
// tamblet-cli export-mod, install-mod and remove-mod: a mod as one package for
// its players, installed into the game's folder, and removed from it.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {
std::unique_ptr<Command> makeExportModCommand();
std::unique_ptr<Command> makeInstallModCommand();
std::unique_ptr<Command> makeRemoveModCommand();
}  // namespace tamblet::cli
