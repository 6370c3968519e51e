/*
 * Settles which game folder a command works in. A folder given by the user is checked and taken;
 * without one, the registry leads the search. Either way the result leaves through absolutePath,
 * and a failed lookup is reported before nothing is returned.
 */
#include "cli/inputs/game_folder.h"

#include <filesystem>

#include "cli/inputs/arguments.h"
#include "cli/inputs/command_options.h"
#include "cli/terminal/outcome.h"
#include "jobs/mods/game_module.h"
#include "platform/native.h"

namespace tamblet::cli {

std::string absolutePath(const std::string& path) {
    std::error_code error;
    // The bytes go through u8string so that they are read as UTF-8, not in the system's narrow
    // encoding.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error) return path;
    // lexically_normal works on the text alone: /games/../mods becomes /mods without following
    // symbolic links.
    const std::u8string text = absolute.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::string> gameFolder(const std::string& given, FileSystem& files) {
    if (!given.empty()) {
        if (!requireExisting("--game", given, true)) return std::nullopt;
        return absolutePath(given);
    }
    const std::unique_ptr<Registry> registry = makeNativeRegistry();
    std::string whyNot;
    const std::optional<std::string> found = gameInstallFolder(*registry, files, whyNot);
    if (!found) {
        complain(whyNot);
        return std::nullopt;
    }
    return absolutePath(*found);
}

void GameOption::declare(CommandOptions& command) {
    command.option("--game", given_, "The game's install folder, where it is not found by itself").typeName("DIR");
}

std::optional<std::string> GameOption::folder(FileSystem& files) const { return gameFolder(given_, files); }

}  // namespace tamblet::cli
