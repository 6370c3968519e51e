// tamblet-cli locate [--archives]: the game's sound folder, as the window
// proposes it, or the game's archives that hold sounds.
#include "cli/inputs/command_options.h"
#include "cli/commands/commands.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "jobs/archives/game_archives.h"
#include "platform/native.h"
#include "platform/path_text.h"
#include "platform/game_folders.h"
#include "cli/inputs/module_source.h"

namespace tamblet::cli {
namespace {

// How the found paths are printed: one per line, NUL-terminated, or as JSON.
struct Output {
    bool nul = false;
    bool json = false;
};

void printPaths(const std::vector<std::string>& paths, const std::string& key, const Output& output) {
    if (output.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const std::string& path : paths) list.push_back(path);  // text that is not UTF-8 is repaired by jsonText
        const std::string text = jsonText({{key, paths.size() == 1 && (key == "soundFolder" || key == "module") ? nlohmann::json(paths[0]) : list}});
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    // With -0 the bytes go out as they are: a script gets paths it can open.
    for (const std::string& path : paths) {
        if (output.nul) std::fwrite(path.c_str(), 1, path.size() + 1, stdout);
        else std::printf("%s\n", printable(path).c_str());
    }
}

// The game's archives, for a hint: "A.sga, B.sga" and how to use them.
std::string archivesHint(FileSystem& fileSystem, Registry& registry) {
    const GameArchives found = findGameArchives(registry, fileSystem);
    if (found.paths.empty()) return "";
    std::string names;
    for (const std::string& path : found.paths) names += (names.empty() ? "" : ", ") + std::string(fileNamePart(path, fileSystem.style()));
    return "; its sounds are in the archives " + names + " in " + found.folder + " (tamblet-cli locate --archives lists them)";
}

// Prints the game's loose sound folder, as the window proposes it, and where it came from.
int locateSoundFolder(const Output& output) {
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    const std::unique_ptr<Registry> registry = makeNativeRegistry();
    try {
        const std::optional<std::string> installFolder = registry->readInstallDir();
        if (!installFolder) {
            complain("the game's sound folder was not found: " + registry->explainNotFound());
            return kSomeFailed;
        }
        const std::optional<std::string> install = registry->localFolder(*installFolder);
        const std::optional<std::string> sounds = registry->localFolder(soundFolderOf(*installFolder, PathStyle::Windows));
        if (!sounds || !fileSystem->folderExists(*sounds)) {
            // The window falls back to the install folder; a script must not take that for the sounds.
            if (!install || !fileSystem->folderExists(*install)) {
                complain("the game's install folder " + *installFolder + " was not found (" + registry->describeSource() + ")");
                return kSomeFailed;
            }
            std::string shown = *install;
            while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
            complain("the game in " + shown + " has no loose sound folder" + archivesHint(*fileSystem, *registry));
            return kSomeFailed;
        }
        printPaths({*sounds}, "soundFolder", output);
        std::fprintf(stderr, "from %s\n", registry->describeSource().c_str());
        return kSuccess;
    } catch (const std::exception& failure) {
        complain(failure.what() + std::string(" (") + registry->describeSource() + ")");
        return kSomeFailed;
    }
}

// Prints the game's archives that hold sounds.
int locateGameArchives(const Output& output) {
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    const std::unique_ptr<Registry> registry = makeNativeRegistry();
    try {
        const GameArchives found = findGameArchives(*registry, *fileSystem);
        for (const std::string& unreadable : found.unreadable) complain(unreadable);
        if (!found.gameFound) {
            complain("the game was not found: " + registry->explainNotFound());
            return kSomeFailed;
        }
        if (found.paths.empty()) {
            complain(found.folder.empty() ? "the game's install folder has no WW2" + std::string(1, folderSeparator(fileSystem->style())) + "Archives folder"
                                          : "no archive in " + found.folder + " holds sounds");
            return kSomeFailed;
        }
        printPaths(found.paths, "archives", output);
        std::fprintf(stderr, "from %s\n", registry->describeSource().c_str());
        return found.unreadable.empty() ? kSuccess : kSomeFailed;
    } catch (const std::exception& failure) {
        complain(failure.what() + std::string(" (") + registry->describeSource() + ")");
        return kSomeFailed;
    }
}

// Prints the game's own module: what --game reads the game's sounds through.
int locateGameModule(const Output& output) {
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    const std::optional<std::string> path = chosenModulePath(*fileSystem, ModuleChoice{"", true, ""});
    if (!path) return kSomeFailed;
    printPaths({*path}, "module", output);
    return kSuccess;
}

class LocateCommand final : public Command {
public:
    CommandSummary summary() const override { return {"locate", "[--archives]", "the game's sound folder, or its archives"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command =
            CommandOptions(parser).command("locate", "Print the game's sound folder, found through its install folder in a Wine or Proton prefix");
        command.flag("--archives", archives_, "Print the game's .sga archives that hold sounds instead, one per line");
        command.flag("--module", module_, "Print the game's own .module file instead (what --game reads the sounds through)");
        command.flag("-0,--null", output_.nul, "End each path with a NUL byte instead of a line break (for xargs -0, mapfile -d '')");
        command.flag("--json", output_.json, "Print one JSON document instead of the lines");
        return command.parser();
    }

    int run() override {
        if (module_) return locateGameModule(output_);
        return archives_ ? locateGameArchives(output_) : locateSoundFolder(output_);
    }

private:
    bool archives_ = false;
    bool module_ = false;
    Output output_;
};

}  // namespace

std::unique_ptr<Command> makeLocateCommand() { return std::make_unique<LocateCommand>(); }

}  // namespace tamblet::cli
