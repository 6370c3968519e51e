#include "cli/terminal/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace tamblet::cli {
namespace {

std::atomic<bool> interrupted{false};

#ifdef _WIN32
AbortFlag* abortToSet = nullptr;

extern "C" void onInterrupt(int) {
    interrupted = true;
    if (abortToSet != nullptr) abortToSet->set();
    std::signal(SIGINT, SIG_DFL);  // the next Ctrl-C ends the program
}
#endif

}  // namespace

#ifdef _WIN32
void abortOnInterrupt(AbortFlag& abort, std::function<void()>) {
    abortToSet = &abort;
    std::signal(SIGINT, onInterrupt);
}
#else
// The signals are taken by one thread of their own (sigwait), not by a
// handler: it may then take locks and remove files like any other thread.
void abortOnInterrupt(AbortFlag& abort, std::function<void()> beforeExit) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Every thread started later inherits the mask, so only the waiter hears them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, &abort, beforeExit = std::move(beforeExit)] {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) continue;
            if (signal == SIGINT && !interrupted.exchange(true)) {
                abort.set();
                continue;
            }
            if (beforeExit) beforeExit();
            std::_Exit(128 + signal);
        }
    }).detach();
}
#endif

}  // namespace tamblet::cli
