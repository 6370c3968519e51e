/*
 * Puts a mod's data sections into a module, finds them again and takes them out. Adding frees
 * number 01 of a kind by moving the existing sections up, then inserts the new section ahead of
 * them. Finding and removing keep no list of what was added: they know a mod's section by its
 * entries, through isModEntry, so the paths a mod is given and that test must stay in step.
 */
#include "jobs/mods/mod_sections.h"

#include <algorithm>

#include "platform/path_text.h"

namespace tamblet {
namespace {

// Replaces the number after the last colon, or appends one where the section has none:
// "data:common:01" with 2 gives "data:common:02", and so does "data:common".
std::string numbered(const module::DataSource& source, unsigned number) {
    const std::string stem = source.order ? source.section.substr(0, source.section.rfind(':')) : source.section;
    return stem + (number < 10 ? ":0" : ":") + std::to_string(number);
}

}  // namespace

void renameSections(module::ModuleFile& module, const std::vector<std::pair<std::string, std::string>>& renames) {
    // The index ties each temporary name to its pair, so both loops must walk the same unchanged
    // list.
    for (std::size_t i = 0; i < renames.size(); ++i) module.renameSection(renames[i].first, "tamblet-renumbered-" + std::to_string(i));
    for (std::size_t i = 0; i < renames.size(); ++i) module.renameSection("tamblet-renumbered-" + std::to_string(i), renames[i].second);
}

void putModSectionsFirst(module::ModuleFile& module, const std::vector<ModSection>& sections) {
    // Several sections of one kind are each put in front in turn, so the last one given ends up
    // first.
    for (const ModSection& added : sections) {
        std::vector<module::DataSource> ofKind;
        for (module::DataSource& source : module.dataSources())
            if (source.kind == added.kind) ofKind.push_back(std::move(source));
        // Each keeps its number where it already comes after the one before it;
        // renamed through names of their own, so that no two are ever alike.
        std::vector<std::pair<std::string, std::string>> renames;
        // Starts at 1 because that number is kept for the new section; the first existing one
        // therefore gets at least 2.
        unsigned previous = 1;
        for (const module::DataSource& source : ofKind) {
            // Sections 01, 02 and 05 become 02, 03 and 05: the first two are pushed up, and the
            // gap before 05 absorbs the shift.
            const unsigned number = std::max(previous + 1, source.order.value_or(0));
            if (!source.order || *source.order != number) renames.emplace_back(source.section, numbered(source, number));
            previous = number;
        }
        renameSections(module, renames);
        // The new section is placed by the name its successor bears after the renaming. The first
        // rename belongs to that successor only if their old names match; otherwise the successor
        // kept its name.
        const std::string first = ofKind.empty() ? "" : (renames.empty() || renames.front().first != ofKind.front().section
                                                             ? ofKind.front().section
                                                             : renames.front().second);
        const std::string name = "data:" + added.kind + ":01";
        const std::pair<std::string, std::string> line =
            added.entry.archive ? std::pair<std::string, std::string>{"archive.01", added.entry.path} : std::pair<std::string, std::string>{"folder", added.entry.path};
        module.insertSection(first, name, {line});
    }
}

// For the mod MyMod, "MyMod\Data" and "MyMod\Data_low" match but "MyMod\Database" does not, since
// the bare folder must match whole. Case is ignored; backslashes are required.
bool isModEntry(const std::string& path, const std::string& name) {
    const std::string lower = asciiLowerCase(path), mod = asciiLowerCase(name);
    return lower.starts_with(mod + "\\archives\\" + mod + "_") || lower == mod + "\\data" || lower.starts_with(mod + "\\data_");
}

std::size_t removeModSections(module::ModuleFile& module, const std::string& name) {
    std::size_t removed = 0;
    for (const module::DataSource& source : module.dataSources()) {
        // An empty section would pass the all_of test below and be removed although nothing marks
        // it as the mod's.
        if (source.entries.empty()) continue;
        // One foreign entry is enough to keep the whole section, the mod's entries in it included.
        if (!std::all_of(source.entries.begin(), source.entries.end(), [&](const module::DataEntry& entry) { return isModEntry(entry.path, name); }))
            continue;
        module.removeSection(source.section);
        ++removed;
    }
    return removed;
}

std::vector<module::DataSource> modSources(const module::ModuleFile& module, const std::string& name) {
    std::vector<module::DataSource> own;
    for (const module::DataSource& source : module.dataSources()) {
        const bool all = !source.entries.empty() && std::all_of(source.entries.begin(), source.entries.end(), [&](const module::DataEntry& entry) {
            return isModEntry(entry.path, name);
        });
        if (all) own.push_back(source);
    }
    return own;
}

}  // namespace tamblet
