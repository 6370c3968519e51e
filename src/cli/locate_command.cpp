// tamblet-cli locate [--archives]: the game's sound folder, as the window
// proposes it, or the game's archives that hold sounds.
#include "cli/locate_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cli/outcome.h"
#include "cli/printable.h"
#include "jobs/game/game_archives.h"
#include "platform/native.h"
#include "platform/path_text.h"
#include "ui/main_form.h"

namespace tamblet::cli {
namespace {

// Prints the folder the window proposes as its source, and where it came from.
int locateSoundFolder() {
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    const std::unique_ptr<Registry> registry = makeNativeRegistry();
    try {
        const ui::SourceFolderChoice choice = ui::chooseSourceFolder(*registry, *fileSystem, "");
        // A folder that does not come from the game counts as a failure, even if choice.folder
        // holds one, so that a script does not take it for the game's.
        if (!choice.fromGame) {
            complain("the game's sound folder was not found: " + registry->explainNotFound());
            return kSomeFailed;
        }
        // The path alone goes to standard output and its origin to standard error, so that a
        // script can capture the folder as it is.
        std::printf("%s\n", printable(choice.folder).c_str());
        std::fprintf(stderr, "from %s\n", registry->describeSource().c_str());
        return kSuccess;
    } catch (const std::exception& failure) {
        complain(failure.what() + std::string(" (") + registry->describeSource() + ")");
        return kSomeFailed;
    }
}

// Prints the game's archives that hold sounds, one per line.
int locateGameArchives() {
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    const std::unique_ptr<Registry> registry = makeNativeRegistry();
    try {
        const GameArchives found = findGameArchives(*registry, *fileSystem);
        // Unreadable archives are named before the checks below, so they are reported even when
        // the run then fails.
        for (const std::string& unreadable : found.unreadable) complain(unreadable);
        if (!found.gameFound) {
            complain("the game was not found: " + registry->explainNotFound());
            return kSomeFailed;
        }
        // An empty list has two causes, told apart by found.folder: when that is empty too, the
        // message speaks of a missing Archives folder; otherwise it names the folder in which no
        // archive holds sounds.
        if (found.paths.empty()) {
            complain(found.folder.empty() ? "the game's install folder has no WW2" + std::string(1, folderSeparator(fileSystem->style())) + "Archives folder"
                                          : "no archive in " + found.folder + " holds sounds");
            return kSomeFailed;
        }
        for (const std::string& path : found.paths) std::printf("%s\n", printable(path).c_str());
        std::fprintf(stderr, "from %s\n", registry->describeSource().c_str());
        // One unreadable archive is enough for kSomeFailed, although the paths found were printed:
        // the list may be incomplete.
        return found.unreadable.empty() ? kSuccess : kSomeFailed;
    } catch (const std::exception& failure) {
        complain(failure.what() + std::string(" (") + registry->describeSource() + ")");
        return kSomeFailed;
    }
}

// Chooses between the two lookups above. declare() binds --archives to archives_, the parse sets
// it, and run() reads it, so the object must outlive the parse and run() must come after it.
class LocateCommand final : public Command {
public:
    CommandSummary summary() const override { return {"locate", "[--archives]", "the game's sound folder, or its archives"}; }

    CLI::App* declare(CLI::App& parser) override {
        // The parser owns the subcommand; the pointer returned lets the caller see after the parse
        // whether this command was chosen.
        CLI::App* command =
            parser.add_subcommand("locate", "Print the game's sound folder, found through its install folder in a Wine or Proton prefix");
        command->add_flag("--archives", archives_, "Print the game's .sga archives that hold sounds instead, one per line");
        return command;
    }

    int run() override { return archives_ ? locateGameArchives() : locateSoundFolder(); }

private:
    bool archives_ = false;
};

}  // namespace

std::unique_ptr<Command> makeLocateCommand() { return std::make_unique<LocateCommand>(); }

}  // namespace tamblet::cli
