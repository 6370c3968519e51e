/*
 * Packs an installed mod into one zip package, after making sure that what stands in the install
 * folder is what the build recorded. The checks come first and refuse with ModRefused: ownership
 * of the module and folder, then a manifest, then a digest for each file. Only then is the disk
 * touched: a file already at the package's path goes to the backups, and the zip is streamed out.
 * The same list of entries drives the comparison, the new manifest and the zip's contents.
 */
#include "jobs/mods/mod_export.h"

#include <chrono>
#include <optional>

#include "formats/zip_package.h"
#include "jobs/files/backups.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/mod_names.h"
#include "jobs/mods/mod_ownership.h"
#include "platform/path_text.h"

namespace tamblet {
// Reads only the first line of the text and returns what follows the lead phrase there: "; for the
// module of MyMod" gives "MyMod". Without the phrase, or with empty text, the result is empty.
std::string packTarget(const std::string& sectionsText) {
    constexpr std::string_view kLead = "for the module of ";
    const std::string first = sectionsText.substr(0, sectionsText.find_first_of("\r\n"));
    const std::size_t at = first.find(kLead);
    return at == std::string::npos ? std::string() : first.substr(at + kLead.size());
}

ExportOutcome exportMod(FileSystem& files, const std::string& installFolder, const std::string& name, const std::string& packagePath) {
    const PathStyle style = files.style();
    const std::optional<std::string> module = pathIgnoringCase(files, installFolder, name + ".module");
    const std::optional<std::string> folder = pathIgnoringCase(files, installFolder, name);
    if (!module && !folder) throw ModRefused("no mod " + name + " in " + installFolder + ": neither " + name + ".module nor a folder " + name);
    if (module && !madeByTamblet(readModule(files, *module).module))
        throw ModRefused(*module + " was not made by Tamblet: its files cannot be told apart from others'");
    // Runs even when the module passed the check above, since the folder can be claimed separately
    // from it.
    if (const std::optional<FolderClaim> claim = claimOnFolder(files, withFinalSeparator(installFolder, style), name, modulesIn(files, installFolder)))
        throw ModRefused(claimText(*claim, name, withFinalSeparator(installFolder, style), ": it is not a mod Tamblet made"));
    // With no module to show who made the mod, the folder needs a record of its own.
    if (!module && !hasTambletRecord(files, installFolder, name))
        throw ModRefused(withFinalSeparator(installFolder, style) + name + " is not the folder of a mod Tamblet made");
    const std::optional<std::string> manifest = folder ? pathIgnoringCase(files, *folder, kManifestName) : std::nullopt;
    const std::string rebuild = ": build it again with make-mod (or the Mod tab's \"Build mod\"), then export it";
    if (!manifest) throw ModRefused(name + " has no manifest (" + name + "\\" + kManifestName + ")" + rebuild);

    // What stands there now must be what the build wrote: a player gets the mod that was checked.
    const std::vector<ManifestEntry> entries = modFiles(files, installFolder, name);
    std::vector<ManifestEntry> recorded;
    try {
        recorded = parseManifest(fileText(files, *manifest));
    } catch (const std::runtime_error& bad) {
        // Rethrown as a refusal so that the user hears which manifest is bad and how to get a new
        // one.
        throw ModRefused(*manifest + ": " + bad.what() + rebuild);
    }
    for (const ManifestEntry& entry : entries) {
        // Paths are matched without regard to ASCII case, but digests must be equal exactly.
        const auto same = std::find_if(recorded.begin(), recorded.end(), [&](const ManifestEntry& r) { return asciiLowerCase(r.path) == asciiLowerCase(entry.path); });
        if (same == recorded.end()) throw ModRefused(entry.path + " is not in the mod's manifest" + rebuild);
        if (same->digest != entry.digest) throw ModRefused(entry.path + " changed since the mod was built" + rebuild);
    }
    // Each entry found its match above, so a differing count points to a manifest line without a
    // file: 3 recorded against 2 standing.
    if (recorded.size() != entries.size()) throw ModRefused("a file the mod's manifest names is missing" + rebuild);

    ExportOutcome outcome;
    outcome.package = packagePath;
    // A target is named only for a mod without its own module, whose sections belong in another's.
    if (folder)
        if (const std::optional<std::string> sections = pathIgnoringCase(files, *folder, kPackSectionsName); sections && !module)
            outcome.into = packTarget(fileText(files, *sections));
    const std::string top = folder ? std::string(fileNamePart(*folder, style)) : name;
    const std::string list = manifestText(entries);
    // One more for the manifest, which is added last: 12 entries make 13 files.
    outcome.files = entries.size() + 1;

    // A package of that name is kept, not lost.
    std::optional<BackupRun> backups;
    if (files.whatStandsAt(packagePath).kind != StandingEntry::Nothing) {
        backups.emplace(files, std::string(folderPart(packagePath, style)), backupStamp(std::chrono::system_clock::now()));
        outcome.keptAt = backups->keep(packagePath);
    }
    // Written as it grows, each file read in its turn: a package of any size in bounded memory.
    try {
        files.writeFileThrough(packagePath, [&](OutputFile& out) {
            ZipWriter zip(out);
            for (const ManifestEntry& entry : entries) {
                const std::string path = installedPath(installFolder, entry.path, style);
                // The opener holds its own copy of path, so it does not depend on this pass of the
                // loop.
                zip.add(entry.path, files.whatStandsAt(path).size, [&files, path] { return files.openForReading(path); });
            }
            zip.add(top + "/" + kManifestName, {list.begin(), list.end()});
            zip.finish();
            // Taken after finish(), so the zip's closing directory is counted too.
            outcome.bytes = out.size();
        });
    } catch (...) {
        // A failed write must not cost the user the earlier package, so it is put back before the
        // error goes on.
        if (backups && !outcome.keptAt.empty()) backups->putBack(outcome.keptAt, packagePath);
        throw;
    }
    return outcome;
}

}  // namespace tamblet
