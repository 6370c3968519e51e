#pragma once
// A tab's long work on a thread of its own, while the window stays live: the
// window starts it, looks at its progress at display rate, may cancel it, and
// takes its result once it is ready. The thread is always joined: by take(),
// discard() or the destructor.
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "jobs/seams/abort_flag.h"

namespace tamblet {

// How far the work is: done of total (total 0 while not known). Written by
// the work, read by the window, without a lock.
class TaskProgress {
public:
    void set(std::size_t done, std::size_t total) {
        total_.store(total, std::memory_order_relaxed);
        done_.store(done, std::memory_order_relaxed);
    }
    std::size_t done() const { return done_.load(std::memory_order_relaxed); }
    std::size_t total() const { return total_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> done_{0}, total_{0};
};

// Started, looked at and taken on one thread (the window's); the work runs on its own.
template <class Result>
class BackgroundTask {
public:
    /// The work: gets the flag that asks it to stop (it looks now and then)
    /// and its progress to keep up to date.
    using Work = std::function<Result(const AbortFlag& cancel, TaskProgress& progress)>;

    BackgroundTask() = default;
    ~BackgroundTask() { discard(); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    /// Starts work on a thread of its own. A task still running is cancelled
    /// and waited for first (its result is dropped).
    void start(Work work) {
        discard();
        cancel_.clear();
        progress_.set(0, 0);
        ready_.store(false, std::memory_order_relaxed);
        started_ = true;
        thread_ = std::thread([this, work = std::move(work)] {
            try {
                result_.emplace(work(cancel_, progress_));
            } catch (...) {
                failure_ = std::current_exception();
            }
            ready_.store(true, std::memory_order_release);
        });
    }

    /// Started and not taken (nor discarded) yet.
    bool running() const { return started_; }
    /// Its work has ended: take() does not wait.
    bool ready() const { return started_ && ready_.load(std::memory_order_acquire); }
    /// Asks the work to stop at its next look; take() or discard() waits for it.
    void cancel() { cancel_.set(); }
    /// Cancel has been asked for (the work may still run to its next look).
    bool cancelled() const { return cancel_.isSet(); }
    const TaskProgress& progress() const { return progress_; }

    /// Waits for the work to end and gives its result; a failure of the work
    /// is thrown here. The task is then no longer running.
    Result take() {
        wait();
        started_ = false;
        if (std::exception_ptr failure = std::exchange(failure_, nullptr)) {
            result_.reset();
            std::rethrow_exception(failure);
        }
        Result result = std::move(*result_);
        result_.reset();
        return result;
    }

    /// Waits for the work to end, its result kept for take().
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

    /// Cancels the work, waits for it and drops what it gave.
    void discard() {
        cancel();
        wait();
        started_ = false;
        result_.reset();
        failure_ = nullptr;
    }

private:
    AbortFlag cancel_;
    TaskProgress progress_;
    std::optional<Result> result_;
    std::exception_ptr failure_;
    std::atomic<bool> ready_{false};
    bool started_ = false;
    std::thread thread_;
};

}  // namespace tamblet
