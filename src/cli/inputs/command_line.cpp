/*
 * Turns argv into the run of one command and an exit code. The summaries answer a missing or
 * unknown command word before the parser is built; after that each command declares itself on the
 * parser, the parse fills the bound options, and the chosen command runs. Its exit code passes
 * through a last check of standard output, and an exception that escapes ends as a message and
 * kSomeFailed.
 */
#include "cli/inputs/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/terminal/outcome.h"
#include "cli/terminal/usage.h"

namespace tamblet::cli {
namespace {

int run(const std::vector<std::unique_ptr<Command>>& commands, int argc, char** argv) {
    std::vector<CommandSummary> summaries;
    for (const auto& command : commands) summaries.push_back(command->summary());

    // No command, or a word that is none: say what there is, before the parser says less.
    if (argc < 2) {
        std::fputs(shortUsage(summaries).c_str(), stderr);
        return kNothingStarted;
    }
    // A first word with a leading dash, such as --help, and an empty one skip this check and go to
    // the parser.
    if (const std::string first = argv[1]; !first.empty() && first[0] != '-') {
        if (std::none_of(summaries.begin(), summaries.end(), [&](const CommandSummary& c) { return first == c.name; })) {
            const std::optional<std::string> meant = nearestCommand(first, summaries);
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

    // declare() returns the subcommand it made, kept beside its command so that the parse result
    // leads back to the object to run.
    std::vector<std::pair<CLI::App*, Command*>> declared;
    for (const auto& command : commands) declared.emplace_back(command->declare(app), command.get());

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version also arrive here as a ParseError: exit() prints their text and
        // returns 0, which counts as success, while the parser's various error codes all become
        // kNothingStarted.
        const int code = app.exit(error);
        return code == 0 ? kSuccess : kNothingStarted;
    }
    for (const auto& [parsed, command] : declared)
        if (*parsed) return command->run();
    return kNothingStarted;  // require_subcommand(1) leaves no other way
}

int checkedStandardOutput(int exitCode) {
    // A failure while the stream flushed earlier is known only by its flag.
    const bool failedBefore = std::ferror(stdout) != 0;
    if (std::fflush(stdout) == 0 && !failedBefore) return exitCode;
    complain(std::string("cannot write to standard output: ") + (failedBefore ? "a write failed" : std::strerror(errno)));
    return exitCode == kSuccess ? kSomeFailed : exitCode;
}

}  // namespace

int runCommandLine(const std::vector<std::unique_ptr<Command>>& commands, int argc, char** argv) {
    try {
        return checkedStandardOutput(run(commands, argc, argv));
    } catch (const std::exception& failure) {
        complain(std::string("internal error: ") + failure.what());
    } catch (...) {
        complain("internal error");
    }
    return kSomeFailed;
}

}  // namespace tamblet::cli
