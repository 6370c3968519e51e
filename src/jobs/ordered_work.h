#pragma once
// Several threads working through a list whose results must be seen in list
// order: each item is started once, in increasing order; a short step of each
// item can be taken in list order (InOrder); the calling thread reports every
// finished item in list order while later ones are still being worked on.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace tamblet {

// Lets the items take turns, in list order, for a step that must see every
// earlier item's step done (claiming an output name, say).
class InOrder {
public:
    /// Waits for index's turn, runs step, and passes the turn on, also when
    /// step throws. Every started index must take its turn exactly once.
    void take(std::size_t index, const std::function<void()>& step);

private:
    std::mutex mutex_;
    std::condition_variable turnPassed_;
    std::size_t turn_ = 0;
};

struct OrderedWorkSteps {
    // Does the whole work of one item on a worker thread; must not throw.
    std::function<void(std::size_t index)> work;
    // Runs on the calling thread for each finished item, in list order.
    std::function<void(std::size_t index)> report;
    // Asked on the calling thread before an item is reported and while it
    // waits; once true, no further item is started (the started ones finish
    // and are reported).
    std::function<bool()> stopStarting;
};

// Works through items 0..count-1 with up to threads workers; returns how many
// were started (all of them reported).
std::size_t runOrderedWork(std::size_t count, unsigned threads, const OrderedWorkSteps& steps);

}  // namespace tamblet
