/*
 * Builds the program's whole set of commands by calling each factory once and hands it over as a
 * list that owns them.
 */
#include "cli/commands/commands.h"

namespace tamblet::cli {

// Each call makes new objects. The parser writes into the commands themselves, so the list has to
// outlive both parsing and the run of the chosen one.
std::vector<std::unique_ptr<Command>> allCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(makeExtractCommand());
    commands.push_back(makePackCommand());
    commands.push_back(makePackFolderCommand());
    commands.push_back(makeInfoCommand());
    commands.push_back(makeListCommand());
    commands.push_back(makeDecodeCommand());
    commands.push_back(makeConvertCommand());
    commands.push_back(makeCompareCommand());
    commands.push_back(makeRestoreCommand());
    commands.push_back(makeLocateCommand());
    commands.push_back(makePackArchiveCommand());
    commands.push_back(makeVerifyCommand());
    commands.push_back(makeMakeModCommand());
    commands.push_back(makeExportModCommand());
    commands.push_back(makeInstallModCommand());
    commands.push_back(makeRemoveModCommand());
    commands.push_back(makeModsCommand());
    return commands;
}

}  // namespace tamblet::cli
