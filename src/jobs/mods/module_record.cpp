#include "jobs/mods/module_record.h"

#include <algorithm>

#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/mod_sections.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

constexpr std::string_view kRecordPrefix = "tamblet-before-";

// The recorded text at path, or nothing where there is none or it is no module.
std::optional<std::string> recordAt(FileSystem& files, const std::string& path) {
    if (files.whatStandsAt(path).kind != StandingEntry::File) return std::nullopt;
    std::string text = fileText(files, path);
    try {
        module::ModuleFile::parse(text);
    } catch (const module::ParseError&) {
        return std::nullopt;
    }
    return text;
}

// True where before, with the mod's sections of current put in as a build or an install puts them, is current's text.
bool explains(const std::string& before, const module::ModuleFile& current, const std::string& name) {
    module::ModuleFile rebuilt = module::ModuleFile::parse(before);
    removeModSections(rebuilt, name);
    std::vector<ModSection> sections;
    for (const module::DataSource& source : modSources(current, name))
        for (const module::DataEntry& entry : source.entries) sections.push_back({source.kind, entry});
    putModSectionsFirst(rebuilt, sections);
    return rebuilt.text() == current.text();
}

}  // namespace

std::string moduleRecordName(const std::string& moduleFileName) { return std::string(kRecordPrefix) + moduleFileName; }

bool isModuleRecordName(std::string_view fileName) {
    return asciiLowerCase(fileName).starts_with(kRecordPrefix) && hasExtension(fileName, ".module", PathStyle::Windows);
}

std::string textBefore(FileSystem& files, const std::string& recordPath, const ModuleOnDisk& target, const std::string& name) {
    if (const std::optional<std::string> recorded = recordAt(files, recordPath); recorded && explains(*recorded, target.module, name))
        return *recorded;
    module::ModuleFile without = target.module;
    removeModSections(without, name);
    return without.text();
}

ModuleWithoutMod textWithoutMod(FileSystem& files, const std::string& recordPath, const ModuleOnDisk& target, const std::string& name) {
    const std::optional<std::string> recorded = recordAt(files, recordPath);
    if (recorded && explains(*recorded, target.module, name)) return {*recorded, true};
    module::ModuleFile without = target.module;
    removeModSections(without, name);
    if (!recorded) return {without.text(), false};
    // Each other section back under the name it had, where the record holds it with the same kind and lines.
    const module::ModuleFile before = module::ModuleFile::parse(*recorded);
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<std::string> taken;
    for (const module::DataSource& source : without.dataSources()) {
        const auto lines = without.keys(source.section);
        for (const module::DataSource& was : before.dataSources()) {
            if (was.kind != source.kind || before.keys(was.section) != lines) continue;
            if (std::find(taken.begin(), taken.end(), was.section) != taken.end()) continue;
            taken.push_back(was.section);
            if (was.section != source.section) renames.emplace_back(source.section, was.section);
            break;
        }
    }
    renameSections(without, renames);
    return {without.text(), false};
}

}  // namespace tamblet
