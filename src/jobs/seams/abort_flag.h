#pragma once
// The one "stop now" request of the program. The Abort button (or Ctrl-C on
// the command line) sets it; the search and the extraction loop read it.
// Atomic so that a signal handler may set it.
#include <atomic>

namespace tamblet {

class AbortFlag {
public:
    void set() { value_.store(true, std::memory_order_relaxed); }
    void clear() { value_.store(false, std::memory_order_relaxed); }
    bool isSet() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> value_{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
};

}  // namespace tamblet
