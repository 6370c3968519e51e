/*
 * Writes the texts that go with a built mod: the README, the sections of a pack and the manifest.
 * writeModNotes leads: soundsByKind counts what the mod gives each data source, packageReadme puts
 * the counts into words, and packSections copies the mod's sections out of the module. Throughout,
 * an empty into means a mod of its own, and any other value names the mod the pack is added to.
 */
#include "jobs/mods/mod_notes.h"

#include <algorithm>
#include <span>

#include "jobs/archives/archive_contents.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/installed_mods.h"
#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/mod_plan.h"
#include "jobs/mods/mod_sections.h"
#include "jobs/mods/start_line.h"
#include "platform/path_text.h"
#include "platform/report_text.h"

namespace tamblet {
namespace {

// Writes text to path unless it holds it already (a build that changed nothing leaves its notes as they are).
void writeNote(FileSystem& files, const std::string& path, const std::string& text) {
    // A view of text's own memory, not a copy: text must outlive the comparison and the write.
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    // The kind is asked first so that a missing file is not opened; it goes straight to the write.
    if (files.whatStandsAt(path).kind == StandingEntry::File && holdsBytes(*files.openForReading(path), bytes)) return;
    files.writeFile(path, bytes);
}

}  // namespace

std::string packageReadme(const std::string& name, const std::string& into, const SoundsByKind& sounds) {
    // A pack has no module to start by, so the game is started with the mod it was added to: into
    // "Abc" gives "-dev -mod Abc", whatever the pack's name.
    const std::string start = "-dev -mod " + (into.empty() ? name : into);
    std::vector<std::string> lines = {name + " - sounds for Company of Heroes, made with Tamblet " TAMBLET_VERSION, ""};
    lines.push_back(into.empty() ? "A mod of its own: the game plays it when started with the mod " + name + "."
                                 : "A sound pack for the mod " + into + ": the game plays it when started with " + into + ".");
    lines.insert(lines.end(), {"", "What it replaces"});
    for (const KindSounds& each : sounds) {
        // Only languages get a remark on whose speech they play; other kinds get the bare count,
        // even when it is 0.
        if (!isLanguageKind(each.kind)) {
            lines.push_back("  " + each.kind + ": " + countText(each.count, "sound", "sounds"));
        } else if (each.count == 0) {
            lines.push_back("  " + each.kind + ": none: players of this language keep its own speech");
        } else {
            // For kind "italian", a speechOf of "english" gives "the english speech, which this
            // language plays"; "italian" or an empty speechOf counts as the language's own.
            const bool own = each.speechOf.empty() || each.speechOf == each.kind;
            lines.push_back("  " + each.kind + ": " + countText(each.count, "sound", "sounds") +
                            (own ? " (the speech of this language)" : " (the " + each.speechOf + " speech, which this language plays)"));
        }
    }
    lines.insert(lines.end(), {"", "Install it", "  With Tamblet: tamblet-cli install-mod PACKAGE.zip" + std::string(into.empty() ? "" : " --into " + into) +
                                                     " (or \"Install...\" on the window's Mod tab)."});
    if (into.empty()) {
        lines.push_back("  By hand: unpack the zip into the game's folder (the one that holds " + std::string(kGameProgram) + "), so that " +
                        name + ".module stands beside " + kGameProgram + ".");
    } else {
        lines.push_back("  By hand: unpack the zip into the game's folder (the one that holds " + std::string(kGameProgram) + "), then copy the");
        lines.push_back("  sections of " + name + "\\" + kPackSectionsName + " into " + into + ".module, each before the first section of its kind");
        lines.push_back("  (\"[data:common:01]\" before the first \"[data:common...]\"), numbering that kind's sections after it one higher.");
    }
    lines.insert(lines.end(), {"", "Start the game with it",
                               "  Steam: the game's Properties, Launch options: " + start,
                               "  Otherwise: " + std::string(kGameProgram) + " " + start, "", "Remove it",
                               "  With Tamblet: tamblet-cli remove-mod " + name + " (or \"Remove\" on the Mod tab)."});
    lines.push_back(into.empty() ? "  By hand: delete " + name + ".module and the folder " + name + " from the game's folder."
                                 : "  By hand: take its sections out of " + into + ".module, then delete the folder " + name + ".");
    lines.insert(lines.end(), {"", "Every file of the mod and its SHA-256 are listed in " + name + "\\" + kManifestName +
                                       " (\"sha256sum -c\" in the game's folder checks them)."});
    std::string text;
    // The empty strings among the lines become blank lines, and the last line gets its CR LF too.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string packSections(const module::ModuleFile& module, const std::string& name, const std::string& into) {
    std::string text = ";; Made with Tamblet: the data sections of " + name + " for the module of " + into + "\r\n";
    // Sections keep the names and numbers they have in module. The README tells a player who
    // copies them by hand to renumber the target's later sections.
    for (const module::DataSource& source : modSources(module, name)) {
        text += "[" + source.section + "]\r\n";
        for (const auto& [key, value] : module.keys(source.section)) text += key + " = " + value + "\r\n";
    }
    return text;
}

SoundsByKind soundsByKind(FileSystem& files, const std::string& installFolder, const module::ModuleFile& module, const std::string& name) {
    SoundsByKind counts;
    for (const module::DataSource& source : modSources(module, name)) {
        std::size_t sounds = 0;
        std::string speechOf;
        for (const module::DataEntry& entry : source.entries) {
            // An entry that holds no sounds adds 0, but its section still gets a place in the
            // counts.
            sounds += entrySounds(files, installFolder, entry).size();
            // NAME\Archives\NAME_english or NAME\Data_english: the part of the mod it reads.
            const std::string lower = asciiLowerCase(entry.path);
            // The "_" must stand in the last part of the path: "abc\archives\abc_english" gives
            // "english", while in "my_mod\data" it belongs to the folder and is ignored. A path
            // without "\" gives nothing, as find_last_of then returns npos and no position is
            // greater. Where several entries of a section have a suffix, the last one stands.
            const std::size_t cut = lower.rfind('_');
            if (cut != std::string::npos && cut > lower.find_last_of('\\')) speechOf = lower.substr(cut + 1);
        }
        const auto same = std::find_if(counts.begin(), counts.end(), [&](const KindSounds& count) { return count.kind == source.kind; });
        // Sections of one kind are added up: 120 sounds in one and 30 in another make a single
        // line of 150. The speechOf of the first section stays.
        if (same != counts.end()) same->count += sounds;
        else counts.push_back({source.kind, sounds, speechOf});
    }
    // The languages it gives no speech, where it gives some: a player of one reads that the edit does not reach them.
    const bool speech = std::any_of(counts.begin(), counts.end(), [](const KindSounds& count) { return isLanguageKind(count.kind) && count.count > 0; });
    // A mod without speech gets no language lines. Otherwise each language not counted yet is
    // added with 0, which packageReadme words as "none". The search runs over counts as it grows,
    // so a language with two sections in the module is added once.
    if (speech)
        for (const module::DataSource& source : module.dataSources())
            if (isLanguageKind(source.kind) &&
                std::none_of(counts.begin(), counts.end(), [&](const KindSounds& count) { return count.kind == source.kind; }))
                counts.push_back({source.kind, 0, ""});
    return counts;
}

void writeModNotes(FileSystem& files, const std::string& installFolder, const std::string& name, const std::string& into,
                   const module::ModuleFile& module) {
    const PathStyle style = files.style();
    // A folder already there is used in its spelling on disk, so a name in other case does not
    // lead to a second folder on a system that tells case apart. Only when none is found is the
    // path made from name.
    const std::string folder = withFinalSeparator(pathIgnoringCase(files, installFolder, name).value_or(withFinalSeparator(installFolder, style) + name), style);
    // The counts are read from the mod's archives and folders, so these must be in place before
    // the notes are written.
    writeNote(files, folder + kPackageReadmeName, packageReadme(name, into, soundsByKind(files, installFolder, module, name)));
    if (!into.empty()) writeNote(files, folder + kPackSectionsName, packSections(module, name, into));
    // modFiles reads the digests from disk, README and pack sections included. Changing a listed
    // file after this leaves the manifest out of step with it.
    writeNote(files, folder + kManifestName, manifestText(modFiles(files, installFolder, name)));
}

}  // namespace tamblet
