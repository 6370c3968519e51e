#pragma once
// Lets pending window events run while a job works. A pass runs at most once
// per interval (about display rate): it shows what the view collected and
// handles every queued event, so the window repaints and an Abort click gets
// through without slowing the job down file by file.
#include <QElapsedTimer>
#include <functional>

#include "jobs/event_pump.h"

namespace tamblet::ui {

class QtEventPump final : public EventPump {
public:
    explicit QtEventPump(std::function<void()> beforePass) : beforePass_(std::move(beforePass)) { sinceLastPass_.start(); }

    void letEventsRun() override;
    // 0 makes every call a pass (tests).
    void setInterval(int milliseconds) { intervalMs_ = milliseconds; }

private:
    std::function<void()> beforePass_;
    QElapsedTimer sinceLastPass_;
    int intervalMs_ = 15;
};

}  // namespace tamblet::ui
