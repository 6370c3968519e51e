#pragma once
// --module FILE or --game: the game's sounds as the game sees them through a
// module, in place of archive names.
#include <optional>
#include <string>

#include "cli/inputs/command_options.h"
#include "jobs/mods/game_data.h"
#include "platform/file_system.h"

namespace tamblet::cli {

struct ModuleChoice {
    std::string moduleFile;  // --module FILE
    bool game = false;       // --game: the found game's own module
    std::string language;    // --language: whose speech is shown ("" for the install's)
    bool chosen() const { return game || !moduleFile.empty(); }
    /// Declares --module FILE (with what it does), --game and --language on command.
    void declare(CommandOptions& command, const std::string& moduleHelp);
};

// The module's path: FILE, or the game's own module found through the
// registry; nothing after complaining why.
std::optional<std::string> chosenModulePath(FileSystem& files, const ModuleChoice& choice);

// The view through the chosen module (its archives below the module's folder);
// nothing after complaining why. Archives left out are named on standard error.
std::optional<ModuleView> openChosenModule(FileSystem& files, const ModuleChoice& choice);

}  // namespace tamblet::cli
