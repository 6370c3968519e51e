#pragma once
// The game's install folder and its ".module" files: the game's own module
// (the one that makes the game itself, ModFolder "WW2\Data") and the mods'.
#include <optional>
#include <string>
#include <vector>

#include "formats/module_file.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace tamblet {

// The install folder on this system, or nothing with the reason in whyNot.
std::optional<std::string> gameInstallFolder(Registry& registry, FileSystem& files, std::string& whyNot);

struct ModuleOnDisk {
    std::string path;
    module::ModuleFile module;
    std::string name() const;  // the file's name without ".module"
};

/// Reads and parses the module at path. Throws FileError ("Cannot read file
/// PATH" with "line 3: a key before the first section").
ModuleOnDisk readModule(FileSystem& files, const std::string& path);

/// The ".module" files in installFolder, in name order; those that cannot
/// be read are named with their reason in unreadable.
std::vector<ModuleOnDisk> modulesIn(FileSystem& files, const std::string& installFolder, std::vector<std::string>* unreadable = nullptr);

/// The game's own module among modules: ModFolder "WW2\Data" and at least
/// one of the archives it names present ("WW2.module" first when several
/// are); nothing with the reason in whyNot (the caller adds its own way
/// out: the option that names a module, where it has one).
std::optional<ModuleOnDisk> gameModule(FileSystem& files, const std::string& installFolder, std::string& whyNot);

}  // namespace tamblet
