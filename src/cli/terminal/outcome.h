#pragma once
// One rule for every command: 0 all done; 1 some file failed or was skipped,
// or nothing was found to do; 2 nothing could start (usage, a missing or
// unreadable SOURCE or input file, a target folder that cannot be made);
// 130 / 143 interrupted by Ctrl-C / SIGTERM.
#include <functional>
#include <string>

namespace tamblet::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kNothingStarted = 2;
inline constexpr int kInterrupted = 130;

// "tamblet-cli: TEXT" on standard error, with names escaped for the terminal.
void complain(const std::string& text);

/// What a command says beside the reason when its work throws.
struct FailureWords {
    std::string interrupted = "interrupted";  // for Ctrl-C or SIGTERM
    std::string afterFailure;                 // after the reason of any other failure ("; nothing of the package stays")
    std::string decodedInput;                 // the input a sound that cannot be decoded is named by ("": said as any failure)
};

/// Runs work, and turns what it throws into words on standard error and the
/// exit code of its kind: a refusal before anything was written (ModRefused)
/// kNothingStarted; an interrupt (PackingStopped) kInterrupted; a sound that
/// cannot be decoded, or any other failure, kSomeFailed. The one place every
/// command's failures meet their exit codes.
int guarded(const std::function<int()>& work, const FailureWords& words = {});

}  // namespace tamblet::cli
