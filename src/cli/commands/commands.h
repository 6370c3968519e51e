#pragma once
// Every command of tamblet-cli, one factory each, defined in its own file of
// this folder, and the list of them all that the program and the tests run.
#include <memory>
#include <vector>

#include "cli/commands/command.h"

namespace tamblet::cli {
std::unique_ptr<Command> makeExtractCommand();
std::unique_ptr<Command> makePackCommand();
std::unique_ptr<Command> makePackFolderCommand();
std::unique_ptr<Command> makeInfoCommand();
std::unique_ptr<Command> makeListCommand();
std::unique_ptr<Command> makeDecodeCommand();
std::unique_ptr<Command> makeConvertCommand();
std::unique_ptr<Command> makeCompareCommand();
std::unique_ptr<Command> makeRestoreCommand();
std::unique_ptr<Command> makeLocateCommand();
std::unique_ptr<Command> makePackArchiveCommand();
std::unique_ptr<Command> makeVerifyCommand();
std::unique_ptr<Command> makeMakeModCommand();
std::unique_ptr<Command> makeExportModCommand();
std::unique_ptr<Command> makeInstallModCommand();
std::unique_ptr<Command> makeRemoveModCommand();
std::unique_ptr<Command> makeModsCommand();

/// Every command, in the order the usage lists them.
std::vector<std::unique_ptr<Command>> allCommands();
}  // namespace tamblet::cli
