// The one way work runs on several threads: every thread joined, whoever throws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "jobs/work/background_task.h"
#include "jobs/work/thread_group.h"
#include "support/threaded.h"

namespace tamblet {
namespace {

THREADED_TEST(ThreadGroup, EveryShareRunsAndAThreadsFailureReachesTheCaller) {
    std::atomic<unsigned> ran{0};
    runOnThreads(4, [&](unsigned) { ++ran; });
    EXPECT_EQ(ran, 4u);

    EXPECT_THROW(runOnThreads(3, [](unsigned worker) {
                     if (worker == 2) throw std::runtime_error("a helper failed");
                 }),
                 std::runtime_error);
}

THREADED_TEST(ThreadGroup, TheCallersFailureStopsAndJoinsTheOthersFirst) {
    // Before, a failure on the calling thread left its helpers joinable: the program ended.
    std::atomic<bool> stop{false}, helperEnded{false};
    EXPECT_THROW(runOnThreads(
                     2,
                     [&](unsigned worker) {
                         if (worker == 0) throw std::runtime_error("the caller's share failed");
                         while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         helperEnded = true;
                     },
                     [&] { stop = true; }),
                 std::runtime_error);
    EXPECT_TRUE(helperEnded);
}

THREADED_TEST(BackgroundTask, GivesItsResultOrItsFailureAndEndsWhenCancelled) {
    BackgroundTask<int> task;
    task.start([](const AbortFlag&, TaskProgress& progress) {
        progress.set(1, 1);
        return 42;
    });
    EXPECT_TRUE(task.running());
    EXPECT_EQ(task.take(), 42);
    EXPECT_FALSE(task.running());
    EXPECT_EQ(task.progress().done(), 1u);

    task.start([](const AbortFlag&, TaskProgress&) -> int { throw std::runtime_error("the work failed"); });
    EXPECT_THROW(task.take(), std::runtime_error);

    // Work that runs until it is told to stop: discarded, it ends and gives nothing.
    task.start([](const AbortFlag& cancel, TaskProgress&) {
        while (!cancel.isSet()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    });
    task.discard();
    EXPECT_FALSE(task.running());
    EXPECT_FALSE(task.ready());
}

}  // namespace
}  // namespace tamblet
