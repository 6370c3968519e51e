#pragma once
// The one way a test waits: for the condition it checks, asked again a
// millisecond apart, calling tick in between as a window's timer would;
// never a fixed sleep. The limit only stops a hang: under a sanitizer on a
// loaded machine a job of thousands of files takes many seconds.
#include <chrono>
#include <functional>
#include <thread>

namespace tamblet::testing {

/// True once done() holds; false when limit passed without it.
inline bool waitUntil(const std::function<bool()>& done, const std::function<void()>& tick = {},
                      std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (tick) tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tamblet::testing
