#include "jobs/ordered_work.h"

#include <chrono>
#include <thread>
#include <vector>

namespace tamblet {

void InOrder::take(std::size_t index, const std::function<void()>& step) {
    std::unique_lock lock(mutex_);
    turnPassed_.wait(lock, [&] { return turn_ == index; });
    struct PassOn {
        InOrder& self;
        ~PassOn() {
            ++self.turn_;
            self.turnPassed_.notify_all();
        }
    } passOn{*this};
    step();
}

std::size_t runOrderedWork(std::size_t count, unsigned threads, const OrderedWorkSteps& steps) {
    // Workers run at most this far ahead of the report, so memory stays bounded by the threads, not the list.
    const std::size_t ahead = static_cast<std::size_t>(threads) * 64;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> done(count, false);
    std::size_t next = 0;       // the next item to start
    std::size_t reported = 0;   // items reported so far
    bool stop = false;

    const auto worker = [&] {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= count || next < reported + ahead; });
                if (stop || next >= count) return;
                index = next++;
            }
            steps.work(index);
            {
                const std::lock_guard lock(mutex);
                done[index] = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(worker);

    std::unique_lock lock(mutex);
    for (;;) {
        if (!stop && steps.stopStarting()) {
            stop = true;
            changed.notify_all();
        }
        if (reported == count || (stop && reported == next)) break;
        if (reported < next && done[reported]) {
            const std::size_t index = reported;
            lock.unlock();
            steps.report(index);
            lock.lock();
            ++reported;
            changed.notify_all();
            continue;
        }
        // Also wakes now and then to see whether starting should stop (Ctrl-C, Abort).
        changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    stop = true;
    lock.unlock();
    changed.notify_all();
    workers.clear();  // joins
    return reported;
}

}  // namespace tamblet
