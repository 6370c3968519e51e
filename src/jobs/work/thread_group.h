#pragma once
// Threads started for one piece of work and always joined: the one way the
// jobs run work on several threads. A thread's exception is kept and thrown
// again by join() on the caller's thread (the first one, if several threw);
// when the caller leaves early (its own share threw), the group is told to
// stop and every thread is joined before the exception goes on, so nothing
// ends the program and nothing outlives what it works on.
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tamblet {

class ThreadGroup {
public:
    /// stop is called before the joins of a group that is destroyed unjoined
    /// (the caller is unwinding): it must make every thread's body return
    /// soon (set a flag, wake a waiting thread). May be null.
    explicit ThreadGroup(std::function<void()> stop = {});
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    /// Starts count threads, each running body(first + i) for i in 0..count-1.
    void start(unsigned count, const std::function<void(unsigned worker)>& body, unsigned first = 0);
    /// Waits for every thread; then throws the first exception one of them threw.
    void join();

private:
    void joinAll();

    std::function<void()> stop_;
    std::vector<std::thread> threads_;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

/// Runs body(worker) for worker 0..threads-1: worker 0 on the calling thread,
/// the others on threads of their own, and returns once all have returned.
/// The first exception any of them threw is thrown again after every thread
/// is joined. stop, when given, is called when the caller's share throws, so
/// that the others end early.
void runOnThreads(unsigned threads, const std::function<void(unsigned worker)>& body, std::function<void()> stop = {});

}  // namespace tamblet
