/*
 * Reports from a job only change stored state: log entries queue up, the latest progress text
 * replaces the one before, and the gauge moves. Drawing waits for flush or refresh, which call the
 * show methods a window overrides.
 */
#include "ui/collecting_view.h"

namespace tamblet::ui {

void CollectingView::flush() {
    flushLog();
    flushProgress();
}

void CollectingView::refresh() {
    // Within 100 ms of the last log flush, queued entries stay in pendingLog_ for a later call.
    if (std::chrono::steady_clock::now() - logShownAt_ < kLogInterval) return flushProgress();
    flush();
}

void CollectingView::flushLog() {
    logShownAt_ = std::chrono::steady_clock::now();
    if (pendingLog_.empty()) return;
    showLog(pendingLog_);
    pendingLog_.clear();
}

void CollectingView::flushProgress() {
    if (progressChanged_) {
        showProgressText(progressText_);
        progressChanged_ = false;
    }
    showGauge(gauge_);
}

void CollectingView::appendLog(const std::string& entry) {
    pendingLog_ += entry;
    pendingLog_ += "\r\n";
}

void CollectingView::setProgressText(const std::string& text) {
    progressText_ = text;
    progressChanged_ = true;
}

void CollectingView::setBarMinimum(int minimum) {
    gauge_.minimum = minimum;
    // Setting the position again clamps it to the new range.
    gauge_.setPosition(gauge_.position);
}

void CollectingView::setBarMaximum(int maximum) {
    gauge_.maximum = maximum;
    gauge_.setPosition(gauge_.position);
}

}  // namespace tamblet::ui
