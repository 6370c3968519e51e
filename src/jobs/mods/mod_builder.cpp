#include "jobs/mods/mod_builder.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_set>

#include "jobs/files/make_folders.h"
#include "formats/module_file.h"
#include "jobs/archives/archive_check.h"
#include "jobs/archives/archive_contents.h"
#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/mod_notes.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/files/backups.h"
#include "jobs/mods/build_changes.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/install_language.h"
#include "jobs/mods/mod_plan.h"
#include "jobs/mods/mod_sections.h"
#include "jobs/mods/mod_source.h"
#include "jobs/mods/module_record.h"
#include "platform/report_text.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// "a.wav; and 3 more": what a refusal names of a list.
std::string firstOf(const std::vector<std::string>& paths) {
    return paths.front() + (paths.size() > 1 ? "; and " + std::to_string(paths.size() - 1) + " more" : "");
}

// What an earlier version left of the mod in another mod's module: its
// archives among that mod's own in their sections.
std::size_t dropModEntries(module::ModuleFile& file, const std::string& name) {
    std::size_t dropped = 0;
    for (const module::DataSource& source : file.dataSources()) {
        std::vector<std::string> kept;
        std::size_t here = 0;
        for (const module::DataEntry& entry : source.entries) {
            if (isModEntry(entry.path, name)) ++here;
            else if (entry.archive) kept.push_back(entry.path);
        }
        if (here == 0) continue;
        dropped += here;
        const std::optional<std::string> folder = file.value(source.section, "folder");
        if (folder && isModEntry(*folder, name)) file.removeKeys(source.section, [](const std::string& key) { return asciiLowerCase(key) == "folder"; });
        file.setNumberedValues(source.section, "archive.", kept);
    }
    return dropped;
}

// The local path of a module path below the install folder.
std::string localPath(const std::string& installFolder, const std::string& modulePath, PathStyle style) {
    std::string relative = modulePath;
    std::replace(relative.begin(), relative.end(), '\\', folderSeparator(style));
    return withFinalSeparator(installFolder, style) + relative;
}

// The module path of a part: its archive (without ".sga") or its loose folder.
std::string entryOf(const ModRequest& request, const ModPart& part) {
    if (request.loose) return request.name + "\\Data" + (part.name == "common" ? "" : "_" + part.name);
    return request.name + "\\Archives\\" + request.name + "_" + part.name;
}

// The module the mod starts from: the other mod's (--into), the one given, or the game's.
ModuleOnDisk baseModule(FileSystem& files, const ModRequest& request, const std::string& install) {
    try {
        if (!request.into.empty()) {
            const std::optional<std::string> path = pathIgnoringCase(files, install, request.into + ".module");
            if (!path) throw ModRefused("--into " + request.into + ": no " + request.into + ".module in " + install);
            ModuleOnDisk base = readModule(files, *path);
            if (isGameModule(base.module))
                throw ModRefused("--into " + request.into + ": " + *path +
                                 " is the game's own module; a sound pack is a mod of its own (leave out --into) or goes into a gameplay mod");
            return base;
        }
        if (!request.baseModule.empty()) return readModule(files, request.baseModule);
        std::string whyNot;
        std::optional<ModuleOnDisk> found = gameModule(files, install, whyNot);
        if (!found) throw ModRefused(whyNot + " (name one with --module)");
        return std::move(*found);
    } catch (const FileError& failure) {
        throw ModRefused(describeFailure(failure));
    }
}

// One part of the mod as the plan has it: an archive or a loose folder, its
// files, and whether what stands there holds them already (decided once).
struct PlannedPart {
    std::string path;  // local
    std::vector<ArchiveSource> files;
    std::vector<std::string> kinds;  // the data sources it serves
    bool unchanged = false;
};
using PlannedParts = std::vector<PlannedPart>;

// The files of the mod's own folders on disk that the plan does not name: archives MOD_*.sga and loose Data folders' files.
std::vector<std::string> staleFiles(FileSystem& files, const std::string& install, const ModRequest& request, const PlannedParts& planned) {
    const PathStyle style = files.style();
    std::vector<std::string> stale;
    const std::optional<std::string> modFolder = pathIgnoringCase(files, install, request.name);
    if (!modFolder) return stale;
    const auto named = [&](const std::string& local) {
        return std::any_of(planned.begin(), planned.end(), [&](const PlannedPart& part) { return asciiLowerCase(part.path) == asciiLowerCase(local); });
    };
    const std::string folder = withFinalSeparator(*modFolder, style);
    if (const std::optional<std::string> archives = pathIgnoringCase(files, folder, "Archives")) {
        const std::string prefix = asciiLowerCase(request.name + "_");
        for (const DirEntry& entry : files.enumerate(withFinalSeparator(*archives, style) + "*", kReadOnly | kArchive | kHidden)) {
            const std::string path = withFinalSeparator(*archives, style) + entry.name;
            if ((entry.attributes & kDirectory) == 0 && asciiLowerCase(entry.name).starts_with(prefix) &&
                hasExtension(entry.name, ".sga", PathStyle::Windows) && !named(path))
                stale.push_back(path);
        }
    }
    for (const DirEntry& entry : files.enumerate(folder + "*", kDirectory | kReadOnly)) {
        if ((entry.attributes & kDirectory) == 0 || !(asciiLowerCase(entry.name) == "data" || asciiLowerCase(entry.name).starts_with("data_"))) continue;
        const std::string dataFolder = folder + entry.name;
        const auto part = std::find_if(planned.begin(), planned.end(), [&](const PlannedPart& p) { return asciiLowerCase(p.path) == asciiLowerCase(dataFolder); });
        // The part's data paths, looked up once per file on disk (a loose mod holds thousands).
        std::unordered_set<std::string> wanted;
        if (part != planned.end())
            for (const ArchiveSource& file : part->files) wanted.insert(asciiLowerCase(file.memberPath));
        for (const ArchiveSource& file : filesBelow(files, dataFolder))
            if (!wanted.contains(asciiLowerCase(file.memberPath))) stale.push_back(file.filePath);
    }
    return stale;
}

// True where every file of a loose part stands below folder with its bytes.
bool folderHolds(FileSystem& files, const std::string& folder, const std::vector<ArchiveSource>& list) {
    return std::all_of(list.begin(), list.end(), [&](const ArchiveSource& file) {
        const std::string path = localPath(folder, file.memberPath, files.style());
        if (files.whatStandsAt(path).kind != StandingEntry::File) return false;
        const std::unique_ptr<InputFile> standing = files.openForReading(path);
        return holdsSource(files, *standing, file);
    });
}

// The check of the files: the module about to be written, parsed from its
// text, every file found where the game would take it, in the mod's copy,
// byte for byte. Its archives are open only while it runs: a build taken
// back must be able to remove them (Windows keeps open files).
void checkThroughModule(FileSystem& files, const std::string& install, const ModRequest& request, const ModPlan& plan,
                        const module::ModuleFile& module, ModOutcome& outcome, const AbortFlag& abort) {
    const GameData check(files, install, module);
    for (const ModPart& part : plan.parts) {
        const std::string entry = entryOf(request, part);
        for (const std::string& kind : part.kinds) {
            for (const ArchiveSource& file : part.files) {
                if (abort.isSet()) throw PackingStopped();
                const std::optional<DataHit> hit = check.find(kind, file.memberPath);
                if (!hit) {
                    outcome.problems.push_back(file.memberPath + " (" + kind + "): not found through " + outcome.modulePath);
                    continue;
                }
                if (!module::sameName(hit->entry, entry)) {
                    outcome.problems.push_back(file.memberPath + " (" + kind + "): the game would take it from " + hit->entry + ", not from the mod");
                    continue;
                }
                try {
                    const std::unique_ptr<InputFile> found = check.open(*hit);
                    if (!holdsSource(files, *found, file))
                        outcome.problems.push_back(file.memberPath + " (" + kind + "): the mod's copy differs from " + file.filePath);
                } catch (const FileError& failure) {
                    outcome.problems.push_back(file.memberPath + " (" + kind + "): " + failure.reason());
                }
                ++outcome.checkedFiles;
            }
        }
    }
}

// Writes the mod's folders and each part (a loose folder's files, or an
// archive), each change noted so that the build can be taken back.
void writeParts(FileSystem& files, const ModRequest& request, const std::string& install, const PlannedParts& planned,
                BackupRun& backups, BuildChanges& changes, const std::function<void(const std::string&, bool, const std::string&)>& noteWritten,
                const AbortFlag& abort) {
    const PathStyle style = files.style();
    for (const std::string& folder : {request.name, request.name + "\\Archives", request.name + "\\Data"}) {
        const std::string local = localPath(install, folder, style);
        if (files.folderExists(local)) continue;
        for (const std::string& made : makeFoldersFor(files, withFinalSeparator(local, style))) changes.madeFolder(made);
    }
    for (const PlannedPart& part : planned) {
        const std::string& target = part.path;
        const std::vector<ArchiveSource>& list = part.files;
        const std::string forWhom = " for " + joined(part.kinds);
        if (part.unchanged) {
            noteWritten(target, false, ": " + countText(list.size(), "file", "files") + forWhom);
            continue;
        }
        if (request.loose) {
            std::size_t changed = 0;
            if (!files.folderExists(target)) changes.madeFolder(target);
            for (const ArchiveSource& file : list) {
                if (abort.isSet()) throw PackingStopped();
                const std::string path = localPath(target, file.memberPath, style);
                makeFoldersFor(files, path);
                // Read once: compared with what stands there, and written where it differs.
                ByteBuffer buffer;
                const std::span<const std::uint8_t> bytes = sourceBytes(files, file, buffer);
                if (changes.write(path, bytes)) ++changed;
            }
            noteWritten(target, changed > 0,
                        ": " + countText(list.size(), "file", "files") + forWhom + (changed > 0 ? ", " + std::to_string(changed) + " changed" : ""));
            continue;
        }
        ArchivePacking how;
        how.jobs = request.jobs;
        how.backups = &backups;
        const PackedArchive packed = writeArchive(files, target, list, how, abort);
        changes.wrote(target, packed.keptAt);
        noteWritten(target, true, ": " + countText(packed.members, "file", "files") + forWhom + " (" + std::to_string(packed.compressed) + " compressed)");
    }
}

}  // namespace

namespace {

// What a build will do, decided before anything is written: the module it
// writes, each part and whether it changes, what it no longer names. A dry
// run tells it; a build carries it out.
struct BuildPlan {
    std::string install;  // with its final separator
    ModuleOnDisk base;    // the module the mod starts from
    module::ModuleFile result;
    std::string text;  // result's
    ModPlan plan;
    PlannedParts parts;
    std::vector<std::string> stale;  // files of an earlier build this one no longer names
    bool moduleUnchanged = false;
    ModOutcome outcome;  // what is known before the writes
};

BuildPlan planBuild(FileSystem& files, const ModRequest& request, const std::function<void(const std::string&)>& log, const AbortFlag& abort) {
    const PathStyle style = files.style();
    if (const std::string why = modNameProblem(request.name); !why.empty()) throw ModRefused("mod name " + request.name + ": " + why);
    if (!request.into.empty()) {
        if (const std::string why = modNameProblem(request.into); !why.empty()) throw ModRefused("--into " + request.into + ": " + why);
        if (module::sameName(request.into, request.name)) throw ModRefused("--into names the mod itself: " + request.into);
    }
    const std::string install = withFinalSeparator(request.installFolder, style);

    // The module the mod starts from, without anything of the mod's own (from an earlier run into it).
    const ModuleOnDisk base = baseModule(files, request, install);
    module::ModuleFile result = base.module;
    removeModSections(result, request.name);
    dropModEntries(result, request.name);
    if (result.dataSources().empty()) throw ModRefused(base.path + " names no data sources ([data:...] sections)");
    if (const std::string clash = nameClash(files, install, request.name, result); !clash.empty())
        throw ModRefused("mod name " + request.name + ": " + clash);

    // What SOURCE holds: containers and descriptors only, each one the game can use.
    const ModSource source = readModSource(files, request.source);
    for (const auto& [folder, reason] : source.unlisted) log("cannot list " + folder + ": " + reason);
    if (!source.unpacked.empty())
        throw ModRefused("SOURCE holds sounds that are not packed (" + firstOf(source.unpacked) +
                         "): the game reads containers; pack them first: tamblet-cli pack-folder " + request.source +
                         " PACKED --changed-from-game, then make-mod " + request.name + " PACKED");
    if (!source.broken.empty()) throw ModRefused("SOURCE holds files the game cannot use: " + firstOf(source.broken));
    for (const std::string& other : source.others) log("left out: " + other + ": neither a sound container (.smf) nor a descriptor (.bsc)");
    if (source.files.empty()) throw ModRefused("nothing to pack: no sound containers or descriptors below " + request.source);

    // The speech's language: the one asked for, else the install's.
    const GameData game(files, install, result);
    for (const std::string& problem : game.problems()) log("left out: " + problem);
    std::vector<std::string> languages;
    for (const std::string& kind : game.kinds())
        if (isLanguageKind(kind)) languages.push_back(kind);
    std::string language = asciiLowerCase(request.language);
    if (language.empty()) {
        const InstallLanguage found = installLanguage(files, install);
        if (!found.note.empty()) log(found.note);
        language = found.language;
    }
    if (!languages.empty() && std::find(languages.begin(), languages.end(), language) == languages.end()) {
        throw ModRefused("the module has no speech of " + language + " (its languages: " + joined(languages) + "; choose one with --language)");
    }
    const ModPlan plan = planMod(files, game, source, language, log, abort);
    if (plan.withoutOriginal > 0)
        log(std::to_string(plan.withoutOriginal) + (plan.withoutOriginal == 1 ? " file has" : " files have") + " no original in the game; " +
            (plan.withoutOriginal == 1 ? "it goes" : "they go") + " to the common data source");
    if (!plan.givenTwice.empty()) throw ModRefused("SOURCE gives one file of the game twice: " + firstOf(plan.givenTwice));
    // Which players hear the speech edits, and which keep their own.
    std::vector<std::string> reached, keepOwn;
    for (const ModPart& part : plan.parts)
        for (const std::string& kind : part.kinds)
            if (isLanguageKind(kind)) reached.push_back(kind);
    for (const std::string& kind : languages)
        if (std::find(reached.begin(), reached.end(), kind) == reached.end()) keepOwn.push_back(kind);
    if (!reached.empty())
        log("speech: " + joined(reached) + (reached.size() == 1 ? " plays" : " play") + " the mod's " + language + " speech" +
            (keepOwn.empty() ? "" : "; " + joined(keepOwn) + (keepOwn.size() == 1 ? " keeps its" : " keep their") + " own"));
    if (plan.parts.empty()) throw ModRefused("nothing to pack: every file of " + request.source + " was left out");

    // The module: a section of the mod's own ahead of each kind's, the rest as it was.
    std::vector<ModSection> sections;
    PlannedParts planned;
    for (const ModPart& part : plan.parts) {
        const std::string entry = entryOf(request, part);
        for (const std::string& kind : part.kinds) sections.push_back({kind, {!request.loose, entry}});
        planned.push_back({localPath(install, entry + (request.loose ? "" : ".sga"), style), part.files, part.kinds, false});
    }
    putModSectionsFirst(result, sections);
    if (request.into.empty()) {
        result.setFirstLine(madeByTamblet(request.name));
        result.setValue("global", "UIName", request.name);
        result.setValue("global", "Description", request.name + ": " + countText(source.containers(), "sound", "sounds") + ", made with Tamblet");
        result.setValue("global", "ModFolder", request.name + "\\Data");
    }

    ModOutcome outcome;
    outcome.unlistedFolders = source.unlisted.size();
    outcome.sounds = source.containers();
    outcome.descriptors = source.descriptors();
    outcome.language = language;
    outcome.startName = request.into.empty() ? request.name : request.into;
    outcome.modulePath = request.into.empty() ? install + request.name + ".module" : base.path;
    if (const std::optional<std::string> existing = pathIgnoringCase(files, install, outcome.modulePath.substr(install.size())))
        outcome.modulePath = *existing;
    const std::string text = result.text();
    const auto moduleHolds = [&] {
        if (files.whatStandsAt(outcome.modulePath).kind != StandingEntry::File) return false;
        ByteBuffer bytes;
        files.readFile(outcome.modulePath, bytes);
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == text;
    };
    const std::vector<std::string> stale = staleFiles(files, install, request, planned);
    // Each part's and the module's state, read once: what the dry run tells is what the build does.
    for (PlannedPart& part : planned)
        part.unchanged = request.loose ? folderHolds(files, part.path, part.files) : archiveHoldsExactly(files, part.path, part.files, abort);
    const bool moduleUnchanged = moduleHolds();
    return {install, base, std::move(result), text, plan, std::move(planned), stale, moduleUnchanged, std::move(outcome)};
}

// A dry run: the plan told as the build would carry it out, nothing written.
ModOutcome tellPlan(const BuildPlan& build, const std::function<void(const std::string&)>& log) {
    ModOutcome outcome = build.outcome;
    const std::size_t root = build.install.size();
    for (const PlannedPart& part : build.parts) {
        (part.unchanged ? outcome.unchanged : outcome.written).push_back(part.path);
        log((part.unchanged ? "unchanged " : "would write ") + part.path.substr(root) + ": " + countText(part.files.size(), "file", "files") +
            " for " + joined(part.kinds));
    }
    for (const std::string& path : build.stale) log("would remove " + path.substr(root));
    (build.moduleUnchanged ? outcome.unchanged : outcome.written).push_back(outcome.modulePath);
    log((build.moduleUnchanged ? "unchanged " : "would write ") + outcome.modulePath.substr(root));
    return outcome;
}

}  // namespace

ModOutcome buildMod(FileSystem& files, const ModRequest& request, const std::function<void(const std::string&)>& log,
                    const AbortFlag& abort) {
    BuildPlan build = planBuild(files, request, log, abort);
    if (request.dryRun) return tellPlan(build, log);
    const PathStyle style = files.style();
    const std::string& install = build.install;
    const std::string& text = build.text;
    ModOutcome& outcome = build.outcome;

    // Written: the data first, checked, then the module, so that the game never
    // reads a module naming data that is missing; a build that fails or is
    // aborted on the way is taken back whole.
    BackupRun backups(files, install, backupStamp(std::chrono::system_clock::now()));
    BuildChanges changes(files, backups);
    const auto noteWritten = [&](const std::string& path, bool changed, const std::string& what) {
        (changed ? outcome.written : outcome.unchanged).push_back(path);
        log((changed ? "wrote " : "unchanged ") + path.substr(install.size()) + what);
    };
    std::string intoKeptAt;  // where the other mod's module was kept while the build could fail
    try {
        writeParts(files, request, install, build.parts, backups, changes, noteWritten, abort);

        // The check of what the module will name, then every archive written verified.
        checkThroughModule(files, install, request, build.plan, module::ModuleFile::parse(text), outcome, abort);
        if (!request.loose) {
            for (const PlannedPart& part : build.parts) {
                const std::string& archive = part.path;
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
        log("checked: " + countText(outcome.checkedFiles, "file", "files") + " found through " + outcome.modulePath.substr(install.size()) +
            " in the mod's copies" + (outcome.checkedArchives > 0 ? ", " + countText(outcome.checkedArchives, "archive", "archives") + " verified" : "") +
            (outcome.problems.empty() ? "" : "; " + countText(outcome.problems.size(), "problem", "problems")));
        if (outcome.problems.empty()) {
            if (!request.into.empty()) {
                // What the other mod's module was, in the mod's folder, for remove-mod to put back byte for byte.
                const std::string record = localPath(install, request.name + "\\" + moduleRecordName(std::string(fileNamePart(build.base.path, style))), style);
                changes.write(record, textBefore(files, record, build.base, request.name));
            }
            const std::optional<std::string> keptAt = changes.write(outcome.modulePath, text);
            // The other mod's module as it was is in the record: no copy of it stays in the game's folder.
            if (keptAt && !request.into.empty()) intoKeptAt = *keptAt;
            noteWritten(outcome.modulePath, keptAt.has_value(), "");
            // What the module no longer names goes once the module stands.
            for (const std::string& path : build.stale) {
                changes.movedAway(path, backups.moveAway(path));
                outcome.removed.push_back(path);
                log("removed " + path.substr(install.size()) + ": this build no longer names it");
            }
            // For its players and for remove-mod: what it replaces, how to install and remove it, every file with its digest.
            writeModNotes(files, install, request.name, request.into, build.result);
            const std::string folder = request.name + folderSeparator(style);
            log("wrote " + folder + kPackageReadmeName + " and the manifest of every file, " + folder + kManifestName);
        }
    } catch (...) {
        changes.undo();
        throw;
    }
    if (outcome.problems.empty() && !intoKeptAt.empty()) backups.putBack(intoKeptAt, outcome.modulePath);
    if (!outcome.problems.empty()) {
        // Nothing of a wrong build stays: what it replaced goes back.
        const std::vector<std::string> left = changes.undo();
        for (const std::string& file : left) outcome.problems.push_back("could not be put back: " + file);
        outcome.takenBack = true;
        outcome.written.clear();
        outcome.removed.clear();
        log(left.empty() ? "taken back: everything is as it was before this build"
                         : "taken back but for " + countText(left.size(), "file", "files") + " that could not be put back");
    }
    outcome.backupFolder = backups.count() > 0 ? backups.folder() : "";
    return outcome;
}

}  // namespace tamblet
