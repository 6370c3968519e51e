#include "jobs/batch/ordered_work.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "jobs/work/thread_group.h"

namespace tamblet {

std::size_t runOrderedWork(std::size_t count, unsigned threads, const OrderedWorkSteps& steps) {
    // Workers run at most this far ahead of the report, so memory stays bounded by the threads, not the list.
    const std::size_t ahead = static_cast<std::size_t>(threads) * 1024;
    std::mutex mutex;
    std::condition_variable workerMayGo, reportMayGo;
    enum : char { kPending, kDone, kAbandoned };
    std::vector<char> state(count, kPending);
    std::size_t next = 0;      // the next item to start
    std::size_t reported = 0;  // items reported (or passed over, when abandoned) so far
    std::size_t started = 0;   // items reported
    std::size_t finished = 0;  // items whose work is done
    bool stop = false;

    const auto worker = [&](unsigned number) {
        for (;;) {
            std::size_t begin, end;
            {
                std::unique_lock lock(mutex);
                workerMayGo.wait(lock, [&] { return stop || next >= count || next < reported + ahead; });
                if (stop || next >= count) return;
                begin = next;
                end = std::min({std::max(steps.runEnd(begin), begin + 1), begin + kLongestRun, count});
                next = end;
            }
            for (std::size_t index = begin; index < end; ++index) {
                // Seen before each item, so a stop starts nothing more of this run either.
                const bool starts = !steps.stopStarting();
                if (starts) steps.work(index, number);
                else if (steps.abandon) steps.abandon(index);
                bool wake;
                {
                    const std::lock_guard lock(mutex);
                    state[index] = starts ? kDone : kAbandoned;
                    // The report looks by itself every few milliseconds; it is woken only
                    // when it could otherwise hold the workers up: at the end, or when
                    // they are about to wait for it.
                    wake = ++finished == count || (index == reported && next >= reported + ahead / 2);
                }
                if (wake) reportMayGo.notify_one();
            }
        }
    };
    // A report that throws leaves through the group: the workers are told to stop and joined first.
    ThreadGroup workers([&] {
        {
            const std::lock_guard stopping(mutex);
            stop = true;
        }
        workerMayGo.notify_all();
    });
    workers.start(threads, worker);

    std::unique_lock lock(mutex);
    for (;;) {
        if (!stop && steps.stopStarting()) {
            stop = true;
            workerMayGo.notify_all();
        }
        if (reported == count || (stop && reported == next)) break;
        if (reported < next && state[reported] != kPending) {
            const std::size_t index = reported;
            if (state[index] == kDone) {
                lock.unlock();
                steps.report(index);
                lock.lock();
                ++started;
            }
            ++reported;
            if (next == reported + ahead - 1 || next >= count) workerMayGo.notify_all();
            continue;
        }
        // Also wakes now and then to report and to see whether starting should stop (Ctrl-C, Abort).
        reportMayGo.wait_for(lock, std::chrono::milliseconds(5));
    }
    stop = true;
    lock.unlock();
    workerMayGo.notify_all();
    workers.join();
    return started;
}

}  // namespace tamblet
