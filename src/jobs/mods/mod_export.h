#pragma once
// A mod made here, as one zip for its players: NAME.module (a pack added to
// another mod's module has none), every file below NAME\ (its README, and a
// pack's sections to add), and the manifest of them all with their SHA-256.
// A player unpacks it into the game's folder as it is, or installs it with
// install-mod.
#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace tamblet {

struct ExportOutcome {
    std::string package;    // the zip written
    std::size_t files = 0;  // in it, the manifest included
    std::uint64_t bytes = 0;  // the zip's size
    std::string into;       // for a pack: the mod whose module it is added to ("" for a mod of its own)
    std::string keptAt;     // where a file the zip replaced was kept ("" for none)
};

/// Writes the package of the mod name of installFolder to packagePath.
/// Throws ModRefused when there is no such mod, when Tamblet did not make it,
/// or when a file changed since its build (its manifest says otherwise);
/// FileError when a file cannot be read or the zip written.
ExportOutcome exportMod(FileSystem& files, const std::string& installFolder, const std::string& name, const std::string& packagePath);

/// The mod a pack's sections (NAME\tamblet-pack.module) say it was made for, or "".
std::string packTarget(const std::string& sectionsText);

}  // namespace tamblet
