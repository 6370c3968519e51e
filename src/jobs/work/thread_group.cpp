/*
 * Runs one body on several threads and brings the first failure back to the caller. Workers store
 * their exception under a mutex; join() rethrows it only after all threads are joined, while the
 * destructor joins them and drops it.
 */
#include "jobs/work/thread_group.h"

#include <algorithm>
#include <utility>

namespace tamblet {

ThreadGroup::ThreadGroup(std::function<void()> stop) : stop_(std::move(stop)) {}

ThreadGroup::~ThreadGroup() {
    // The list is empty after join(), so stop is called only for a group left with threads
    // unjoined.
    if (threads_.empty()) return;
    if (stop_) stop_();
    joinAll();
}

void ThreadGroup::start(unsigned count, const std::function<void(unsigned worker)>& body, unsigned first) {
    threads_.reserve(threads_.size() + count);
    for (unsigned i = 0; i < count; ++i) {
        threads_.emplace_back([this, body, worker = first + i] {
            try {
                body(worker);
            } catch (...) {
                const std::lock_guard lock(failureMutex_);
                if (!failure_) failure_ = std::current_exception();
            }
        });
    }
}

void ThreadGroup::joinAll() {
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

void ThreadGroup::join() {
    joinAll();
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void runOnThreads(unsigned threads, const std::function<void(unsigned worker)>& body, std::function<void()> stop) {
    ThreadGroup helpers(std::move(stop));
    // The caller is worker 0: a count of 4 starts helpers 1 to 3, while 0 or 1 starts none.
    helpers.start(std::max(threads, 1u) - 1, body, 1);
    body(0);
    helpers.join();
}

}  // namespace tamblet
