#pragma once
// The mods of an install, as a player sees them: every module but the
// game's, whether Tamblet made it, what each source it combines replaces
// (its own data, and packs stacked into it), and the sounds two of them
// both replace, with the one the game plays by the module's order.
#include <map>
#include <string>
#include <vector>

#include "formats/module_file.h"
#include "platform/file_system.h"

namespace tamblet {

struct InstalledModSource {
    std::string owner;                          // the mod or pack whose data it is (its folder's name)
    std::map<std::string, std::size_t> sounds;  // sounds by data source ("common", "english")
    // Distinct sounds per kind of source, as a player hears them: the tiers
    // are alternatives (a path in both is one sound), and so are the languages.
    std::size_t common = 0, tiers = 0, speech = 0;
    std::vector<std::string> languages;         // the languages its speech reaches, in the module's order
    std::vector<std::string> keepOwn;           // the module's other languages, which keep their own speech (where it has speech)
    std::vector<std::pair<std::string, std::size_t>> others;  // other kinds of source (art), in the module's order
};

/// "common 1, tiers 1, speech 1 (english, italian and 7 more; german keeps
/// its own)": a source's sounds in the game's order, one count per kind of
/// source; "no sounds".
std::string soundsText(const InstalledModSource& source);

struct SoundConflict {
    std::string kind;                 // the data source
    std::string path;                 // the sound's data path
    std::string plays;                // the owner the game takes it from
    std::vector<std::string> hidden;  // the others that replace it too
};

struct InstalledMod {
    std::string name;    // its module's, without ".module"
    std::string module;  // the module's path
    bool madeByTamblet = false;
    std::vector<InstalledModSource> sources;  // in the order the game searches them
    std::vector<SoundConflict> conflicts;
    std::vector<std::string> problems;  // archives or folders it names that could not be read
};

/// The sounds (.smf) a module's data entry (an archive or a loose folder)
/// holds in installFolder, as data paths in lower case; none where it is
/// not there. Throws FileError.
std::vector<std::string> entrySounds(FileSystem& files, const std::string& installFolder, const module::DataEntry& entry);

/// Every mod of installFolder, in name order. Throws ModRefused where the
/// game's module is not there (nothing to tell the mods' data from).
std::vector<InstalledMod> installedMods(FileSystem& files, const std::string& installFolder);

}  // namespace tamblet
