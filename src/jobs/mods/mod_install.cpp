#include "jobs/mods/mod_install.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "formats/module_file.h"
#include "formats/sha256.h"
#include "formats/zip_package.h"
#include "jobs/archives/archive_check.h"
#include "jobs/archives/archive_contents.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/files/backups.h"
#include "jobs/mods/build_changes.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_export.h"
#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/mod_names.h"
#include "jobs/mods/mod_notes.h"
#include "jobs/mods/mod_sections.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "platform/report_text.h"

namespace tamblet {
namespace {

// Why an entry's name may not be unpacked into the game's folder ("" where it may).
std::string nameProblem(const std::string& name) {
    if (name.empty()) return "an entry without a name";
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.front() == '/') return "an absolute path";
    if (path.size() >= 2 && path[1] == ':') return "a path with a drive letter";
    if (path.back() == '/') path.pop_back();
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part == "..") return "a path that leads out of the game's folder";
        if (part.empty() || part == ".") return "a path with an empty part";
        if (std::any_of(part.begin(), part.end(), [](char c) {
                return static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
            }))
            return "a name Windows does not take";
    }
    return "";
}

// A module's data path that stays below the game's folder.
bool staysInside(const std::string& modulePath) {
    return nameProblem(modulePath).empty();
}

struct Package {
    std::string name;                                 // the mod's, from its top folder or module
    std::string top;                                  // its folder's name as the package spells it
    std::map<std::string, std::vector<std::uint8_t>> files;  // every file, by its path ("/" between folders)
    std::string modulePath, manifestPath, sectionsPath;      // of files, or ""
};

std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Reads the package whole and checks its entries; throws ModRefused with the first problem.
Package readPackage(FileSystem& files, const InstallRequest& request) {
    const std::string& path = request.package;
    const PackageLimits& limits = request.limits;
    const std::unique_ptr<InputFile> input = files.openForReading(path);
    if (input->size() > limits.packageBytes)
        throw ModRefused(path + " is larger than a mod package may be (" + std::to_string(limits.packageBytes) + " bytes)");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(input->size()));
    if (input->readAt(0, bytes) != bytes.size()) throw changedWhileRead(path);
    std::optional<ZipReader> zip;
    try {
        zip.emplace(std::move(bytes), path);
    } catch (const FileError& failure) {
        throw ModRefused(describeFailure(failure));
    }
    const std::vector<ZipEntry>& entries = zip->entries();
    if (entries.size() > limits.entries) throw ModRefused(path + " holds more entries than a mod package may (" + std::to_string(limits.entries) + ")");
    const auto refuse = [&](const std::string& entry, const std::string& why) { throw ModRefused(path + ": " + entry + ": " + why); };

    // Every name, kind and size first: nothing is unpacked from a package that fails.
    Package package;
    std::uint64_t total = 0;
    for (const ZipEntry& entry : entries) {
        if (const std::string problem = nameProblem(entry.name); !problem.empty()) refuse(entry.name, problem);
        if (entry.link) refuse(entry.name, "a link");
        if (entry.encrypted) refuse(entry.name, "encrypted");
        if (entry.size > (1u << 20) && entry.size / std::max<std::uint64_t>(entry.packedSize, 1) > limits.ratio)
            refuse(entry.name, "unpacks to " + std::to_string(entry.size) + " bytes from " + std::to_string(entry.packedSize) +
                                   ": more than a mod's files ever grow (a zip bomb?)");
        total += entry.size;
        if (total > limits.unpackedBytes) refuse(entry.name, "the package unpacks to more than " + std::to_string(limits.unpackedBytes) + " bytes");
        std::string name = entry.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        const std::size_t slash = name.find('/');
        const std::string first = name.substr(0, slash);
        const std::string modName = slash == std::string::npos && hasExtension(first, ".module", PathStyle::Windows) ? first.substr(0, first.size() - 7) : first;
        if (slash == std::string::npos && modName == first && !entry.folder) refuse(entry.name, "a file outside the mod's folder");
        if (package.name.empty()) package.name = modName;
        if (asciiLowerCase(modName) != asciiLowerCase(package.name))
            refuse(entry.name, "outside the mod's folder " + package.name + " (a package holds one mod)");
        if (slash != std::string::npos && package.top.empty()) package.top = first;
    }
    if (package.name.empty()) throw ModRefused(path + " holds nothing");
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].folder) continue;
        std::string name = entries[index].name;
        std::replace(name.begin(), name.end(), '\\', '/');
        try {
            package.files[name] = zip->read(index, entries[index].size);  // never more than its directory said
        } catch (const FileError& failure) {
            throw ModRefused(describeFailure(failure));
        }
        const std::string lower = asciiLowerCase(name);
        if (lower == asciiLowerCase(package.name + ".module")) package.modulePath = name;
        if (lower == asciiLowerCase(package.top + "/" + kManifestName)) package.manifestPath = name;
        if (lower == asciiLowerCase(package.top + "/" + kPackSectionsName)) package.sectionsPath = name;
    }
    return package;
}

// The manifest's digests against the package's bytes.
void checkManifest(const Package& package, const std::string& path) {
    if (package.manifestPath.empty()) return;  // a package made elsewhere: its record is made at install
    std::vector<ManifestEntry> listed;
    try {
        listed = parseManifest(asText(package.files.at(package.manifestPath)));
    } catch (const std::runtime_error& bad) {
        throw ModRefused(path + ": " + package.manifestPath + ": " + bad.what());
    }
    std::set<std::string> named;
    for (const ManifestEntry& entry : listed) {
        const auto file = package.files.find(entry.path);
        if (file == package.files.end()) throw ModRefused(path + ": " + entry.path + " is named by the manifest but missing");
        if (sha256Hex(file->second) != entry.digest)
            throw ModRefused(path + ": " + entry.path + " is damaged: its SHA-256 is not the one the manifest gives");
        named.insert(entry.path);
    }
    for (const auto& [file, bytes] : package.files)
        if (file != package.manifestPath && !named.contains(file)) throw ModRefused(path + ": " + file + " is not in the package's manifest");
}

module::ModuleFile parsedModule(const std::vector<std::uint8_t>& bytes, const std::string& where) {
    try {
        return module::ModuleFile::parse(asText(bytes));
    } catch (const module::ParseError& bad) {
        throw ModRefused(where + " does not parse: line " + std::to_string(bad.line()) + ": " + bad.what());
    }
}

// The data sections to add to another mod's module: the package module's own, or a pack's.
std::vector<ModSection> sectionsToAdd(const Package& package, const std::string& path) {
    const std::string& from = !package.modulePath.empty() ? package.modulePath : package.sectionsPath;
    if (from.empty()) throw ModRefused(path + " holds neither " + package.name + ".module nor the sections of a pack: nothing to add");
    std::vector<ModSection> sections;
    for (const module::DataSource& source : modSources(parsedModule(package.files.at(from), path + ": " + from), package.name))
        for (const module::DataEntry& entry : source.entries) sections.push_back({source.kind, entry});
    if (sections.empty()) throw ModRefused(path + ": " + from + " names no data of " + package.name);
    return sections;
}

bool holds(FileSystem& files, const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return files.whatStandsAt(path).kind == StandingEntry::File && holdsBytes(*files.openForReading(path), bytes);
}

}  // namespace

InstallOutcome installMod(FileSystem& files, const InstallRequest& request, const std::function<void(const std::string&)>& log,
                          const AbortFlag& abort) {
    const PathStyle style = files.style();
    const std::string install = withFinalSeparator(request.installFolder, style);
    Package package = readPackage(files, request);
    checkManifest(package, request.package);
    const std::string& name = package.name;
    if (const std::string problem = modNameProblem(name); !problem.empty()) throw ModRefused(request.package + ": the mod's name " + problem);
    if (package.modulePath.empty() && request.into.empty()) {
        const std::string target = package.sectionsPath.empty() ? "" : packTarget(asText(package.files.at(package.sectionsPath)));
        throw ModRefused(request.package + " is a sound pack for another mod's module, with no module of its own: install it with --into " +
                         (target.empty() ? "MOD" : target));
    }
    if (!package.modulePath.empty()) {
        const module::ModuleFile own = parsedModule(package.files.at(package.modulePath), request.package + ": " + package.modulePath);
        for (const module::DataSource& source : own.dataSources())
            for (const module::DataEntry& entry : source.entries)
                if (!staysInside(entry.path)) throw ModRefused(request.package + ": " + package.modulePath + " names " + entry.path + ", outside the game's folder");
    }
    // Not the game's module, another mod's, or a folder the game reads.
    std::string whyNot;
    const std::optional<ModuleOnDisk> game = gameModule(files, install, whyNot);
    if (!game) throw ModRefused("the game's module was not found in " + install + ": " + whyNot);
    const bool ownFolder = folderOfAMod(files, install, name);
    if (const std::string clash = nameClash(files, install, name, game->module, ownFolder); !clash.empty()) throw ModRefused(clash);

    std::optional<ModuleOnDisk> target;
    std::vector<ModSection> sections;
    if (!request.into.empty()) {
        const std::optional<std::string> path = pathIgnoringCase(files, install, request.into + ".module");
        if (!path) throw ModRefused("no mod " + request.into + " to add " + name + " to: " + install + request.into + ".module is not there");
        target = readModule(files, *path);
        if (isGameModule(target->module)) throw ModRefused(*path + " is the game's own module: give --into a gameplay mod");
        if (asciiLowerCase(request.into) == asciiLowerCase(name)) throw ModRefused("a mod cannot be added into itself");
        sections = sectionsToAdd(package, request.package);
    }

    // What an earlier version of the mod holds and this one does not: moved into the backups.
    std::vector<std::string> stale;
    if (const std::optional<std::string> folder = pathIgnoringCase(files, install, name))
        if (const std::optional<std::string> manifest = pathIgnoringCase(files, *folder, kManifestName)) {
            std::set<std::string> now;
            for (const auto& [file, bytes] : package.files) now.insert(asciiLowerCase(file));
            try {
                for (const ManifestEntry& entry : parseManifest(fileText(files, *manifest)))
                    if (!now.contains(asciiLowerCase(entry.path)) && files.whatStandsAt(installedPath(install, entry.path, style)).kind == StandingEntry::File)
                        stale.push_back(installedPath(install, entry.path, style));
            } catch (const std::runtime_error&) {
                // An unreadable record of an earlier version: its files stay.
            }
        }

    InstallOutcome outcome;
    outcome.name = name;
    outcome.startName = request.into.empty() ? name : target->name();
    BackupRun backups(files, install, backupStamp(std::chrono::system_clock::now()));
    BuildChanges changes(files, backups);
    std::vector<std::string> archives;
    try {
        for (const auto& [file, bytes] : package.files) {
            if (abort.isSet()) throw PackingStopped();
            if (file == package.modulePath && !request.into.empty()) continue;  // its sections go into the other mod's module
            const std::string path = installedPath(install, file, style);
            // The folders it needs, each made one noted, so that taking the install back removes them.
            std::vector<std::string> missing;
            for (std::string folder(folderPart(path, style)); folder.size() > install.size() && !files.folderExists(folder);
                 folder = std::string(folderPart(folder.substr(0, folder.size() - 1), style)))
                missing.push_back(folder);
            makeFoldersFor(files, path);
            for (auto made = missing.rbegin(); made != missing.rend(); ++made) changes.madeFolder(*made);
            if (hasExtension(path, ".sga", PathStyle::Windows)) archives.push_back(path);
            if (holds(files, path, bytes)) {
                outcome.unchanged.push_back(path);
                continue;
            }
            const std::string keptAt = files.whatStandsAt(path).kind != StandingEntry::Nothing ? backups.keep(path) : "";
            files.writeFile(path, bytes);
            changes.wrote(path, keptAt);
            outcome.written.push_back(path);
            log("wrote " + file);
        }
        for (const std::string& path : stale) {
            changes.movedAway(path, backups.moveAway(path));
            outcome.removed.push_back(path);
            log("removed " + path.substr(install.size()) + ": the package's version no longer holds it");
        }
        if (target) {
            module::ModuleFile result = target->module;
            removeModSections(result, name);
            putModSectionsFirst(result, sections);
            const std::string text = result.text();
            const std::vector<std::uint8_t> bytes(text.begin(), text.end());
            if (!holds(files, target->path, bytes)) {
                const std::string keptAt = backups.keep(target->path);
                files.writeFile(target->path, bytes);
                changes.wrote(target->path, keptAt);
                outcome.written.push_back(target->path);
                log("added " + name + "'s data sections at the front of " + target->path.substr(install.size()));
            }
            // Its notes say what it is now: a pack of that mod.
            writeModNotes(files, install, name, target->name(), result);
        } else if (package.manifestPath.empty()) {
            // A package made elsewhere: the record of what was installed is made here.
            const std::string text = manifestText(modFiles(files, install, name));
            const std::string record = installedPath(install, (package.top.empty() ? name : package.top) + "/" + kManifestName, style);
            files.writeFile(record, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
            changes.wrote(record, "");
        }
        // Every archive written, verified as the game reads it.
        for (const std::string& archive : archives) {
            const ArchiveCheck check = checkArchive(files, archive, 1, abort);
            if (!check.faults.empty()) {
                const ArchiveFault& fault = check.faults.front();
                throw ModRefused(request.package + ": " + archive.substr(install.size()) + (fault.member.empty() ? "" : ": member " + fault.member) +
                                 ": " + fault.what);
            }
        }
    } catch (...) {
        // Nothing of a package that failed stays: what it replaced goes back.
        changes.undo();
        throw;
    }
    outcome.backupFolder = backups.count() > 0 ? backups.folder() : "";
    return outcome;
}

RemovalOutcome removeMod(FileSystem& files, const std::string& installFolder, const std::string& name,
                         const std::function<void(const std::string&)>& log) {
    const PathStyle style = files.style();
    const std::string install = withFinalSeparator(installFolder, style);
    const std::optional<std::string> module = pathIgnoringCase(files, install, name + ".module");
    const std::optional<std::string> folder = pathIgnoringCase(files, install, name);
    if (!module && !folder) throw ModRefused("no mod " + name + " in " + install + ": neither " + name + ".module nor a folder " + name);
    if (module) {
        const ModuleOnDisk standing = readModule(files, *module);
        if (isGameModule(standing.module)) throw ModRefused(*module + " is the game's own module: it is not removed");
        if (!madeByTamblet(standing.module)) throw ModRefused(*module + " was not made by Tamblet: remove that mod by hand");
    } else if (!folderOfAMod(files, install, name)) {
        throw ModRefused(install + name + " holds files that are not a Tamblet mod's: remove it by hand");
    }
    // The record: the manifest; a mod built before manifests were written is known by its files.
    const std::optional<std::string> manifest = folder ? pathIgnoringCase(files, *folder, kManifestName) : std::nullopt;
    std::vector<ManifestEntry> entries;
    try {
        entries = manifest ? parseManifest(fileText(files, *manifest)) : modFiles(files, install, name);
    } catch (const std::runtime_error& bad) {
        throw ModRefused(*manifest + ": " + bad.what());
    }

    RemovalOutcome outcome;
    // The modules first: the game never reads one that names files no longer there.
    BackupRun backups(files, install, backupStamp(std::chrono::system_clock::now()));
    for (const ModuleOnDisk& other : modulesIn(files, install)) {
        if (module && asciiLowerCase(other.path) == asciiLowerCase(*module)) continue;
        module::ModuleFile changed = other.module;
        if (removeModSections(changed, name) == 0) continue;
        const std::string text = changed.text();
        backups.keep(other.path);
        files.writeFile(other.path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        outcome.modules.push_back(other.path);
        log("took " + name + "'s data sections out of " + other.path.substr(install.size()));
    }
    std::set<std::string> folders;
    for (const ManifestEntry& entry : entries) {
        const std::string path = installedPath(install, entry.path, style);
        if (files.whatStandsAt(path).kind != StandingEntry::File) continue;
        if (fileDigest(files, path) != entry.digest) {
            outcome.kept.push_back(path + ": changed since the mod was made, so it is left");
            continue;
        }
        files.removeFile(path);
        outcome.removed.push_back(path);
        for (std::string at(folderPart(path, style)); at.size() > install.size(); at = std::string(folderPart(at.substr(0, at.size() - 1), style)))
            folders.insert(at);
    }
    if (manifest) {
        files.removeFile(*manifest);
        outcome.removed.push_back(*manifest);
    }
    if (folder) {
        // And the folders the build made that hold nothing (a Data folder of a mod of archives).
        const std::function<void(const std::string&)> below = [&](const std::string& at) {
            folders.insert(at);
            for (const DirEntry& entry : files.enumerate(at + "*", kDirectory | kHidden | kReadOnly | kSystem | kArchive))
                if ((entry.attributes & kDirectory) != 0 && entry.name != "." && entry.name != "..") below(withFinalSeparator(at + entry.name, style));
        };
        below(withFinalSeparator(*folder, style));
    }
    // The folders it leaves empty, the deepest first.
    std::vector<std::string> deepestFirst(folders.begin(), folders.end());
    std::sort(deepestFirst.begin(), deepestFirst.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& emptied : deepestFirst) files.removeEmptyFolder(emptied);
    outcome.backupFolder = backups.count() > 0 ? backups.folder() : "";
    log("removed " + countText(outcome.removed.size(), "file", "files") + " of " + name);
    return outcome;
}

}  // namespace tamblet
