// tamblet-cli: the jobs of the window from a terminal or a script. Each
// command is one file (cli/*_command.cpp) that declares its options and runs
// it; this file lists them and starts the one given. Exit codes: cli/outcome.h.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/commands/compare_command.h"
#include "cli/commands/convert_command.h"
#include "cli/commands/decode_command.h"
#include "cli/commands/extract_command.h"
#include "cli/commands/info_command.h"
#include "cli/commands/list_command.h"
#include "cli/commands/locate_command.h"
#include "cli/commands/make_mod_command.h"
#include "cli/commands/share_mod_commands.h"
#include "cli/terminal/outcome.h"
#include "cli/commands/pack_archive_command.h"
#include "cli/commands/pack_command.h"
#include "cli/commands/pack_folder_command.h"
#include "cli/commands/restore_command.h"
#include "cli/terminal/usage.h"
#include "cli/commands/verify_command.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32_text.h"
#endif

namespace {

using namespace tamblet;

using cli::complain;
using cli::kNothingStarted;
using cli::kSomeFailed;
using cli::kSuccess;

// Every command, in the order the usage lists them.
std::vector<std::unique_ptr<cli::Command>> makeCommands() {
    std::vector<std::unique_ptr<cli::Command>> commands;
    commands.push_back(cli::makeExtractCommand());
    commands.push_back(cli::makePackCommand());
    commands.push_back(cli::makePackFolderCommand());
    commands.push_back(cli::makeInfoCommand());
    commands.push_back(cli::makeListCommand());
    commands.push_back(cli::makeDecodeCommand());
    commands.push_back(cli::makeConvertCommand());
    commands.push_back(cli::makeCompareCommand());
    commands.push_back(cli::makeRestoreCommand());
    commands.push_back(cli::makeLocateCommand());
    commands.push_back(cli::makePackArchiveCommand());
    commands.push_back(cli::makeVerifyCommand());
    commands.push_back(cli::makeMakeModCommand());
    commands.push_back(cli::makeExportModCommand());
    commands.push_back(cli::makeInstallModCommand());
    commands.push_back(cli::makeRemoveModCommand());
    commands.push_back(cli::makeModsCommand());
    return commands;
}

int run(int argc, char** argv) {
    const std::vector<std::unique_ptr<cli::Command>> commands = makeCommands();
    std::vector<cli::CommandSummary> summaries;
    for (const auto& command : commands) summaries.push_back(command->summary());

    // No command, or a word that is none: say what there is, before the parser says less.
    if (argc < 2) {
        std::fputs(cli::shortUsage(summaries).c_str(), stderr);
        return kNothingStarted;
    }
    if (const std::string first = argv[1]; !first.empty() && first[0] != '-') {
        if (std::none_of(summaries.begin(), summaries.end(), [&](const cli::CommandSummary& c) { return first == c.name; })) {
            const std::optional<std::string> meant = cli::nearestCommand(first, summaries);
            complain("'" + first + "' is not a command" + (meant ? "; did you mean '" + *meant + "'?" : "") +
                     " (tamblet-cli --help lists them)");
            return kNothingStarted;
        }
    }

    CLI::App app{"Unpacks the game's .smf sound containers into .wav/.mp3 files, packs sounds back into .smf "
                 "containers with their .bsc descriptors, and tells what each holds.",
                 "tamblet-cli"};
    app.set_version_flag("--version", std::string("tamblet-cli ") + TAMBLET_VERSION);
    app.require_subcommand(1);
    app.get_formatter()->label("OPTIONS", "OPTIONS");

    std::vector<std::pair<CLI::App*, cli::Command*>> declared;
    for (const auto& command : commands) declared.emplace_back(command->declare(app), command.get());

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kSuccess : kNothingStarted;
    }
    for (const auto& [parsed, command] : declared)
        if (*parsed) return command->run();
    return kNothingStarted;  // require_subcommand(1) leaves no other way
}

}  // namespace

int checkedStandardOutput(int exitCode) {
    // A failure while the stream flushed earlier is known only by its flag.
    const bool failedBefore = std::ferror(stdout) != 0;
    if (std::fflush(stdout) == 0 && !failedBefore) return exitCode;
    complain(std::string("cannot write to standard output: ") + (failedBefore ? "a write failed" : std::strerror(errno)));
    return exitCode == kSuccess ? kSomeFailed : exitCode;
}

// No failure of any library ends the program without a word.
int runChecked(int argc, char** argv) {
    try {
        return checkedStandardOutput(run(argc, argv));
    } catch (const std::exception& failure) {
        complain(std::string("internal error: ") + failure.what());
    } catch (...) {
        complain("internal error");
    }
    return kSomeFailed;
}

#ifdef _WIN32
// Windows hands the arguments over as UTF-16; the core works in UTF-8.
int main() {
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(tamblet::win32::narrow(wide[i]));
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return runChecked(count, argv.data());
}
#else
int main(int argc, char** argv) { return runChecked(argc, argv); }
#endif
