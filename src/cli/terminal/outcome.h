#pragma once
// One rule for every command: 0 all done; 1 some file failed or was skipped,
// or nothing was found to do; 2 nothing could start (usage, a missing or
// unreadable SOURCE or input file, a target folder that cannot be made);
// 130 / 143 interrupted by Ctrl-C / SIGTERM.
#include <string>

namespace tamblet::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kNothingStarted = 2;
inline constexpr int kInterrupted = 130;

// "tamblet-cli: TEXT" on standard error, with names escaped for the terminal.
void complain(const std::string& text);

}  // namespace tamblet::cli
