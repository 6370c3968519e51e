/*
 * Builds the list of installed mods from the modules and the data they name on disk. installedMods
 * sets aside the entries of the game's own module, then walks each other module in its order,
 * taking the sounds of an entry from entrySounds and adding them to the entry's owner. Counts and
 * conflicts are completed once all entries of a module are read, and soundsText words one finished
 * source. Owners are compared without case, and the first spelling met is the one shown.
 */
#include "jobs/mods/installed_mods.h"

#include <algorithm>
#include <set>

#include "formats/module_file.h"
#include "formats/sound_file_name.h"
#include "jobs/archives/archive_file_system.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/mod_names.h"
#include "jobs/mods/mod_plan.h"
#include "platform/report_text.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// The mod or pack a module's data path belongs to: its top folder.
std::string ownerOf(const std::string& path) { return path.substr(0, path.find_first_of("\\/")); }

bool isTier(const std::string& kind) { return kind == "sound_low" || kind == "sound_high"; }

// The distinct sounds of each kind of source, gathered as the entries are read.
struct SourceSounds {
    // Sets, so that a path met again counts once: a sound in both sound_low and sound_high adds 1
    // to tiers, and one in english and italian adds 1 to speech.
    std::set<std::string> common, tiers, speech;
};

}  // namespace

std::string soundsText(const InstalledModSource& source) {
    std::vector<std::string> parts;
    if (source.common > 0) parts.push_back("common " + std::to_string(source.common));
    if (source.tiers > 0) parts.push_back("tiers " + std::to_string(source.tiers));
    // "english, italian and 7 more"
    const auto some = [](const std::vector<std::string>& names) {
        std::string text;
        // Two names at most are spelled out: nine languages give the first two "and 7 more".
        for (std::size_t i = 0; i < names.size() && i < 2; ++i) text += (i == 0 ? "" : ", ") + names[i];
        if (names.size() > 2) text += " and " + std::to_string(names.size() - 2) + " more";
        return text;
    };
    if (source.speech > 0) {
        std::string languages = some(source.languages);
        if (!source.keepOwn.empty()) languages += "; " + some(source.keepOwn) + (source.keepOwn.size() == 1 ? " keeps its own" : " keep their own");
        parts.push_back("speech " + std::to_string(source.speech) + (languages.empty() ? "" : " (" + languages + ")"));
    }
    for (const auto& [kind, count] : source.others) parts.push_back(kind + " " + std::to_string(count));
    return parts.empty() ? "no sounds" : joined(parts);
}

std::vector<std::string> entrySounds(FileSystem& files, const std::string& installFolder, const module::DataEntry& entry) {
    const std::string path = installedPath(installFolder, entry.path, files.style());
    std::vector<std::string> sounds;
    // As data paths: below the archive's root or the folder, "\" between folders, case ignored.
    const auto add = [&](std::string member) {
        if (!hasExtension(member, ".smf", PathStyle::Windows)) return;
        // Archives and loose folders must yield the same key for one sound, or conflicts between
        // them would be missed: "Sound/A.smf" and "sound\a.smf" both end as "sound\a.smf".
        std::replace(member.begin(), member.end(), '/', '\\');
        sounds.push_back(asciiLowerCase(member));
    };
    if (entry.archive) {
        // Tested before opening, so that an archive that is not there gives an empty list and not
        // a failure.
        if (files.whatStandsAt(path + ".sga").kind != StandingEntry::File) return sounds;
        const std::unique_ptr<ArchiveFileSystem> archive = openArchives(files, {path + ".sga"});
        // Member paths start with the root of the opened tree; cutting off its length leaves the
        // path inside the archive.
        for (const auto& [member, located] : archive->members()) add(member.substr(archive->rootFolder().size()));
    } else if (files.folderExists(path)) {
        for (const ArchiveSource& file : filesBelow(files, path)) add(file.memberPath);
    }
    return sounds;
}

std::vector<InstalledMod> installedMods(FileSystem& files, const std::string& installFolder) {
    std::string whyNot;
    const std::optional<ModuleOnDisk> game = gameModule(files, installFolder, whyNot);
    if (!game) throw ModRefused("the game's module was not found in " + installFolder + ": " + whyNot);
    // What the game itself names is the game's data, not a mod's.
    std::set<std::string> gameEntries;
    for (const module::DataSource& source : game->module.dataSources())
        for (const module::DataEntry& entry : source.entries) gameEntries.insert(asciiLowerCase(entry.path));

    std::vector<InstalledMod> mods;
    for (const ModuleOnDisk& module : modulesIn(files, installFolder)) {
        if (isGameModule(module.module)) continue;
        InstalledMod mod;
        mod.name = module.name();
        mod.module = module.path;
        mod.madeByTamblet = madeByTamblet(module.module);
        // Per kind, the owner the game finds each sound in first, and the others that have it too.
        std::map<std::string, std::map<std::string, SoundConflict>> found;
        std::map<std::string, SourceSounds> distinct;  // by owner, lower case
        for (const module::DataSource& source : module.module.dataSources()) {
            for (const module::DataEntry& entry : source.entries) {
                if (gameEntries.contains(asciiLowerCase(entry.path))) continue;
                const std::string owner = ownerOf(entry.path);
                // Searched in a vector and not keyed in a map, because the sources must stay in
                // the order the module first names them.
                auto standing = std::find_if(mod.sources.begin(), mod.sources.end(), [&](const InstalledModSource& s) { return asciiLowerCase(s.owner) == asciiLowerCase(owner); });
                if (standing == mod.sources.end()) {
                    InstalledModSource added;
                    added.owner = owner;
                    // Inserting may move the whole vector, so standing is taken anew from the
                    // result.
                    standing = mod.sources.insert(mod.sources.end(), std::move(added));
                }
                const std::string local = installedPath(installFolder, entry.path, files.style());
                // entrySounds stays silent about missing data, so the absence is noted here.
                if (entry.archive ? files.whatStandsAt(local + ".sga").kind != StandingEntry::File : !files.folderExists(local))
                    mod.problems.push_back(entry.path + (entry.archive ? ".sga" : "\\") + ": the module names it, and it is not there");
                // Declared outside the try: after a failed read the list is empty, and the source
                // still appears, with its problem beside it.
                std::vector<std::string> sounds;
                try {
                    sounds = entrySounds(files, installFolder, entry);
                } catch (const std::exception& failure) {
                    mod.problems.push_back(entry.path + ": " + describeFailure(failure));
                }
                // A plain sum per kind, unlike the sets below: a sound held by two archives of one
                // owner in the same kind counts twice here. A kind without sounds is entered with
                // 0.
                standing->sounds[source.kind] += sounds.size();
                SourceSounds& kinds = distinct[asciiLowerCase(owner)];
                // A language entry without sounds does not count as reached, so that language can
                // still end up in keepOwn.
                const bool language = !sounds.empty() && isLanguageKind(source.kind);
                if (source.kind == "common") kinds.common.insert(sounds.begin(), sounds.end());
                else if (isTier(source.kind)) kinds.tiers.insert(sounds.begin(), sounds.end());
                else if (language) kinds.speech.insert(sounds.begin(), sounds.end());
                else if (!sounds.empty()) {
                    const auto other = std::find_if(standing->others.begin(), standing->others.end(), [&](const auto& o) { return o.first == source.kind; });
                    if (other == standing->others.end()) standing->others.emplace_back(source.kind, sounds.size());
                    else other->second += sounds.size();
                }
                if (language && std::find(standing->languages.begin(), standing->languages.end(), source.kind) == standing->languages.end())
                    standing->languages.push_back(source.kind);
                for (const std::string& sound : sounds) {
                    SoundConflict& seen = found[source.kind][sound];
                    // Entries come in search order, so the first owner to bring a sound is the one
                    // that plays. With entries of A, B and A again, plays is "A" and hidden holds
                    // just "B".
                    if (seen.plays.empty()) seen = {source.kind, sound, owner, {}};
                    else if (asciiLowerCase(seen.plays) != asciiLowerCase(owner) &&
                             std::none_of(seen.hidden.begin(), seen.hidden.end(), [&](const std::string& o) { return asciiLowerCase(o) == asciiLowerCase(owner); }))
                        seen.hidden.push_back(owner);
                }
            }
        }
        // Needs the finished sets and languages, hence a second pass after all entries.
        for (InstalledModSource& source : mod.sources) {
            const SourceSounds& kinds = distinct[asciiLowerCase(source.owner)];
            source.common = kinds.common.size();
            source.tiers = kinds.tiers.size();
            source.speech = kinds.speech.size();
            // A source without speech replaces none, so it gets no list of languages that keep
            // their own.
            if (source.speech == 0) continue;
            // Goes through all the module's sources, the game's own entries included. With
            // english, italian and german in the module and speech for the first two, keepOwn
            // becomes "german"; the last test keeps out a kind that has several sections.
            for (const module::DataSource& data : module.module.dataSources())
                if (isLanguageKind(data.kind) &&
                    std::find(source.languages.begin(), source.languages.end(), data.kind) == source.languages.end() &&
                    std::find(source.keepOwn.begin(), source.keepOwn.end(), data.kind) == source.keepOwn.end())
                    source.keepOwn.push_back(data.kind);
        }
        // found is a sorted map, so conflicts come by kind and then by path, not in the module's
        // order. Sounds with a single owner are dropped here.
        for (const auto& [kind, sounds] : found)
            for (const auto& [path, seen] : sounds)
                if (!seen.hidden.empty()) mod.conflicts.push_back(seen);
        mods.push_back(std::move(mod));
    }
    return mods;
}

}  // namespace tamblet
