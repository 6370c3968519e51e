/*
 * Collects an extraction job's output in memory and writes it to the widgets in batches. The
 * append and set calls for log, progress text and gauge change just the pending state; refresh()
 * shows the progress each time and the log at longer intervals, and flush() shows both at once.
 * Messages and visibility changes flush first, so the window is up to date when they appear.
 */
#include "ui/qt/qt_extraction_view.h"

#include <QApplication>
#include <QTextCursor>

#include "jobs/error_report.h"

namespace tamblet::ui {

void QtExtractionView::flush() {
    flushLog();
    flushProgress();
}

void QtExtractionView::refresh() {
    // Adding lines to the log costs about the same for few lines as for
    // many, so the log follows at a slower pace than the progress display.
    if (sinceLogShown_.isValid() && sinceLogShown_.elapsed() < kLogIntervalMs) {
        // The timer is invalid until the first log flush, so the first refresh shows everything.
        // With refreshes at 0, 40, 80 and 120 ms, the log is written at 0 and 120.
        flushProgress();
        return;
    }
    flush();
}

void QtExtractionView::flushLog() {
    // Restarted even when nothing is pending, so an empty pass also begins a new interval.
    sinceLogShown_.start();
    if (pendingLog_.isEmpty()) return;
    // Insertion happens at the cursor, which the user may have moved or used to select text.
    w_.Memo->moveCursor(QTextCursor::End);
    w_.Memo->insertPlainText(pendingLog_);
    w_.Memo->moveCursor(QTextCursor::End);
    pendingLog_.clear();
}

void QtExtractionView::flushProgress() {
    if (progressTextChanged_) {
        w_.lblProgress->setText(progressText_);
        progressTextChanged_ = false;
    }
    w_.Bar->setState(gauge_);
}

void QtExtractionView::showMessage(const std::string& text) {
    flush();
    dialogs_.showMessage(kApplicationTitle, text);
}

void QtExtractionView::setBusyCursor(bool busy) {
    // Keeps one push for one restore on Qt's cursor stack.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void QtExtractionView::setCloseCaption(const std::string& caption) {
    w_.btnClose->setText(QString::fromStdString(caption));
}

void QtExtractionView::setButtonEnabled(JobButton button, bool enabled) {
    switch (button) {
        case JobButton::SpeedButton1: w_.SpeedButton1->setEnabled(enabled); break;
        case JobButton::SpeedButton2: w_.SpeedButton2->setEnabled(enabled); break;
        case JobButton::btnStart: w_.btnStart->setEnabled(enabled); break;
    }
}

void QtExtractionView::clearLog() {
    // Lines still waiting would otherwise turn up in the emptied memo at the next flush.
    pendingLog_.clear();
    w_.Memo->clear();
}

void QtExtractionView::appendLog(const std::string& entry) {
    // The memo keeps lines; CR LF inside an entry is one line break.
    QString text = QString::fromStdString(entry);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    pendingLog_ += text;
    pendingLog_ += QLatin1Char('\n');
}

void QtExtractionView::setProgressText(const std::string& text) {
    progressText_ = QString::fromStdString(text);
    progressTextChanged_ = true;
}

void QtExtractionView::setProgressVisible(bool visible) {
    flush();
    w_.lblProgress->setVisible(visible);
}

void QtExtractionView::setBarPosition(int position) { gauge_.setPosition(position); }

// The limit is stored before the position goes through setPosition again, so that call sees the
// new limit. The widget follows at the next flush.
void QtExtractionView::setBarMinimum(int minimum) {
    gauge_.minimum = minimum;
    gauge_.setPosition(gauge_.position);
}

void QtExtractionView::setBarMaximum(int maximum) {
    gauge_.maximum = maximum;
    gauge_.setPosition(gauge_.position);
}

void QtExtractionView::advanceBar() { gauge_.advance(); }

void QtExtractionView::setBarVisible(bool visible) {
    flush();
    w_.Bar->setVisible(visible);
    if (visible) w_.lblProgress->raise();  // the text lies over the gauge
}

}  // namespace tamblet::ui
