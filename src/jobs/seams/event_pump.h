#pragma once
// "Let pending window events run": the long jobs call it at every step so the
// window repaints and a click on Abort gets through, without a second thread.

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

}  // namespace tamblet
