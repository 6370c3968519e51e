#include "cli/terminal/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace tamblet::cli {
namespace {

std::atomic<bool> interrupted{false};

#ifdef _WIN32
std::atomic<AbortFlag*> abortToSet{nullptr};

extern "C" void onInterrupt(int) {
    interrupted = true;
    if (AbortFlag* abort = abortToSet.load()) abort->set();
    std::signal(SIGINT, SIG_DFL);  // the next Ctrl-C ends the program
}
#else
// What the signals' thread acts on, while a guard lives. Static and never
// destroyed: the thread may look at it until the process is gone.
struct Routing {
    std::mutex mutex;
    AbortFlag* abort = nullptr;
    std::function<void()> beforeExit;
};
Routing& routing() {
    static Routing* const routes = new Routing;
    return *routes;
}

// The signals are taken by one thread of their own (sigwait), not by a
// handler: it may then take locks and remove files like any other thread.
void startSignalThread() {
    static std::once_flag started;
    std::call_once(started, [] {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // Every thread started later inherits the mask, so only the waiter hears them.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::thread([signals] {
            for (;;) {
                int signal = 0;
                if (sigwait(&signals, &signal) != 0) continue;
                Routing& routes = routing();
                const std::lock_guard lock(routes.mutex);
                // The first Ctrl-C asks the command to stop; once its guard is gone (the
                // run has ended, its summary printed) it is taken and changes nothing.
                if (signal == SIGINT && !interrupted.exchange(true)) {
                    if (routes.abort != nullptr) routes.abort->set();
                    continue;
                }
                if (routes.beforeExit) routes.beforeExit();
                std::_Exit(128 + signal);
            }
        }).detach();
    });
}
#endif

}  // namespace

#ifdef _WIN32
InterruptGuard::InterruptGuard(AbortFlag& abort, std::function<void()>) {
    abortToSet = &abort;
    std::signal(SIGINT, onInterrupt);
}

InterruptGuard::~InterruptGuard() { abortToSet = nullptr; }
#else
InterruptGuard::InterruptGuard(AbortFlag& abort, std::function<void()> beforeExit) {
    {
        Routing& routes = routing();
        const std::lock_guard lock(routes.mutex);
        routes.abort = &abort;
        routes.beforeExit = std::move(beforeExit);
    }
    // Only now: a Ctrl-C the thread takes at once must find the flag to set.
    startSignalThread();
}

InterruptGuard::~InterruptGuard() {
    Routing& routes = routing();
    const std::lock_guard lock(routes.mutex);
    routes.abort = nullptr;
    routes.beforeExit = nullptr;
}
#endif

}  // namespace tamblet::cli
