#pragma once
// What tamblet-cli says when it is not given a command it knows: the short
// usage (every command, one line each) and the command nearest to a mistyped one.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamblet::cli {

struct CommandSummary {
    std::string name;
    std::string arguments;  // "SOURCE TARGET"
    std::string summary;    // one line
};

// "Usage: tamblet-cli COMMAND ..." and one line per command, in the order given.
std::string shortUsage(std::span<const CommandSummary> commands);

// The command a mistyped word most likely meant ("Extract", "extact",
// "unpack" -> "extract"), or none when no command is near it.
std::optional<std::string> nearestCommand(std::string_view typed, std::span<const CommandSummary> commands);

// Reads a --jobs value: 1 to 64, or the message why not
// ("--jobs: 'abc' is not a number; give 1 to 64").
std::optional<unsigned> parseJobs(const std::string& text, std::string& whyNot);

}  // namespace tamblet::cli
