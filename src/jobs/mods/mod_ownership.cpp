/*
 * Finds out whether a folder of the install belongs to a mod or to some other module.
 * claimOnFolder drives the work: it goes through the modules, the game's first, takes the path
 * lines of each and returns the first line whose top folder is the name asked about. Modules and
 * sections that prove to be the mod's own are passed over, which is where Tamblet's mark and the
 * manifest come in. claimText then turns the claim found into a refusal. Files are read here but
 * not changed.
 */
#include "jobs/mods/mod_ownership.h"

#include <algorithm>

#include "jobs/mods/game_data.h"
#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/mod_names.h"
#include "jobs/mods/mod_sections.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// Matches by prefix, so a numbered key such as archive.01 counts as well as a plain folder.
bool isPathKey(const std::string& key) {
    const std::string lower = asciiLowerCase(key);
    return lower.starts_with("folder") || lower.starts_with("archive");
}

bool isGlobalFolderKey(const std::string& key) {
    const std::string lower = asciiLowerCase(key);
    return lower == "modfolder" || lower == "locfolder" || lower == "scenariopackfolder";
}

// True for a data section that Tamblet adds for the mod name to another mod's module.
bool isModSection(const module::ModuleFile& module, const std::string& section, const std::string& name) {
    // An entry list that is empty must be refused first, because all_of is true over nothing and
    // would hand an empty section to the mod.
    for (const module::DataSource& source : module.dataSources())
        if (module::sameName(source.section, section))
            return !source.entries.empty() && std::all_of(source.entries.begin(), source.entries.end(),
                                                          [&](const module::DataEntry& entry) { return isModEntry(entry.path, name); });
    return false;
}

}  // namespace

// Skips leading spaces and cuts at the first separator of either kind: " BlitzMod\Data" gives
// "BlitzMod". A path without a separator comes back whole, and one that starts with a separator
// gives an empty name.
std::string topFolder(const std::string& modulePath) {
    std::string_view path = modulePath;
    while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
    return std::string(path.substr(0, path.find_first_of("\\/")));
}

std::vector<PathLine> pathLines(const module::ModuleFile& module) {
    std::vector<PathLine> lines;
    for (const std::string& section : module.sections()) {
        // The [global] section is held to its three folder keys by their full names; the prefix
        // test is for the other sections.
        const bool global = module::sameName(section, "global");
        for (const auto& [key, value] : module.keys(section))
            if (global ? isGlobalFolderKey(key) : isPathKey(key)) lines.push_back({section, key, value});
    }
    return lines;
}

// Catches a failed read and a failed parse alike, so a damaged manifest proves nothing and the
// caller goes on as if the path were not named.
bool recordNames(FileSystem& files, const std::string& manifest, const std::string& path) {
    try {
        const std::vector<ManifestEntry> entries = parseManifest(fileText(files, manifest));
        return std::any_of(entries.begin(), entries.end(), [&](const ManifestEntry& entry) { return module::sameName(entry.path, path); });
    } catch (const std::exception&) {
        return false;
    }
}

bool isOwnModule(FileSystem& files, const std::string& installFolder, const std::string& name, const ModuleOnDisk& module) {
    if (!module::sameName(module.name(), name)) return false;
    // The mark in the module settles it without touching the disk; the manifest is looked up only
    // for a module that lacks the mark.
    if (madeByTamblet(module.module)) return true;
    const std::optional<std::string> folder = pathIgnoringCase(files, installFolder, name);
    if (!folder) return false;
    const std::optional<std::string> manifest = pathIgnoringCase(files, withFinalSeparator(*folder, files.style()), kManifestName);
    return manifest && recordNames(files, *manifest, name + ".module");
}

bool hasTambletRecord(FileSystem& files, const std::string& installFolder, const std::string& name) {
    // A manifest counts by standing there as a file; its content is not parsed here. Without one,
    // the mark in the module is the second chance.
    if (const std::optional<std::string> folder = pathIgnoringCase(files, installFolder, name); folder && files.folderExists(*folder))
        if (const std::optional<std::string> manifest = pathIgnoringCase(files, withFinalSeparator(*folder, files.style()), kManifestName);
            manifest && files.whatStandsAt(*manifest).kind == StandingEntry::File)
            return true;
    if (const std::optional<std::string> module = pathIgnoringCase(files, installFolder, name + ".module")) {
        try {
            return madeByTamblet(readModule(files, *module).module);
        } catch (const std::exception&) {
            return false;  // a module that cannot be read carries no record
        }
    }
    return false;
}

std::optional<FolderClaim> claimOnFolder(FileSystem& files, const std::string& installFolder, const std::string& name,
                                         const std::vector<ModuleOnDisk>& modules) {
    const bool recorded = hasTambletRecord(files, installFolder, name);
    // The game's module first: a gameplay mod names the game's folders too, as a reader of them.
    std::vector<const ModuleOnDisk*> ordered;
    for (const ModuleOnDisk& other : modules) ordered.push_back(&other);
    // Stable, so that modules keep their given order within each group and the same input names
    // the same claim.
    std::stable_partition(ordered.begin(), ordered.end(), [](const ModuleOnDisk* m) { return isGameModule(m->module); });
    for (const ModuleOnDisk* each : ordered) {
        const ModuleOnDisk& other = *each;
        const bool game = isGameModule(other.module);
        // The game's module is not excused here even when it bears the asked name, so its folders
        // stay claimed.
        if (!game && isOwnModule(files, installFolder, name, other)) continue;  // the mod's own module
        for (const PathLine& line : pathLines(other.module)) {
            if (!module::sameName(topFolder(line.value), name)) continue;
            // Without a record in the folder, a section of the mod's shape is no proof, and its
            // line counts as a claim like another's.
            if (!game && recorded && isModSection(other.module, line.section, name)) continue;
            const bool global = module::sameName(line.section, "global");
            return FolderClaim{other.path, (global ? "" : "[" + line.section + "] ") + line.key + " = " + line.value, game};
        }
    }
    return std::nullopt;
}

std::string claimText(const FolderClaim& claim, const std::string& name, const std::string& installFolder, const std::string& wayOut) {
    // Shortens the path to what follows the install folder. The prefix is compared with case, so a
    // path spelled differently is shown in full.
    const std::string module = claim.module.starts_with(installFolder) ? claim.module.substr(installFolder.size()) : claim.module;
    if (claim.game) return name + "\\ holds the game's data (" + module + ": " + claim.line + ")" + wayOut;
    return name + "\\ is another mod's folder: " + module + " names it (" + claim.line + ")" + wayOut;
}

}  // namespace tamblet
