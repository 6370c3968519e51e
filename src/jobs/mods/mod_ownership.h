#pragma once
// Who owns a folder of the game's install. A folder is Tamblet's only where
// Tamblet's own record says so: the manifest a build or an install writes
// into it, or (a mod built before manifests) the mark in the first line of
// its module. Whatever the shape of what stands in it, a folder that a line
// of another module names (its ModFolder, a folder or archive line), or one
// that the game's module names, belongs to that module: make-mod,
// install-mod and remove-mod never write into it, move or remove it.
#include <optional>
#include <string>
#include <vector>

#include "formats/module_file.h"
#include "jobs/mods/game_module.h"
#include "platform/file_system.h"

namespace tamblet {

// A line of a module that names a folder of the install.
struct FolderClaim {
    std::string module;  // the module's path
    std::string line;    // "ModFolder = BlitzMod\Data", "[data:common:01] folder = BlitzMod\Data"
    bool game = false;   // the game's own module
};

/// The top folder of a module's path ("BlitzMod" of "BlitzMod\Data").
std::string topFolder(const std::string& modulePath);

/// Every line of module that names a path of the install, as "KEY = VALUE"
/// with its section: the [global] folders (ModFolder, LocFolder,
/// ScenarioPackFolder) and every folder and archive line of every section.
struct PathLine {
    std::string section, key, value;
};
std::vector<PathLine> pathLines(const module::ModuleFile& module);

/// True where the record at manifest (a mod's tamblet-manifest.sha256) names
/// path (case ignored); false for a record that cannot be read.
bool recordNames(FileSystem& files, const std::string& manifest, const std::string& path);

/// True where the module name.module of installFolder is the mod's own:
/// Tamblet's mark in it, or the record of the install that wrote it names it.
bool isOwnModule(FileSystem& files, const std::string& installFolder, const std::string& name, const ModuleOnDisk& module);

/// True where the folder name of installFolder carries Tamblet's record:
/// NAME\tamblet-manifest.sha256, or NAME.module with Tamblet's mark.
bool hasTambletRecord(FileSystem& files, const std::string& installFolder, const std::string& name);

/// The first line of a module of installFolder (the game's included) that
/// names the folder name, where that module is not the mod's own
/// (NAME.module with Tamblet's mark). Data sections of the shape Tamblet
/// adds for the mod to another mod's module (every entry the mod's own
/// archive or data folder) are the mod's, where its folder carries the record.
std::optional<FolderClaim> claimOnFolder(FileSystem& files, const std::string& installFolder, const std::string& name,
                                         const std::vector<ModuleOnDisk>& modules);

/// The refusal for a claim, with the way out: "BlitzMod\ belongs to
/// Blitz.module (ModFolder = BlitzMod\Data)" + wayOut.
std::string claimText(const FolderClaim& claim, const std::string& name, const std::string& installFolder, const std::string& wayOut);

}  // namespace tamblet
