/*
 * The signal handler receives only the signal's number, so it reaches the abort flag through
 * variables at file level.
 */
#include "cli/interrupt.h"

#include <csignal>

namespace tamblet::cli {
namespace {

AbortFlag* abortToSet = nullptr;
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
    interrupted = 1;
    if (abortToSet != nullptr) abortToSet->set();
    std::signal(SIGINT, SIG_DFL);  // the next Ctrl-C ends the program
}

}  // namespace

void abortOnInterrupt(AbortFlag& abort) {
    // Set before the handler is installed, so that a signal arriving at once finds the flag.
    abortToSet = &abort;
    std::signal(SIGINT, onInterrupt);
}

bool wasInterrupted() { return interrupted != 0; }

}  // namespace tamblet::cli
