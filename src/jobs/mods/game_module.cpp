/*
 * Locates the installed game, loads the modules standing in its folder and picks out the one that
 * makes the game itself. gameModule works on the list from modulesIn, which loads each file
 * through readModule and carries on past one that cannot be read. The two searches that may find
 * nothing return an empty optional and put the reason in whyNot, while readModule throws.
 */
#include "jobs/mods/game_module.h"

#include <algorithm>

#include "jobs/mods/game_data.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {

std::optional<std::string> gameInstallFolder(Registry& registry, FileSystem& files, std::string& whyNot) {
    std::optional<std::string> recorded;
    try {
        recorded = registry.readInstallDir();
    } catch (const std::exception& failure) {
        whyNot = failure.what();
        return std::nullopt;
    }
    if (!recorded || recorded->empty()) {
        whyNot = "the game was not found: " + registry.explainNotFound() + " (give its folder with --game)";
        return std::nullopt;
    }
    // The recorded path is first turned into a folder of this system. The message below quotes the
    // recorded text, because local may hold nothing.
    const std::optional<std::string> local = registry.localFolder(*recorded);
    if (!local || !files.folderExists(*local)) {
        whyNot = "the game's recorded folder " + *recorded + " is not there (give its folder with --game)";
        return std::nullopt;
    }
    return local;
}

std::string ModuleOnDisk::name() const {
    // Cut twice, so that a path with either kind of separator, or both, leaves just the file's
    // name.
    std::string name(fileNamePart(path, PathStyle::Windows));
    name = std::string(fileNamePart(name, PathStyle::Posix));
    // ".module" is 7 characters: "WW2.module" has 10, so the first 3 stay. A name of 7 or fewer is
    // returned whole.
    return name.size() > 7 ? name.substr(0, name.size() - 7) : name;
}

ModuleOnDisk readModule(FileSystem& files, const std::string& path) {
    ByteBuffer bytes;
    files.readFile(path, bytes);
    try {
        return {path, module::ModuleFile::parse({reinterpret_cast<const char*>(bytes.data()), bytes.size()})};
    } catch (const module::ParseError& error) {
        // Rethrown as a FileError so that modulesIn handles bad syntax and a failed read with one
        // catch.
        throw cannotRead(path, error.what());
    }
}

std::vector<ModuleOnDisk> modulesIn(FileSystem& files, const std::string& installFolder, std::vector<std::string>* unreadable) {
    const std::string folder = withFinalSeparator(installFolder, files.style());
    std::vector<std::string> names;
    for (const DirEntry& entry : files.enumerate(folder + "*.module", kReadOnly | kArchive))
        if (hasExtension(entry.name, ".module", PathStyle::Windows)) names.push_back(entry.name);
    // gameModule falls back on the first candidate, so this order decides which module wins.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return asciiLowerCase(a) < asciiLowerCase(b); });
    std::vector<ModuleOnDisk> modules;
    for (const std::string& name : names) {
        try {
            modules.push_back(readModule(files, folder + name));
        } catch (const FileError& failure) {
            if (unreadable != nullptr) unreadable->push_back(folder + name + ": " + failure.reason());
        }
    }
    return modules;
}

std::optional<ModuleOnDisk> gameModule(FileSystem& files, const std::string& installFolder, std::string& whyNot) {
    std::vector<std::string> unreadable;
    std::vector<ModuleOnDisk> modules = modulesIn(files, installFolder, &unreadable);
    std::vector<ModuleOnDisk> candidates;
    for (ModuleOnDisk& found : modules) {
        const std::optional<std::string> modFolder = found.module.value("global", "ModFolder");
        if (!modFolder || !module::sameName(*modFolder, "WW2\\Data")) continue;
        bool namesAnArchive = false;
        for (const module::DataSource& source : found.module.dataSources())
            for (const module::DataEntry& entry : source.entries)
                if (entry.archive && pathIgnoringCase(files, installFolder, entry.path + ".sga")) namesAnArchive = true;
        // One archive on disk is enough; loose folders do not count. Moving the element out leaves
        // the size of modules unchanged, so modules.empty() below still tells whether there were
        // any.
        if (namesAnArchive) candidates.push_back(std::move(found));
    }
    if (candidates.empty()) {
        whyNot = "no module in " + installFolder + " is the game's own (ModFolder = WW2\\Data, naming archives that are there)";
        if (modules.empty()) whyNot = "no .module file in " + installFolder;
        for (const std::string& reason : unreadable) whyNot += "; " + reason;
        return std::nullopt;
    }
    // candidates is not empty here, so front() is valid when no name matches.
    const auto preferred = std::find_if(candidates.begin(), candidates.end(), [](const ModuleOnDisk& m) { return module::sameName(m.name(), "WW2"); });
    return std::move(preferred != candidates.end() ? *preferred : candidates.front());
}

}  // namespace tamblet
