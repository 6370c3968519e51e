#pragma once
// The part of a batch job's view that both windows share: log lines,
// the progress text and the gauge are collected as the job reports them and
// shown at display rate, so a run of thousands of small files is not slowed
// down by drawing each one. A window supplies how each is shown, and the
// operations that take effect at once (buttons, captions, cursor, visibility).
#include <chrono>
#include <string>

#include "jobs/seams/batch_view.h"
#include "ui/gauge.h"

namespace tamblet::ui {

class CollectingView : public BatchView {
public:
    // Shows everything collected so far.
    void flush();
    // Shows the progress, and the log too when it was not shown for a while:
    // adding a few lines to a log control costs about as much as adding many.
    void refresh();

    void appendLog(const std::string& entry) final;
    void setProgressText(const std::string& text) final;
    void setBarPosition(int position) final { gauge_.setPosition(position); }
    void setBarMinimum(int minimum) final;
    void setBarMaximum(int maximum) final;
    void advanceBar() final { gauge_.advance(); }
    void fileSkipped(const std::string&, const std::string&) override {}

protected:
    // Entries as collected: each followed by CR LF, line breaks inside as written.
    virtual void showLog(const std::string& entries) = 0;
    virtual void showProgressText(const std::string& text) = 0;
    virtual void showGauge(const GaugeState& gauge) = 0;
    // Forgets log lines not shown yet (the log is being cleared).
    void dropPendingLog() { pendingLog_.clear(); }

private:
    static constexpr std::chrono::milliseconds kLogInterval{100};
    void flushLog();
    void flushProgress();

    std::string pendingLog_;
    std::string progressText_;
    bool progressChanged_ = false;
    GaugeState gauge_;
    std::chrono::steady_clock::time_point logShownAt_{};
};

}  // namespace tamblet::ui
