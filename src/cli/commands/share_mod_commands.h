#pragma once
// tamblet-cli export-mod, install-mod, remove-mod and mods: a mod as one
// package for its players, installed into the game's folder, removed from
// it, and the install's mods with the sounds they fight over.
#include <memory>

#include "cli/commands/command.h"

namespace tamblet::cli {
std::unique_ptr<Command> makeExportModCommand();
std::unique_ptr<Command> makeInstallModCommand();
std::unique_ptr<Command> makeRemoveModCommand();
std::unique_ptr<Command> makeModsCommand();
}  // namespace tamblet::cli
