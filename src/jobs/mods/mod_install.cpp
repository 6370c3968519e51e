#include "jobs/mods/mod_install.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "jobs/files/make_folders.h"
#include "formats/module_file.h"
#include "formats/read_at.h"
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
#include "jobs/mods/mod_ownership.h"
#include "jobs/mods/mod_sections.h"
#include "jobs/mods/module_record.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "platform/report_text.h"

namespace tamblet {
namespace {

// Why an entry's name may not be unpacked into the game's folder ("" where
// it may). The rules are Windows' on every system: a package made on Linux
// must install on Windows as well.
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
            return "a name Windows does not take (it holds one of < > : \" | ? * or a control character)";
        if (part.back() == '.' || part.back() == ' ') return "a name Windows does not take (\"" + part + "\" ends with a dot or a space)";
        if (isDeviceName(part)) return "a name Windows does not take (\"" + part + "\" is the name of a device)";
    }
    return "";
}

std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A module, a manifest or a pack's sections: text read whole, so bounded.
constexpr std::uint64_t kMostTextBytes = 4 << 20;
// An entry may unpack to this much more than the ratio allows: a small file
// of zeros (a padding file, a blank picture) compresses beyond any ratio.
constexpr std::uint64_t kRatioSlack = 4096;

struct PackageFile {
    std::size_t index = 0;
    std::string name;  // "/" between folders
    std::uint64_t size = 0;
};

struct Package {
    std::string path;                       // the zip
    std::string name;                       // the mod's, from its top folder or module
    std::string top;                        // its folder's name as the package spells it
    std::unique_ptr<InputFile> input;
    std::unique_ptr<PackageReader> zip;
    std::vector<PackageFile> files;         // every file, in the package's order
    std::string modulePath, manifestPath, sectionsPath;  // of files, or ""
    std::string moduleText, sectionsText;
    std::string wrapper;                    // the one folder the package wraps the mod in, taken off ("" for none)
    std::vector<std::string> leftOut;       // documents beside the module, which the game does not read
    std::map<std::string, std::string> digests;  // by path: the manifest's (empty without one)
    std::set<std::string> lowerNames;       // of files, in lower case: looked up once per line of a manifest or module

    void add(PackageFile file) {
        lowerNames.insert(asciiLowerCase(file.name));
        files.push_back(std::move(file));
    }
    bool holds(const std::string& name) const { return lowerNames.contains(asciiLowerCase(name)); }
    bool holdsBelow(const std::string& folder) const {
        const std::string prefix = asciiLowerCase(folder) + "/";
        const auto next = lowerNames.lower_bound(prefix);
        return next != lowerNames.end() && next->starts_with(prefix);
    }
};

// The whole text of a small entry of the package.
std::string entryText(Package& package, const PackageFile& file) {
    if (file.size > kMostTextBytes)
        throw ModRefused(package.path + ": " + file.name + " is larger than such a file may be (" + std::to_string(kMostTextBytes) + " bytes)");
    try {
        const std::vector<std::uint8_t> bytes = package.zip->read(file.index, file.size);
        return {bytes.begin(), bytes.end()};
    } catch (const FileError& failure) {
        throw ModRefused(describeFailure(failure));
    }
}

// Reads the package's directory and checks every entry; throws ModRefused
// with the first problem. Nothing is unpacked but the module, the manifest
// and a pack's sections, which are small and checked here too.
Package readPackage(FileSystem& files, const InstallRequest& request) {
    const PackageLimits& limits = request.limits;
    Package package;
    package.path = request.package;
    const std::string& path = package.path;
    package.input = files.openForReading(path);
    const std::uint64_t packageSize = package.input->size();
    if (packageSize > limits.packageBytes)
        throw ModRefused(path + " is larger than a mod package may be (" + std::to_string(limits.packageBytes) + " bytes)");
    try {
        package.zip = openPackage(sound::readerOf(*package.input), packageSize, path);
    } catch (const FileError& failure) {
        throw ModRefused(describeFailure(failure));
    }
    const std::vector<ZipEntry>& entries = package.zip->entries();
    if (entries.size() > limits.entries) throw ModRefused(path + " holds more entries than a mod package may (" + std::to_string(limits.entries) + ")");
    const auto refuse = [&](const std::string& entry, const std::string& why) { throw ModRefused(path + ": " + entry + ": " + why); };

    // Every name, kind and size first: nothing is unpacked from a package that fails.
    std::uint64_t total = 0;
    std::set<std::string> seen;
    struct NamedEntry {
        std::size_t index;
        std::string name;  // "/" between folders, no final one
        bool folder;
    };
    std::vector<NamedEntry> named;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ZipEntry& entry = entries[index];
        if (const std::string problem = nameProblem(entry.name); !problem.empty()) refuse(entry.name, problem);
        if (entry.link) refuse(entry.name, "a link");
        if (entry.encrypted) refuse(entry.name, "encrypted");
        if (entry.packedSizeKnown && entry.size > limits.ratio * std::max<std::uint64_t>(entry.packedSize, 1) + kRatioSlack)
            refuse(entry.name, "unpacks to " + std::to_string(entry.size) + " bytes from " + std::to_string(entry.packedSize) +
                                   ": more than a mod's files ever grow (a zip bomb?)");
        total += entry.size;
        if (total > limits.unpackedBytes) refuse(entry.name, "the package unpacks to more than " + std::to_string(limits.unpackedBytes) + " bytes");
        if (total > limits.ratio * std::max<std::uint64_t>(packageSize, 1) + kRatioSlack)
            refuse(entry.name, "the package unpacks to more than " + std::to_string(limits.ratio) + " times its size: more than a mod ever grows (a zip bomb?)");
        std::string name = slashed(entry.name);
        if (!name.empty() && name.back() == '/') name.pop_back();
        named.push_back({index, name, entry.folder});
    }

    // One folder around everything, with the module inside it: the versioned folder mods are often shipped in.
    const std::string wrapper = named.empty() ? "" : named.front().name.substr(0, named.front().name.find('/'));
    const auto inWrapper = [&](const NamedEntry& e) { return e.name == wrapper || e.name.starts_with(wrapper + "/"); };
    // (A pack's folder holds the sections of a module, tamblet-pack.module: that folder is the mod's own.)
    const auto moduleInWrapper = [&](const NamedEntry& e) {
        return !e.folder && e.name.starts_with(wrapper + "/") && e.name.find('/', wrapper.size() + 1) == std::string::npos &&
               hasExtension(e.name, ".module", PathStyle::Windows) && asciiLowerCase(e.name.substr(wrapper.size() + 1)) != kPackSectionsName;
    };
    if (!wrapper.empty() && std::all_of(named.begin(), named.end(), inWrapper) && std::any_of(named.begin(), named.end(), moduleInWrapper)) {
        package.wrapper = wrapper;
        std::erase_if(named, [&](const NamedEntry& e) { return e.name == wrapper; });
        for (NamedEntry& e : named) e.name = e.name.substr(wrapper.size() + 1);
    }
    // The mod: the module at the top, or else the one folder there.
    std::vector<std::string> modules, folders;
    for (const NamedEntry& e : named) {
        const std::size_t slash = e.name.find('/');
        if (slash == std::string::npos && !e.folder && hasExtension(e.name, ".module", PathStyle::Windows)) modules.push_back(e.name);
        const std::string first = slash == std::string::npos ? (e.folder ? e.name : "") : e.name.substr(0, slash);
        if (!first.empty() && std::none_of(folders.begin(), folders.end(), [&](const std::string& f) { return asciiLowerCase(f) == asciiLowerCase(first); }))
            folders.push_back(first);
    }
    if (modules.size() > 1) throw ModRefused(path + " holds " + joined(modules, ", ") + ": a package holds one mod");
    if (modules.size() == 1) package.name = modules.front().substr(0, modules.front().size() - 7);
    else if (folders.size() == 1) package.name = folders.front();
    else if (folders.size() > 1)
        throw ModRefused(path + " holds the folders " + joined(folders, ", ") + " and no module: a package holds one mod (its module and its folder)");
    for (const NamedEntry& e : named) {
        // Windows takes names without case: two that differ only by it would be one file there.
        if (!seen.insert(asciiLowerCase(e.name)).second) refuse(e.name, "a second entry of that name (case ignored, as Windows takes names)");
        const std::size_t slash = e.name.find('/');
        if (slash == std::string::npos) {
            if (e.folder || (!modules.empty() && e.name == modules.front())) {
                if (e.folder && asciiLowerCase(e.name) != asciiLowerCase(package.name))
                    refuse(e.name, "outside the mod's folder " + package.name + " (a package holds one mod)");
                if (!e.folder) package.add({e.index, e.name, entries[e.index].size});
                continue;
            }
            // A readme, a changelog, a picture beside the module: the game reads nothing there, so it is left out.
            package.leftOut.push_back(e.name);
            continue;
        }
        const std::string first = e.name.substr(0, slash);
        if (asciiLowerCase(first) != asciiLowerCase(package.name)) refuse(e.name, "outside the mod's folder " + package.name + " (a package holds one mod)");
        if (package.top.empty()) package.top = first;
        if (e.folder) continue;
        package.add({e.index, e.name, entries[e.index].size});
    }
    for (const PackageFile& file : package.files) {
        const std::string lower = asciiLowerCase(file.name);
        if (lower == asciiLowerCase(package.name + ".module")) package.modulePath = file.name;
        if (lower == asciiLowerCase(package.top + "/" + kManifestName)) package.manifestPath = file.name;
        if (lower == asciiLowerCase(package.top + "/" + kPackSectionsName)) package.sectionsPath = file.name;
    }
    if (package.name.empty())
        throw ModRefused(path + " holds no mod: neither a module nor a mod's folder" +
                         (package.leftOut.empty() ? std::string() : " (only " + joined(package.leftOut, ", ") + ")"));
    for (const PackageFile& file : package.files) {
        if (file.name == package.modulePath) package.moduleText = entryText(package, file);
        if (file.name == package.sectionsPath) package.sectionsText = entryText(package, file);
    }
    return package;
}

// The manifest against the package's directory, before anything is
// unpacked: every file listed, nothing listed missing. The digests are
// compared as each file is unpacked.
void checkManifest(Package& package) {
    const auto manifest = std::find_if(package.files.begin(), package.files.end(), [&](const PackageFile& f) { return f.name == package.manifestPath; });
    if (manifest == package.files.end()) return;  // a package made elsewhere: its record is made at install
    const std::string text = entryText(package, *manifest);
    std::vector<ManifestEntry> listed;
    try {
        listed = parseManifest(text);
    } catch (const std::runtime_error& bad) {
        throw ModRefused(package.path + ": " + package.manifestPath + ": " + bad.what());
    }
    std::set<std::string> names;
    for (const PackageFile& file : package.files) names.insert(file.name);
    for (const ManifestEntry& entry : listed) {
        if (!names.contains(entry.path)) throw ModRefused(package.path + ": " + entry.path + " is named by the manifest but missing");
        package.digests[entry.path] = entry.digest;
    }
    for (const PackageFile& file : package.files)
        if (file.name != package.manifestPath && !package.digests.contains(file.name))
            throw ModRefused(package.path + ": " + file.name + " is not in the package's manifest");
}

module::ModuleFile parsedModule(const std::string& text, const std::string& where) {
    try {
        return module::ModuleFile::parse(text);
    } catch (const module::ParseError& bad) {
        throw ModRefused(where + " does not parse: line " + std::to_string(bad.line()) + ": " + bad.what());
    }
}

// What a package's own module may name: the mod's own folder and archives,
// and the sources of the game it reads from (the lines of the game's module).
// Its [global] folders must be the mod's own: a module whose ModFolder is
// the game's would pass for the game's module.
void checkOwnModule(const Package& package, const module::ModuleFile& own, const module::ModuleFile& game) {
    const std::string where = package.path + ": " + package.modulePath;
    std::set<std::string> gamePaths;
    for (const PathLine& line : pathLines(game)) gamePaths.insert(asciiLowerCase(slashed(line.value)));
    for (const PathLine& line : pathLines(own)) {
        const std::string shown = line.key + " = " + line.value;
        if (const std::string problem = nameProblem(line.value); !problem.empty())
            throw ModRefused(where + " names " + line.value + " (" + shown + "): " + problem);
        const bool ownFolder = module::sameName(topFolder(line.value), package.name);
        if (module::sameName(line.section, "global")) {
            if (!ownFolder) throw ModRefused(where + ": " + shown + " is not the mod's own folder (" + package.name + "\\...)");
            continue;
        }
        if (!ownFolder && !gamePaths.contains(asciiLowerCase(slashed(line.value))))
            throw ModRefused(where + ": [" + line.section + "] " + shown + " is neither the mod's own folder nor a source of the game");
    }
}

// The data sections to add to another mod's module: the package module's
// own, or a pack's, each entry below the pack's own folder and in the package.
std::vector<ModSection> sectionsToAdd(const Package& package) {
    const bool fromModule = !package.modulePath.empty();
    const std::string& from = fromModule ? package.modulePath : package.sectionsPath;
    if (from.empty()) throw ModRefused(package.path + " holds neither " + package.name + ".module nor the sections of a pack: nothing to add");
    const std::string where = package.path + ": " + from;
    const module::ModuleFile parsed = parsedModule(fromModule ? package.moduleText : package.sectionsText, where);
    // A module's own data is added, each entry of the mod's folder in a section of its own (a mod's module
    // often reads its folder and the game's archives in one section); a pack's sections are added all, so all are checked.
    std::vector<ModSection> sections, checked;
    for (const module::DataSource& source : fromModule ? parsed.dataSources() : modSources(parsed, package.name))
        for (const module::DataEntry& entry : source.entries) {
            if (fromModule && !module::sameName(topFolder(entry.path), package.name)) continue;
            // Only what remove-mod can tell as the mod's again: its Data folders and NAME_ archives.
            if (fromModule && !isModEntry(entry.path, package.name))
                throw ModRefused(where + " names " + entry.path + ": only the mod's Data folders (" + package.name + "\\Data...) and archives (" +
                                 package.name + "\\Archives\\" + package.name + "_...) can be added to another mod's module");
            sections.push_back({source.kind, entry});
        }
    if (!fromModule)
        for (const module::DataSource& source : parsed.dataSources())
            for (const module::DataEntry& entry : source.entries) checked.push_back({source.kind, entry});
    if (sections.empty() && checked.empty()) throw ModRefused(where + " names no data of " + package.name);
    for (const ModSection& section : fromModule ? sections : checked) {
        const std::string& path = section.entry.path;
        if (const std::string problem = nameProblem(path); !problem.empty()) throw ModRefused(where + " names " + path + ": " + problem);
        if (!module::sameName(topFolder(path), package.name)) throw ModRefused(where + " names " + path + ", outside the pack's own folder");
        const bool present = section.entry.archive ? package.holds(slashed(path) + ".sga") : package.holdsBelow(slashed(path));
        if (!present)
            throw ModRefused(where + " names " + path + (section.entry.archive ? ".sga" : "\\") + ", which the package does not hold");
    }
    if (sections.empty()) throw ModRefused(where + " names no data of " + package.name);
    return sections;
}

// Unpacks file into sink: a package that cannot be unpacked (damaged, an
// entry larger than its directory says) is refused; a failure of sink's
// (a disk that is full) goes on as it is.
void unpackEntry(Package& package, const PackageFile& file, const std::function<void(std::span<const std::uint8_t>)>& sink) {
    try {
        package.zip->unpack(file.index, file.size, sink);
    } catch (const FileError& failure) {
        if (failure.path() != package.path) throw;
        throw ModRefused(describeFailure(failure));
    }
}

// The digest of an entry, unpacked without being written.
std::string entryDigest(Package& package, const PackageFile& file) {
    Sha256 hash;
    unpackEntry(package, file, [&](std::span<const std::uint8_t> part) { hash.update(part); });
    return hash.hexDigest();
}

// Unpacks file to path through a bounded buffer, its SHA-256 computed on the
// way: the file gets its name only when every byte is there and, with a
// manifest, its digest is the manifest's. Returns the digest.
std::string unpackTo(FileSystem& files, Package& package, const PackageFile& file, const std::string& path) {
    std::string digest;
    files.writeFileThrough(path, [&](OutputFile& out) {
        Sha256 hash;
        std::uint64_t written = 0;
        unpackEntry(package, file, [&](std::span<const std::uint8_t> part) {
            hash.update(part);
            out.append(part);
            written += part.size();
        });
        if (written != file.size)
            throw ModRefused(package.path + ": " + file.name + " unpacks to " + std::to_string(written) + " bytes where its directory says " +
                             std::to_string(file.size) + ": the package is damaged");
        digest = hash.hexDigest();
        if (const auto expected = package.digests.find(file.name); expected != package.digests.end() && expected->second != digest)
            throw ModRefused(package.path + ": " + file.name + " is damaged: its SHA-256 is not the one the manifest gives");
    });
    return digest;
}

// Makes the folders path needs, each noted, so that taking the install back removes them.
void makeFoldersNoted(FileSystem& files, const std::string& install, const std::string& path, BuildChanges& changes) {
    for (const std::string& made : makeFoldersFor(files, path))
        if (made.size() > install.size()) changes.madeFolder(made);
}

// True for a recorded path that is the mod's: its module or a file below its folder.
bool isTheModsPath(const std::string& path, const std::string& name) {
    const std::string lower = asciiLowerCase(slashed(path));
    return lower == asciiLowerCase(name + ".module") || lower.starts_with(asciiLowerCase(name) + "/");
}

}  // namespace

InstallOutcome installMod(FileSystem& files, const InstallRequest& request, const std::function<void(const std::string&)>& log,
                          const AbortFlag& abort) {
    const PathStyle style = files.style();
    const std::string install = withFinalSeparator(request.installFolder, style);
    Package package = readPackage(files, request);
    checkManifest(package);
    if (!package.wrapper.empty()) log("the mod is in the folder " + package.wrapper + " of the package: installed from there");
    for (const std::string& document : package.leftOut)
        log("left out " + (package.wrapper.empty() ? "" : package.wrapper + "/") + document + ": a file beside the module, which the game does not read");
    const std::string& name = package.name;
    if (const std::string problem = modNameProblem(name); !problem.empty()) throw ModRefused(request.package + ": the mod's name " + problem);
    if (package.modulePath.empty() && request.into.empty()) {
        const std::string target = package.sectionsPath.empty() ? "" : packTarget(package.sectionsText);
        throw ModRefused(request.package + " is a sound pack for another mod's module, with no module of its own: install it with --into " +
                         (target.empty() ? "MOD" : target));
    }
    std::string whyNot;
    const std::optional<ModuleOnDisk> game = gameModule(files, install, whyNot);
    if (!game) throw ModRefused("the game's module was not found in " + install + ": " + whyNot);
    // Not the game's module, another mod's, a folder the game or another module names.
    if (const std::string clash = nameClash(files, install, name, game->module); !clash.empty()) throw ModRefused(clash);
    if (!package.modulePath.empty())
        checkOwnModule(package, parsedModule(package.moduleText, request.package + ": " + package.modulePath), game->module);

    std::optional<ModuleOnDisk> target;
    std::vector<ModSection> sections;
    if (!request.into.empty()) {
        const std::optional<std::string> path = pathIgnoringCase(files, install, request.into + ".module");
        if (!path) throw ModRefused("no mod " + request.into + " to add " + name + " to: " + install + request.into + ".module is not there");
        target = readModule(files, *path);
        if (isGameModule(target->module)) throw ModRefused(*path + " is the game's own module: give --into a gameplay mod");
        if (asciiLowerCase(request.into) == asciiLowerCase(name)) throw ModRefused("a mod cannot be added into itself");
        sections = sectionsToAdd(package);
    }

    // What an earlier version of the mod holds and this one does not: moved into the backups once the new module stands.
    std::vector<std::string> stale;
    if (const std::optional<std::string> folder = pathIgnoringCase(files, install, name))
        if (const std::optional<std::string> manifest = pathIgnoringCase(files, *folder, kManifestName)) {
            try {
                for (const ManifestEntry& entry : parseManifest(fileText(files, *manifest)))
                    if (isTheModsPath(entry.path, name) && !package.holds(entry.path) &&
                        files.whatStandsAt(installedPath(install, entry.path, style)).kind == StandingEntry::File)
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
    std::vector<ManifestEntry> record;  // what this install put there, for a package without a manifest
    std::string targetKeptAt;           // where the other mod's module was kept while the install could fail
    try {
        // The data first, each file unpacked in parts; the module last, once all it names stands verified.
        for (const PackageFile& file : package.files) {
            if (abort.isSet()) throw PackingStopped();
            if (file.name == package.modulePath) continue;
            const std::string path = installedPath(install, file.name, style);
            makeFoldersNoted(files, install, path, changes);
            if (hasExtension(path, ".sga", PathStyle::Windows)) archives.push_back(path);
            const auto expected = package.digests.find(file.name);
            std::string digest = expected != package.digests.end() ? expected->second : "";
            const StandingEntry standing = files.whatStandsAt(path);
            if (standing.kind == StandingEntry::File) {
                // What holds the package's bytes already stays as it is (an install over itself writes nothing).
                if (digest.empty()) digest = entryDigest(package, file);
                if (fileDigest(files, path) == digest) {
                    outcome.unchanged.push_back(path);
                    record.push_back({digest, file.name});
                    continue;
                }
            }
            changes.writeWith(path, [&] { digest = unpackTo(files, package, file, path); });
            record.push_back({digest, file.name});
            outcome.written.push_back(path);
            log("wrote " + file.name);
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
        if (package.manifestPath.empty()) {
            // A package made elsewhere: the record of exactly what this install put there, its module included.
            if (!target) {
                Sha256 hash;
                hash.update({reinterpret_cast<const std::uint8_t*>(package.moduleText.data()), package.moduleText.size()});
                record.push_back({hash.hexDigest(), package.modulePath});
            }
            std::sort(record.begin(), record.end(), [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
            const std::string path = installedPath(install, (package.top.empty() ? name : package.top) + "/" + kManifestName, style);
            makeFoldersNoted(files, install, path, changes);
            changes.write(path, manifestText(record));
        }
        if (target) {
            module::ModuleFile result = target->module;
            removeModSections(result, name);
            putModSectionsFirst(result, sections);
            // What the other mod's module was, in the mod's folder, for the remove to put back byte for byte.
            const std::string recordPath = installedPath(install, (package.top.empty() ? name : package.top) + "/" +
                                                                      moduleRecordName(std::string(fileNamePart(target->path, style))), style);
            makeFoldersNoted(files, install, recordPath, changes);
            changes.write(recordPath, textBefore(files, recordPath, *target, name));
            if (const std::optional<std::string> keptAt = changes.write(target->path, result.text())) {
                targetKeptAt = *keptAt;
                outcome.written.push_back(target->path);
                log("added " + name + "'s data sections at the front of " + target->path.substr(install.size()));
            }
        } else {
            const std::string path = installedPath(install, package.modulePath, style);
            if (changes.write(path, package.moduleText)) {
                outcome.written.push_back(path);
                log("wrote " + package.modulePath);
            } else {
                outcome.unchanged.push_back(path);
            }
        }
        for (const std::string& path : stale) {
            changes.movedAway(path, backups.moveAway(path));
            outcome.removed.push_back(path);
            log("removed " + path.substr(install.size()) + ": the package's version no longer holds it");
        }
        // Its notes say what it is now: a pack of that mod.
        if (target) writeModNotes(files, install, name, target->name(), readModule(files, target->path).module);
    } catch (...) {
        // Nothing of a package that failed stays: what it replaced goes back.
        changes.undo();
        throw;
    }
    // The other mod's module as it was is in the record: no copy of it stays in the game's folder.
    if (!targetKeptAt.empty()) backups.putBack(targetKeptAt, target->path);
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
    std::optional<ModuleOnDisk> own;
    if (module) {
        own = readModule(files, *module);
        if (isGameModule(own->module)) throw ModRefused(*module + " is the game's own module: it is not removed");
    }
    // The record: the manifest; a mod built before manifests by what its marked module names in its own folder.
    const std::optional<std::string> manifest = folder ? pathIgnoringCase(files, *folder, kManifestName) : std::nullopt;
    // A module is the mod's where Tamblet made it, or where the record of the install that wrote it names it.
    if (own && !madeByTamblet(own->module) && !(manifest && recordNames(files, *manifest, name + ".module")))
        throw ModRefused(*module + " was not made by Tamblet, nor installed by it: remove that mod by hand");
    // Whatever stands in it, a folder another module names is that module's.
    const std::vector<ModuleOnDisk> modules = modulesIn(files, install);
    if (const std::optional<FolderClaim> claim = claimOnFolder(files, install, name, modules))
        throw ModRefused(claimText(*claim, name, install, ": it is not a mod Tamblet made, and nothing was removed (remove it with that mod)"));
    if (!manifest && !(own && madeByTamblet(own->module)))
        throw ModRefused(install + name + " holds no record of Tamblet's (" + name + "\\" + kManifestName +
                         ") and no module Tamblet made: it is not a mod Tamblet made; remove it by hand");
    std::vector<ManifestEntry> entries;
    bool fromLayout = false;
    if (manifest) {
        try {
            entries = parseManifest(fileText(files, *manifest));
        } catch (const std::runtime_error& bad) {
            throw ModRefused(*manifest + ": " + bad.what());
        }
    } else {
        // No digests to hold the files to: each goes into the backups instead.
        fromLayout = true;
        entries.push_back({"", std::string(fileNamePart(*module, style))});
        for (const module::DataSource& source : modSources(own->module, name))
            for (const module::DataEntry& entry : source.entries) {
                const std::string path = installedPath(install, entry.path, style);
                if (entry.archive) entries.push_back({"", slashed(entry.path) + ".sga"});
                else if (files.folderExists(path))
                    for (const ArchiveSource& file : filesBelow(files, path)) entries.push_back({"", slashed(entry.path) + "/" + slashed(file.memberPath)});
            }
    }

    RemovalOutcome outcome;
    // The modules first: the game never reads one that names files no longer there.
    BackupRun backups(files, install, backupStamp(std::chrono::system_clock::now()));
    std::vector<std::string> records;
    for (const ModuleOnDisk& other : modules) {
        if (module && asciiLowerCase(other.path) == asciiLowerCase(*module)) continue;
        if (modSources(other.module, name).empty()) continue;
        // Put back as it was recorded where it has not changed since; otherwise only the mod's sections go, kept first.
        const std::string record = folder ? withFinalSeparator(*folder, style) + moduleRecordName(std::string(fileNamePart(other.path, style))) : "";
        const ModuleWithoutMod without = folder ? textWithoutMod(files, record, other, name) : ModuleWithoutMod{[&] {
            module::ModuleFile changed = other.module;
            removeModSections(changed, name);
            return changed.text();
        }()};
        if (!without.asRecorded) backups.keep(other.path);
        files.writeFile(other.path, {reinterpret_cast<const std::uint8_t*>(without.text.data()), without.text.size()});
        outcome.modules.push_back(other.path);
        log("took " + name + "'s data sections out of " + other.path.substr(install.size()) + (without.asRecorded ? ": it is as it was before" : ""));
    }
    if (folder)
        for (const DirEntry& entry : files.enumerate(withFinalSeparator(*folder, style) + "*", kReadOnly | kArchive | kHidden))
            if ((entry.attributes & kDirectory) == 0 && isModuleRecordName(entry.name)) records.push_back(withFinalSeparator(*folder, style) + entry.name);
    // The mod's own module first of its files, for the same reason.
    std::stable_partition(entries.begin(), entries.end(), [&](const ManifestEntry& entry) { return module::sameName(entry.path, name + ".module"); });
    std::set<std::string> folders;
    for (const ManifestEntry& entry : entries) {
        const std::string path = installedPath(install, entry.path, style);
        if (!isTheModsPath(entry.path, name)) {
            outcome.kept.push_back(path + ": outside the mod's folder, so it is left");
            continue;
        }
        if (files.whatStandsAt(path).kind != StandingEntry::File) continue;
        if (!fromLayout && fileDigest(files, path) != entry.digest) {
            outcome.kept.push_back(path + ": changed since the mod was made, so it is left");
            continue;
        }
        // A mod known only by its layout: each file kept in the backups, since no record says it is the mod's.
        if (fromLayout) backups.moveAway(path);
        else files.removeFile(path);
        outcome.removed.push_back(path);
        for (std::string at(folderPart(path, style)); at.size() > install.size(); at = std::string(folderPart(at.substr(0, at.size() - 1), style)))
            folders.insert(at);
    }
    if (manifest) {
        files.removeFile(*manifest);
        outcome.removed.push_back(*manifest);
    }
    for (const std::string& record : records) files.removeFile(record);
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
