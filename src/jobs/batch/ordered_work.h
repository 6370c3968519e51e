#pragma once
// Several threads working through a list whose results must be seen in list
// order: items are started in increasing order, in runs of neighbours (files
// of one folder go to one thread, so that two threads seldom write into one
// folder at once); the calling thread reports every finished item in list
// order while later ones are still being worked on.
#include <cstddef>
#include <functional>

namespace tamblet {

struct OrderedWorkSteps {
    // Does the whole work of one item on a worker thread; must not throw.
    // worker (0 .. threads-1) names the thread, for state kept between its items:
    // MinGW's thread_local objects with destructors can corrupt the heap at thread exit.
    std::function<void(std::size_t index, unsigned worker)> work;
    // Runs on the calling thread for each finished item, in list order.
    std::function<void(std::size_t index)> report;
    // Asked before every item, on any thread; once true, no further item is
    // started (the started ones finish and are reported). Must be cheap.
    std::function<bool()> stopStarting;
    // Runs on a worker thread for each item of its run that it will not start
    // after the stop; such items are not reported. May be null.
    std::function<void(std::size_t index)> abandon;
    // The end of the run of neighbours that starts at index (at least index + 1).
    std::function<std::size_t(std::size_t index)> runEnd;
};

// The longest run of neighbours given to one thread at a time.
inline constexpr std::size_t kLongestRun = 256;

// At most this many items are between started and reported at any time, so
// a caller can keep the items' results in a ring of this size.
constexpr std::size_t itemsInFlight(unsigned threads) { return static_cast<std::size_t>(threads) * 1024 + kLongestRun; }

// Works through items 0..count-1 with up to threads workers; returns how many
// were started (all of them reported, in list order).
std::size_t runOrderedWork(std::size_t count, unsigned threads, const OrderedWorkSteps& steps);

}  // namespace tamblet
