#pragma once
// Lets pending window events run while a job works. Input and other queued
// events are handled at every call, so an Abort click is taken in right after
// the file during which it was made; what the view collected is shown at
// most once per interval (about display rate), since drawing is what would
// slow a run of many small files down.
#include <QElapsedTimer>
#include <functional>

#include "jobs/seams/event_pump.h"

namespace tamblet::ui {

class QtEventPump final : public EventPump {
public:
    explicit QtEventPump(std::function<void()> beforePass) : beforePass_(std::move(beforePass)) { sinceLastPass_.start(); }

    void letEventsRun() override;
    // 0 shows what was collected at every call (tests of the view's order).
    void setInterval(int milliseconds) { intervalMs_ = milliseconds; }

private:
    std::function<void()> beforePass_;
    QElapsedTimer sinceLastPass_;
    int intervalMs_ = 15;
};

}  // namespace tamblet::ui
