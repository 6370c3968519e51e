#pragma once
// Ctrl-C on the command line acts as the window's Abort button: the file in
// hand is completed, then the job finishes its log. A second Ctrl-C ends the
// program at once.
#include "jobs/abort_flag.h"

namespace tamblet::cli {

// Routes the first SIGINT to abort.set(); the flag must outlive the program's run.
void abortOnInterrupt(AbortFlag& abort);

// True once a SIGINT arrived.
bool wasInterrupted();

}  // namespace tamblet::cli
