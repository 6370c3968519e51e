/*
 * Leads from the module options to an open view of the game's sounds. The choice yields a module
 * path, the module at that path is read, and the view is built from it together with the folder it
 * lies in. A missing module or a file error is printed and comes back as nothing, while problems
 * listed in a finished view are printed without stopping it.
 */
#include "cli/inputs/module_source.h"

#include "cli/terminal/outcome.h"
#include "jobs/mods/game_module.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"

namespace tamblet::cli {

void ModuleChoice::declare(CommandOptions& command, const std::string& moduleHelp) {
    command.option("--module", moduleFile, moduleHelp).typeName("FILE");
    command.flag("--game", game, "The same through the game's own module (tamblet-cli locate --module names it)");
    command.option("--language", language,
                   "With --module or --game: the speech of this language where several hold a path (default: the install's, from its Locale.ini)")
        .typeName("LANG");
}

std::optional<std::string> chosenModulePath(FileSystem& files, const ModuleChoice& choice) {
    // --module wins when both options are given, and the registry is then not consulted.
    if (!choice.moduleFile.empty()) {
        if (files.whatStandsAt(choice.moduleFile).kind != StandingEntry::File) {
            complain("--module " + choice.moduleFile + ": no such file");
            return std::nullopt;
        }
        return choice.moduleFile;
    }
    // choice.game is not looked at: an empty moduleFile alone leads to this search, so ask
    // chosen() beforehand.
    const std::unique_ptr<Registry> registry = makeNativeRegistry();
    std::string whyNot;
    const std::optional<std::string> install = gameInstallFolder(*registry, files, whyNot);
    if (!install) {
        complain(whyNot);
        return std::nullopt;
    }
    const std::optional<ModuleOnDisk> found = gameModule(files, *install, whyNot);
    if (!found) {
        complain(whyNot + " (name one with --module)");
        return std::nullopt;
    }
    return found->path;
}

std::optional<ModuleView> openChosenModule(FileSystem& files, const ModuleChoice& choice) {
    const std::optional<std::string> path = chosenModulePath(files, choice);
    if (!path) return std::nullopt;
    // Only a FileError becomes a message here; other exceptions go on to the caller.
    try {
        const ModuleOnDisk module = readModule(files, *path);
        ModuleView view = openModuleView(files, std::string(folderPart(*path, files.style())), module.module, *path, choice.language);
        for (const std::string& problem : view.problems) complain("left out: " + problem);
        return view;
    } catch (const FileError& failure) {
        complain(describeFailure(failure));
        return std::nullopt;
    }
}

}  // namespace tamblet::cli
