#pragma once
// What a mod's folder tells its players and remove-mod, written by
// make-mod after a build the check found sound, and carried by its package:
// README.txt (what it replaces, how to install, start and remove it), for a
// pack added to another mod's module the data sections to add to it, and
// last the manifest of every file.
#include <string>
#include <utility>
#include <vector>

#include "formats/module_file.h"
#include "platform/file_system.h"

namespace tamblet {

// Sounds the mod gives one data source.
struct KindSounds {
    std::string kind;      // "common", "sound_high", "italian"
    std::size_t count = 0;
    std::string speechOf;  // for a language: whose speech it plays ("english" for italian), from the mod's archive or folder for it
};
// Every data source the mod gives sounds, in the module's order, then the
// module's other languages (count 0: they keep their own speech).
using SoundsByKind = std::vector<KindSounds>;

/// The README's text, CR LF. into: the mod whose module the pack is added to ("" for a mod of its own).
std::string packageReadme(const std::string& name, const std::string& into, const SoundsByKind& sounds);

/// The data sections of module whose every entry is the mod name's own, as a
/// module's text (CR LF), with a first comment line naming the mod into.
std::string packSections(const module::ModuleFile& module, const std::string& name, const std::string& into);

/// The mod's data sources and how many sounds (.smf members or files) each
/// gives, read from its archives and folders in installFolder through the
/// sections of module that are the mod's own. Throws FileError.
SoundsByKind soundsByKind(FileSystem& files, const std::string& installFolder, const module::ModuleFile& module, const std::string& name);

/// Writes NAME\README.txt, for a pack NAME\tamblet-pack.module, then the
/// manifest of every file of the mod. Throws FileError.
void writeModNotes(FileSystem& files, const std::string& installFolder, const std::string& name, const std::string& into,
                   const module::ModuleFile& module);

}  // namespace tamblet
