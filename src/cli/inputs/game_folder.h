#pragma once
// The game's install folder a mod command works in: the one given with
// --game, or the one found (the registry, a Wine or Proton prefix).
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace tamblet::cli {

class CommandOptions;

/// The --game option of every command that works in the game's folder:
/// declared and looked up in one place, as --jobs is.
class GameOption {
public:
    void declare(CommandOptions& command);
    /// The folder given or found (see gameFolder); nothing, after saying why.
    std::optional<std::string> folder(FileSystem& files) const;

private:
    std::string given_;
};

/// The folder, absolute (so that the line that starts the game works from
/// anywhere); nothing, after saying why, when given is not a folder or
/// the game is not found.
std::optional<std::string> gameFolder(const std::string& given, FileSystem& files);

/// path made absolute and normal, in the system's spelling; path as it is where that fails.
std::string absolutePath(const std::string& path);

}  // namespace tamblet::cli
