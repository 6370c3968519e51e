#pragma once
// The game's install folder as the system records it: the value "InstallDir"
// of the key "\SOFTWARE\THQ\Company of Heroes".
#include <optional>
#include <stdexcept>
#include <string>

namespace tamblet {

inline constexpr const char* kGameKey = "\\SOFTWARE\\THQ\\Company of Heroes";
inline constexpr const char* kInstallDirValue = "InstallDir";

// The value holds data of another kind than text.
class InvalidRegistryData : public std::runtime_error {
public:
    explicit InvalidRegistryData(const std::string& valueName)
        : std::runtime_error("Invalid data type for '" + valueName + "'") {}
};

class Registry {
public:
    virtual ~Registry() = default;
    /// The install folder as stored (not expanded, cut at its first zero
    /// character); "" when the key has no such value or it holds no data;
    /// nothing when the key cannot be opened. Throws InvalidRegistryData for a
    /// value of another kind than text.
    virtual std::optional<std::string> readInstallDir() = 0;
    /// Where the value was found, for telling the user ("" when unknown).
    virtual std::string describeSource() const { return {}; }
    /// Why no game folder came of the last readInstallDir, for telling the user.
    virtual std::string explainNotFound() {
        return "its install folder is not recorded, or names no folder";
    }
    /// The folder on this system that a path of the game's system names, or
    /// nothing when it cannot be reached from here. Unchanged where the game's
    /// system is this one.
    virtual std::optional<std::string> localFolder(const std::string& registryPath) { return registryPath; }
};

// For systems without the game's key.
class NoRegistry final : public Registry {
public:
    std::optional<std::string> readInstallDir() override { return std::nullopt; }
};

}  // namespace tamblet
