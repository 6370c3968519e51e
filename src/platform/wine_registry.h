#pragma once
// The game's registry key as Wine and Steam's Proton keep it on Linux: in the
// system.reg file of a prefix. Prefixes are looked at in this order:
// $WINEPREFIX, ~/.wine, then every Proton prefix (steamapps/compatdata/*/pfx)
// of every Steam library (~/.steam/steam, ~/.local/share/Steam and the
// "path" entries of their steamapps/libraryfolders.vdf). The first prefix
// whose sound folder exists is taken, else the first that has the key.
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tamblet::wine {

// The prefixes to look at, in order, without duplicates.
std::vector<std::string> findPrefixes(const std::string& home, const std::optional<std::string>& winePrefix);

// The "path" entries of a Steam libraryfolders.vdf.
std::vector<std::string> steamLibraryPaths(const std::string& vdfFile);

// The Linux folder that a Windows path of prefix names: the drive through the
// prefix's dosdevices link, then each component found whatever its case.
// Nothing when the path cannot be followed (no such drive, a missing component,
// a relative or network path). The result ends with "/".
std::optional<std::string> mapWindowsPath(const std::string& prefix, const std::string& windowsPath);

class WineRegistry final : public Registry {
public:
    WineRegistry(std::string home, std::optional<std::string> winePrefix)
        : home_(std::move(home)), winePrefix_(std::move(winePrefix)) {}
    // From $HOME and $WINEPREFIX.
    static WineRegistry fromEnvironment();

    std::optional<std::string> readInstallDir() override;
    std::string describeSource() const override { return source_; }
    std::optional<std::string> localFolder(const std::string& registryPath) override;
    std::string explainNotFound() override;

private:
    std::vector<std::string> prefixesSeen_;  // of the last readInstallDir
    std::optional<std::string> installDir_;
    std::string home_;
    std::optional<std::string> winePrefix_;
    std::string chosenPrefix_;
    std::string source_;
};

}  // namespace tamblet::wine
