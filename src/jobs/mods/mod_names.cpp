/*
 * Decides whether a mod may have a given name. modNameProblem judges the spelling alone, while
 * nameClash looks at what the install folder and the module the mod starts from already hold;
 * neither calls the other, so a caller needs both. Each returns the first reason it finds, or an
 * empty string when nothing stands in the way.
 */
#include "jobs/mods/mod_names.h"

#include <algorithm>

#include "jobs/mods/game_data.h"
#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/mod_ownership.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {

std::string madeByTamblet(const std::string& name) { return std::string(kMadeByTamblet) + name; }

bool madeByTamblet(const module::ModuleFile& module) {
    if (module.firstLine().starts_with(kMadeByTamblet)) return true;
    const std::string description = asciiLowerCase(module.value("global", "Description").value_or(""));
    return description.ends_with("made with tamblet");
}

bool isGameModule(const module::ModuleFile& module) {
    const std::optional<std::string> folder = module.value("global", "ModFolder");
    return folder && module::sameName(*folder, "WW2\\Data");
}

bool isDeviceName(const std::string& part) {
    // The stem ends at the first dot, so "nul.tar.gz" is tested as "nul".
    const std::string stem = asciiLowerCase(part.substr(0, part.find('.')));
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (stem == device) return true;
    // "com1" to "com9" match; "com0" and "com10" do not. The size test comes first so that stem[3]
    // exists.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9';
}

std::string modNameProblem(const std::string& name) {
    if (name.empty()) return "a mod's name cannot be empty";
    if (name.size() > 64) return "a mod's name has at most 64 characters";
    // The empty name has been turned away above, which front() here and back() below rely on.
    if (name.front() == '.') return "a mod's name cannot begin with \".\"";
    if (!std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        }))
        return "a mod's name may hold letters, digits, \"_\", \"-\" and \".\" only (it becomes a file name and a word of the game's command line)";
    // Windows drops a final dot from a file name, so "abc." would land on "abc".
    if (name.back() == '.') return "a mod's name cannot end with \".\"";
    if (isDeviceName(name)) return "\"" + name + "\" is a name Windows reserves for a device";
    return "";
}

std::string nameClash(FileSystem& files, const std::string& installFolder, const std::string& name, const module::ModuleFile& module) {
    const std::string wayOut = ": choose another name";
    if (const std::optional<std::string> path = pathIgnoringCase(files, installFolder, name + ".module")) {
        // A module that cannot be read counts as a clash, since whose it is stays unknown. One
        // that is the mod's own passes, which lets a mod be rebuilt under its name.
        try {
            const ModuleOnDisk standing = readModule(files, *path);
            if (isGameModule(standing.module)) return *path + " is the game's own module" + wayOut;
            if (!isOwnModule(files, installFolder, name, standing))
                return *path + " is another mod's module, not one Tamblet made" + wayOut +
                       " (to add the sounds to that mod, give --into " + standing.name() + " and a name of their own)";
        } catch (const FileError& failure) {
            return describeFailure(failure) + wayOut;
        }
    }
    for (const module::DataSource& source : module.dataSources())
        for (const module::DataEntry& entry : source.entries) {
            // The top folder of an entry: "Abc\Archives\Sound" gives "Abc", and a path without a
            // separator is taken whole. Any entry below the mod's own name is a clash here, so
            // module must not yet hold the mod's sections.
            const std::string first = entry.path.substr(0, entry.path.find_first_of("\\/"));
            if (module::sameName(first, name))
                return name + "\\ holds the game's data (" + entry.path + (entry.archive ? ".sga" : "") + ")" + wayOut;
        }
    if (const std::optional<FolderClaim> claim = claimOnFolder(files, installFolder, name, modulesIn(files, installFolder)))
        return claimText(*claim, name, installFolder, wayOut);
    // A folder with a record is a mod to rebuild, so only one without is refused. Where no such
    // folder exists the name is free.
    if (!hasTambletRecord(files, installFolder, name))
        if (const std::optional<std::string> folder = pathIgnoringCase(files, installFolder, name))
            return "a folder " + *folder + " is already there and is not a mod Tamblet made (it holds no " + kManifestName + ")" + wayOut;
    return "";
}

}  // namespace tamblet
