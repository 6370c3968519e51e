#include "jobs/mods/mod_builder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>

#include "formats/module_file.h"
#include "jobs/files/backups.h"
#include "jobs/archives/archive_check.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

std::string count(std::size_t n, const std::string& one, const std::string& many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Where the loose sounds of the game's data folders lie below their roots: a
// source made from the loose folder has its paths below it.
constexpr const char* kLooseSoundRoot = "sound\\wav\\";

// True for a module path that lies in the mod's own folder.
bool insideMod(const std::string& path, const std::string& name) {
    const std::string lower = asciiLowerCase(path), prefix = asciiLowerCase(name) + "\\";
    return lower.starts_with(prefix);
}

// The section's archives, in the order of their numbers.
std::vector<std::string> archivesOf(const module::DataSource& source) {
    std::vector<std::string> archives;
    for (const module::DataEntry& entry : source.entries)
        if (entry.archive) archives.push_back(entry.path);
    return archives;
}

// Writes archives as the section's archive.01, archive.02... in that order.
void renumberArchives(module::ModuleFile& file, const std::string& section, const std::vector<std::string>& archives) {
    file.setNumberedValues(section, "archive.", archives);
}

// The module without anything of the mod's own folder (left by an earlier run).
void dropModEntries(module::ModuleFile& file, const std::string& name) {
    for (const module::DataSource& source : file.dataSources()) {
        std::vector<std::string> kept;
        bool dropped = false;
        for (const module::DataEntry& entry : source.entries) {
            if (insideMod(entry.path, name)) dropped = true;
            else if (entry.archive) kept.push_back(entry.path);
        }
        if (!dropped) continue;
        const std::optional<std::string> folder = file.value(source.section, "folder");
        if (folder && insideMod(*folder, name)) file.removeKeys(source.section, [](const std::string& key) { return asciiLowerCase(key) == "folder"; });
        renumberArchives(file, source.section, kept);
    }
}

// The local path of a module path below the install folder.
std::string localPath(const std::string& installFolder, const std::string& modulePath, PathStyle style) {
    std::string relative = modulePath;
    std::replace(relative.begin(), relative.end(), '\\', folderSeparator(style));
    return withFinalSeparator(installFolder, style) + relative;
}

bool sameBytes(FileSystem& files, InputFile& a, const std::string& bPath) {
    ByteBuffer left, right;
    files.readFile(bPath, right);
    if (a.size() != right.size()) return false;
    left.resize(static_cast<std::size_t>(a.size()));
    return a.readAt(0, {left.data(), left.size()}) == left.size() && std::equal(left.data(), left.data() + left.size(), right.data());
}

struct Placement {
    std::string kind;
    std::string entry;  // the module path of the mod's archive or folder for it
};

}  // namespace

std::string modNameProblem(const std::string& name) {
    if (name.empty()) return "a mod's name cannot be empty";
    if (name.size() > 64) return "a mod's name has at most 64 characters";
    if (name.front() == '.') return "a mod's name cannot begin with \".\"";
    if (!std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        }))
        return "a mod's name may hold letters, digits, \"_\", \"-\" and \".\" only (it becomes a file name and a word of the game's command line)";
    if (name.back() == '.') return "a mod's name cannot end with \".\"";
    const std::string stem = asciiLowerCase(name.substr(0, name.find('.')));
    static const std::array<std::string, 4> reserved = {"con", "prn", "aux", "nul"};
    if (std::find(reserved.begin(), reserved.end(), stem) != reserved.end() ||
        (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9'))
        return "\"" + name + "\" is a name Windows reserves for a device";
    return "";
}

ModOutcome buildMod(FileSystem& files, const ModRequest& request, const std::function<void(const std::string&)>& log,
                    const AbortFlag& abort) {
    const PathStyle style = files.style();
    if (const std::string why = modNameProblem(request.name); !why.empty()) throw ModRefused("mod name " + request.name + ": " + why);
    if (!request.into.empty()) {
        if (const std::string why = modNameProblem(request.into); !why.empty()) throw ModRefused("--into " + request.into + ": " + why);
        if (module::sameName(request.into, request.name)) throw ModRefused("--into names the mod itself: " + request.into);
    }
    const std::string install = withFinalSeparator(request.installFolder, style);

    // The module the mod starts from.
    ModuleOnDisk base;
    try {
        if (!request.into.empty()) {
            const std::optional<std::string> path = pathIgnoringCase(files, install, request.into + ".module");
            if (!path) throw ModRefused("--into " + request.into + ": no " + request.into + ".module in " + install);
            base = readModule(files, *path);
        } else if (!request.baseModule.empty()) {
            base = readModule(files, request.baseModule);
        } else {
            std::string whyNot;
            std::optional<ModuleOnDisk> found = gameModule(files, install, whyNot);
            if (!found) throw ModRefused(whyNot);
            base = std::move(*found);
        }
    } catch (const FileError& failure) {
        throw ModRefused(describeFailure(failure));
    }
    module::ModuleFile result = base.module;
    dropModEntries(result, request.name);
    if (result.dataSources().empty()) throw ModRefused(base.path + " names no data sources ([data:...] sections)");

    // Where each file of the source goes: every data source that holds its original.
    std::vector<std::pair<std::string, std::string>> unlisted;
    const std::vector<ArchiveSource> sources = filesBelow(files, request.source, &unlisted);
    for (const auto& [folder, reason] : unlisted) log("cannot list " + folder + ": " + reason);
    if (sources.empty()) throw ModRefused("nothing to pack: no files below " + request.source);
    const GameData game(files, install, result);
    for (const std::string& problem : game.problems()) log("left out: " + problem);
    std::map<std::string, std::vector<ArchiveSource>> byKind;  // kind -> files at their data paths
    std::size_t withoutOriginal = 0;
    for (const ArchiveSource& source : sources) {
        std::string dataPath = source.memberPath;
        std::vector<DataHit> hits = game.findAll(dataPath);
        if (hits.empty() && !asciiLowerCase(dataPath).starts_with(kLooseSoundRoot)) {
            if (std::vector<DataHit> below = game.findAll(kLooseSoundRoot + dataPath); !below.empty()) {
                dataPath = kLooseSoundRoot + dataPath;
                hits = std::move(below);
            }
        }
        if (hits.empty()) {
            ++withoutOriginal;
            byKind["common"].push_back({dataPath, source.filePath});
        }
        for (const DataHit& hit : hits) byKind[hit.kind].push_back({dataPath, source.filePath});
    }
    if (withoutOriginal > 0)
        log(std::to_string(withoutOriginal) + (withoutOriginal == 1 ? " file has" : " files have") +
            " no original in the game; " + (withoutOriginal == 1 ? "it goes" : "they go") + " to the common data source");

    // The module: in the first section of each data source that gets files, the mod's entry first.
    std::map<std::string, Placement> placed;
    const std::vector<module::DataSource> dataSources = result.dataSources();
    for (const auto& [kind, list] : byKind) {
        const auto section = std::find_if(dataSources.begin(), dataSources.end(), [&](const module::DataSource& s) { return s.kind == kind; });
        const std::string sectionName = section != dataSources.end() ? section->section : "data:" + kind;
        Placement placement{kind, ""};
        if (request.loose) {
            placement.entry = request.name + "\\Data" + (kind == "common" ? "" : "_" + kind);
            const std::optional<std::string> replaced = result.value(sectionName, "folder");
            if (replaced && !module::sameName(*replaced, placement.entry) && pathIgnoringCase(files, install, *replaced))
                log("the game's loose folder " + *replaced + " is no longer read for " + kind + " in this mod: " + placement.entry +
                    " takes its place");
            result.setValue(sectionName, "folder", placement.entry);
        } else {
            placement.entry = request.name + "\\Archives\\" + request.name + "_" + kind;
            std::vector<std::string> archives{placement.entry};
            if (section != dataSources.end()) {
                const std::vector<std::string> theirs = archivesOf(*section);
                archives.insert(archives.end(), theirs.begin(), theirs.end());
            }
            renumberArchives(result, sectionName, archives);
        }
        placed[kind] = placement;
    }
    if (request.into.empty()) {
        result.setValue("global", "UIName", request.name);
        result.setValue("global", "Description", request.name + ": " + std::to_string(sources.size()) + " sound files, made with Tamblet");
        result.setValue("global", "ModFolder", request.name + "\\Data");
    }

    ModOutcome outcome;
    outcome.unlistedFolders = unlisted.size();
    outcome.files = sources.size();
    outcome.startName = request.into.empty() ? request.name : request.into;
    outcome.modulePath = request.into.empty() ? install + request.name + ".module" : base.path;

    if (request.dryRun) {
        for (const auto& [kind, placement] : placed)
            log("would write " + placement.entry + (request.loose ? "\\" : ".sga") + ": " + count(byKind[kind].size(), "file", "files") +
                " for " + kind);
        log("would write " + outcome.modulePath);
        return outcome;
    }

    // Written: the data first, the module last, so the game never reads a module whose data is missing.
    BackupRun backups(files, install, backupStamp(std::chrono::system_clock::now()));
    const auto noteWritten = [&](const std::string& path, bool changed, const std::string& what) {
        (changed ? outcome.written : outcome.unchanged).push_back(path);
        log((changed ? "wrote " : "unchanged ") + path.substr(install.size()) + what);
    };
    makeFoldersFor(files, localPath(install, request.name + "\\Data\\", style));
    for (const auto& [kind, placement] : placed) {
        const std::vector<ArchiveSource>& list = byKind[kind];
        if (request.loose) {
            std::size_t changed = 0;
            for (const ArchiveSource& file : list) {
                if (abort.isSet()) throw PackingStopped();
                const std::string target = localPath(install, placement.entry + "\\" + file.memberPath, style);
                makeFoldersFor(files, target);
                ByteBuffer bytes;
                files.readFile(file.filePath, bytes);
                if (files.whatStandsAt(target).kind == StandingEntry::File) {
                    const std::unique_ptr<InputFile> standing = files.openForReading(target);
                    if (sameBytes(files, *standing, file.filePath)) continue;
                    backups.keep(target);
                }
                files.writeFile(target, {bytes.data(), bytes.size()});
                ++changed;
            }
            noteWritten(localPath(install, placement.entry, style), changed > 0,
                        ": " + count(list.size(), "file", "files") + " for " + kind + (changed > 0 ? ", " + std::to_string(changed) + " changed" : ""));
            continue;
        }
        const std::string target = localPath(install, placement.entry + ".sga", style);
        makeFoldersFor(files, target);
        ArchivePacking how;
        how.jobs = request.jobs;
        how.backups = &backups;
        const PackedArchive packed = writeArchive(files, target, list, how, abort);
        noteWritten(target, !packed.unchanged,
                    ": " + count(packed.members, "file", "files") + " for " + kind + " (" + std::to_string(packed.compressed) + " compressed)");
    }
    const std::string text = result.text();
    const std::optional<std::string> existing = pathIgnoringCase(files, install, outcome.modulePath.substr(install.size()));
    bool moduleChanged = true;
    if (existing) {
        ByteBuffer bytes;
        files.readFile(*existing, bytes);
        moduleChanged = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != text;
        if (moduleChanged) backups.keep(*existing);
        outcome.modulePath = *existing;
    }
    if (moduleChanged) files.writeFile(outcome.modulePath, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    noteWritten(outcome.modulePath, moduleChanged, "");
    outcome.backupFolder = backups.folder();

    // The check: the module as written, every file found where the game would take it, in the mod's copy, byte for byte.
    const ModuleOnDisk written = readModule(files, outcome.modulePath);
    const GameData check(files, install, written.module);
    for (const auto& [kind, list] : byKind) {
        for (const ArchiveSource& file : list) {
            if (abort.isSet()) throw PackingStopped();
            const std::optional<DataHit> hit = check.find(kind, file.memberPath);
            if (!hit) {
                outcome.problems.push_back(file.memberPath + " (" + kind + "): not found through " + outcome.modulePath);
                continue;
            }
            if (!module::sameName(hit->entry, placed[kind].entry)) {
                outcome.problems.push_back(file.memberPath + " (" + kind + "): the game would take it from " + hit->entry + ", not from the mod");
                continue;
            }
            try {
                const std::unique_ptr<InputFile> found = check.open(*hit);
                if (!sameBytes(files, *found, file.filePath))
                    outcome.problems.push_back(file.memberPath + " (" + kind + "): the mod's copy differs from " + file.filePath);
            } catch (const FileError& failure) {
                outcome.problems.push_back(file.memberPath + " (" + kind + "): " + failure.reason());
            }
            ++outcome.checkedFiles;
        }
    }
    if (!request.loose) {
        for (const auto& [kind, placement] : placed) {
            const std::string archive = localPath(install, placement.entry + ".sga", style);
            try {
                const ArchiveCheck verified = checkArchive(files, archive, request.jobs, abort);
                for (const ArchiveFault& fault : verified.faults)
                    outcome.problems.push_back(archive + (fault.member.empty() ? "" : ": member " + fault.member) + ": " + fault.what);
            } catch (const FileError& failure) {
                outcome.problems.push_back(describeFailure(failure));
            }
            ++outcome.checkedArchives;
        }
    }
    log("checked: " + count(outcome.checkedFiles, "file", "files") + " found through " + outcome.modulePath.substr(install.size()) +
        " in the mod's copies" + (outcome.checkedArchives > 0 ? ", " + count(outcome.checkedArchives, "archive", "archives") + " verified" : "") +
        (outcome.problems.empty() ? "" : "; " + count(outcome.problems.size(), "problem", "problems")));
    return outcome;
}

}  // namespace tamblet
