/*
 * Helps when the command line is not understood: it lists the commands, guesses the intended one
 * and reads the job count. A guess tries a fixed table of synonyms first and then the smallest
 * edit distance. Failures come back as an empty optional, and nothing is printed here.
 */
#include "cli/terminal/usage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace tamblet::cli {
namespace {

// Words people type for a command, by what they mean.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kSynonyms = {{
    {"unpack", "extract"}, {"unwrap", "extract"}, {"export", "extract"},
    {"wrap", "pack"}, {"show", "info"}, {"find", "locate"}, {"ls", "list"},
}};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Edits (insert, delete, change, swap of neighbours) from a to b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] holds the edits from the first i characters of a to the first j of b, so the first
    // row and column are plain insertions or deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours costs one edit instead of two: "extarct" is 1 away from
            // "extract".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string shortUsage(std::span<const CommandSummary> commands) {
    std::string text = "Usage: tamblet-cli COMMAND [OPTIONS] ...\n\nCommands:\n";
    for (const CommandSummary& command : commands) {
        std::string call = command.name + (command.arguments.empty() ? "" : " ") + command.arguments;
        // Summaries line up at a fixed column, and a longer call still gets two spaces: 30
        // characters are padded to 32.
        call.resize(std::max<std::size_t>(call.size() + 2, 28), ' ');
        text += "  " + call + command.summary + "\n";
    }
    text += "\ntamblet-cli COMMAND --help tells more of one; tamblet-cli --help of all.\n";
    return text;
}

std::optional<std::string> nearestCommand(std::string_view typed, std::span<const CommandSummary> commands) {
    const std::string lower = lowerCase(typed);
    // The table has to come first: "unpack" is only two edits from "pack" but means "extract".
    for (const auto& [word, command] : kSynonyms)
        if (lower == word) return std::string(command);
    std::optional<std::string> best;
    std::size_t bestDistance = 3;  // more edits than this is another word
    for (const CommandSummary& command : commands) {
        const std::size_t distance = editDistance(lower, command.name);
        // The strict comparison accepts at most two edits and, on a tie, keeps the command listed
        // first.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = command.name;
        }
    }
    return best;
}

std::optional<unsigned> parseJobs(const std::string& text, std::string& whyNot) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must use up the whole text, so "12x" and "+4" are refused here. A number too large
    // for unsigned still has its digits consumed, so it passes on to the range message.
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
        whyNot = "--jobs: '" + text + "' is not a number; give 1 to 64";
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range || value < 1 || value > 64) {
        whyNot = "--jobs: " + text + " is out of range; give 1 to 64";
        return std::nullopt;
    }
    return value;
}

}  // namespace tamblet::cli
