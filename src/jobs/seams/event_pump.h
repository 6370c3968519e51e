#pragma once
// "Let pending window events run": the long jobs call it at every step so the
// window repaints and a click on Abort gets through, without a second thread.

#include "jobs/seams/abort_flag.h"

namespace tamblet {

class EventPump {
public:
    virtual ~EventPump() = default;
    /// Handles what is queued and returns; a request to quit is only recorded.
    virtual void letEventsRun() = 0;
};

// For callers with no events to run (batch use).
class NoEvents final : public EventPump {
public:
    void letEventsRun() override {}
};

// A search on a thread of its own that stops when its task is cancelled:
// each step looks at cancel and sets the search's abort flag.
class CancelWatch final : public EventPump {
public:
    CancelWatch(const AbortFlag& cancel, AbortFlag& search) : cancel_(cancel), search_(search) {}
    void letEventsRun() override {
        if (cancel_.isSet()) search_.set();
    }

private:
    const AbortFlag& cancel_;
    AbortFlag& search_;
};

}  // namespace tamblet
