#pragma once
// The mod's own data sources in a module: for each kind of data source the
// mod gives files to, a section "[data:KIND:01]" that the game reads before
// the kind's other sections (which move up a number where they must), so
// that neither a loose file of the game nor another mod's folder hides the
// mod's. Every other line of the module stays as it was.
#include <string>
#include <vector>

#include "formats/module_file.h"

namespace tamblet {

struct ModSection {
    std::string kind;       // "common", "sound_low", "english"...
    module::DataEntry entry;  // the mod's archive or folder for it
};

/// Renames sections (from, to) all at once, through names of their own, so
/// that no two sections are ever alike on the way (:02 -> :03 while :03 -> :04).
void renameSections(module::ModuleFile& module, const std::vector<std::pair<std::string, std::string>>& renames);

/// Adds each section ahead of the module's sections of its kind.
void putModSectionsFirst(module::ModuleFile& module, const std::vector<ModSection>& sections);

/// True for a module path of the mod name's own: one of its archives
/// (NAME\Archives\NAME_...) or data folders (NAME\Data, NAME\Data_...).
bool isModEntry(const std::string& path, const std::string& name);

/// The data sources of module whose every entry is the mod name's own.
std::vector<module::DataSource> modSources(const module::ModuleFile& module, const std::string& name);

/// Removes the data sections whose every entry is the mod's own (written
/// by an earlier run) and returns how many there were.
std::size_t removeModSections(module::ModuleFile& module, const std::string& name);

}  // namespace tamblet
