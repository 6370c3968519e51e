#pragma once
// Ctrl-C on the command line acts as the window's Abort button: the files in
// hand are completed, no new one is started, and the job finishes its log.
// A second Ctrl-C, or SIGTERM, ends the program at once (exit 130 / 143),
// after removing the temporary files of the writes in progress.
#include <functional>

#include "jobs/seams/abort_flag.h"

namespace tamblet::cli {

// Routes the first SIGINT to abort.set(); on a second SIGINT or on SIGTERM
// runs beforeExit, then ends the program. Call before any thread is started;
// abort must outlive the program's run.
void abortOnInterrupt(AbortFlag& abort, std::function<void()> beforeExit);

}  // namespace tamblet::cli
