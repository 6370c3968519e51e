#pragma once
// Ctrl-C on the command line acts as the window's Abort button: the files in
// hand are completed, no new one is started, and the job finishes its log.
// A second Ctrl-C, or SIGTERM, ends the program at once (exit 130 / 143),
// after removing the temporary files of the writes in progress.
#include <functional>

#include "jobs/seams/abort_flag.h"

namespace tamblet::cli {

// While it lives, the first SIGINT sets abort; a second SIGINT or a SIGTERM
// runs beforeExit, then ends the program. Once it is gone, neither is touched
// again (a first SIGINT is then taken and changes nothing; a second one or a
// SIGTERM ends the program at once), so both may be a command's locals. Make
// the first one before any thread is started; one at a time.
class InterruptGuard {
public:
    InterruptGuard(AbortFlag& abort, std::function<void()> beforeExit);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

}  // namespace tamblet::cli
