#pragma once
// What tamblet-cli says when it is not given a command it knows: the short
// usage (every command, one line each) and the command nearest to a mistyped one.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamblet::cli {

struct CommandSummary {
    const char* name;
    const char* arguments;  // "SOURCE TARGET"
    const char* summary;    // one line
};

// The commands in the order the usage lists them.
std::span<const CommandSummary> commandSummaries();

// "Usage: tamblet-cli COMMAND ..." and one line per command.
std::string shortUsage();

// The command a mistyped word most likely meant ("Extract", "extact",
// "unpack" -> "extract"), or none when no command is near it.
std::optional<std::string> nearestCommand(std::string_view typed);

// Reads a --jobs value: 1 to 64, or the message why not
// ("--jobs: 'abc' is not a number; give 1 to 64").
std::optional<unsigned> parseJobs(const std::string& text, std::string& whyNot);

}  // namespace tamblet::cli
