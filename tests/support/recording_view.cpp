/*
 * Keeps two records of what a batch job does to its window: the operations as lines of text in
 * calls, in the order they came, and the state they would leave on screen. The setters here first
 * append their line and then change the state, so a test can check either the sequence or the end
 * result. The query methods only read these records.
 */
#include "support/recording_view.h"

#include <algorithm>

namespace tamblet::testing {
namespace {

const char* buttonName(JobButton button) {
    switch (button) {
        case JobButton::SpeedButton1: return "SpeedButton1";
        case JobButton::SpeedButton2: return "SpeedButton2";
        case JobButton::btnStart: return "btnStart";
    }
    return "?";
}

}  // namespace

std::vector<std::string> RecordingView::logLines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Steps past both characters of each CR LF, so two entries give two lines and no empty one at
    // the end; an empty entry still counts as a line.
    for (std::size_t at; (at = memoText.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(memoText.substr(start, at - start));
    if (start < memoText.size()) lines.push_back(memoText.substr(start));
    return lines;
}

std::vector<std::string> RecordingView::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> result;
    // The search can match only at position 0. The prefix "log " finds "log clear" as well as the
    // appended entries.
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    return result;
}

void RecordingView::showMessage(const std::string& text) {
    calls.push_back("message " + text);
    messages.push_back(text);
}

void RecordingView::setBusyCursor(bool value) {
    calls.push_back(value ? "cursor busy" : "cursor normal");
    busy = value;
}

void RecordingView::setCloseCaption(const std::string& caption) {
    calls.push_back("caption " + caption);
    closeCaption = caption;
}

void RecordingView::setButtonEnabled(JobButton button, bool value) {
    calls.push_back(std::string(value ? "enable " : "disable ") + buttonName(button));
    enabled[button] = value;
}

void RecordingView::clearLog() {
    calls.push_back("log clear");
    memoText.clear();
}

void RecordingView::appendLog(const std::string& entry) {
    calls.push_back("log " + entry);
    memoText += entry + "\r\n";
}

void RecordingView::setProgressText(const std::string& text) {
    calls.push_back("progress text " + text);
    progressText = text;
}

void RecordingView::setProgressVisible(bool visible) {
    calls.push_back(visible ? "progress show" : "progress hide");
    progressVisible = visible;
}

void RecordingView::setBarPosition(int position) {
    calls.push_back("bar position " + std::to_string(position));
    barPosition = position;
}

void RecordingView::setBarMinimum(int minimum) {
    calls.push_back("bar min " + std::to_string(minimum));
    barMinimum = minimum;
}

void RecordingView::setBarMaximum(int maximum) {
    calls.push_back("bar max " + std::to_string(maximum));
    barMaximum = maximum;
}

void RecordingView::advanceBar() {
    calls.push_back("bar advance");
    // Stops at the maximum, though the call is still recorded: at 100 of 100 the position stays
    // 100.
    barPosition = std::min(barPosition + 1, barMaximum);
}

void RecordingView::setBarVisible(bool visible) {
    calls.push_back(visible ? "bar show" : "bar hide");
    barVisible = visible;
}

void RecordingView::fileSkipped(const std::string& path, const std::string& reason) {
    // The reason goes only into skipped; calls gets just the path.
    calls.push_back("skipped " + path);
    skipped.emplace_back(path, reason);
}

}  // namespace tamblet::testing
