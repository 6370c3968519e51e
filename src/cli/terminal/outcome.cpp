/*
 * Turns whatever a command's work throws into one message on standard error and an exit code. When
 * nothing is thrown, the work's own return value passes through unchanged.
 */
#include "cli/terminal/outcome.h"

#include <cstdio>

#include "cli/terminal/printable.h"
#include "formats/sound_decoder.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/mods/mod_builder.h"
#include "platform/file_error.h"

namespace tamblet::cli {

void complain(const std::string& text) { std::fprintf(stderr, "tamblet-cli: %s\n", printable(text).c_str()); }

// Handlers are tried from top to bottom, so std::exception must stay last: placed higher, it would
// catch the kinds derived from it and give them the general code.
int guarded(const std::function<int()>& work, const FailureWords& words) {
    try {
        return work();
    } catch (const ModRefused& refused) {
        complain(refused.what());
        return kNothingStarted;
    } catch (const PackingStopped&) {
        complain(words.interrupted);
        return kInterrupted;
    } catch (const sound::DecodeError& failure) {
        // A named input replaces the general wording, and afterFailure is then left out.
        complain(words.decodedInput.empty() ? describeFailure(failure) + words.afterFailure
                                            : words.decodedInput + ": cannot decode it: " + failure.what());
        return kSomeFailed;
    } catch (const std::exception& failure) {
        complain(describeFailure(failure) + words.afterFailure);
        return kSomeFailed;
    }
}

}  // namespace tamblet::cli
