/*
 * Puts a batch job's log, progress text, gauge and button states on the widgets of its tab. The
 * private show functions write out what the collecting base hands them, while messages and changes
 * of visibility call flush() before they act. Text goes to the widgets as QString.
 */
#include "ui/qt/qt_batch_view.h"

#include <QApplication>
#include <QTextCursor>

#include "ui/error_report.h"

namespace tamblet::ui {

void QtBatchView::showLog(const std::string& entries) {
    // The memo keeps lines; CR LF is one line break.
    QString text = QString::fromStdString(entries);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Inserted text lands at the cursor and replaces a selection, so a click in the memo would
    // otherwise decide where the log goes on. The second move brings the end back into view.
    w_.Memo->moveCursor(QTextCursor::End);
    w_.Memo->insertPlainText(text);
    w_.Memo->moveCursor(QTextCursor::End);
}

void QtBatchView::showProgressText(const std::string& text) { w_.lblProgress->setText(QString::fromStdString(text)); }

void QtBatchView::showMessage(const std::string& text) {
    flush();
    dialogs_.showMessage(kApplicationTitle, text);
}

void QtBatchView::setBusyCursor(bool busy) {
    // Qt stacks override cursors: two pushes would need two restores, so a repeated call is
    // dropped.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void QtBatchView::setCloseCaption(const std::string& caption) {
    w_.btnClose->setText(QString::fromStdString(caption));
}

void QtBatchView::setButtonEnabled(JobButton button, bool enabled) {
    switch (button) {
        case JobButton::SpeedButton1: w_.SpeedButton1->setEnabled(enabled); break;
        case JobButton::SpeedButton2: w_.SpeedButton2->setEnabled(enabled); break;
        case JobButton::btnStart: w_.btnStart->setEnabled(enabled); break;
    }
}

void QtBatchView::clearLog() {
    dropPendingLog();
    w_.Memo->clear();
}

void QtBatchView::setProgressVisible(bool visible) {
    flush();
    w_.lblProgress->setVisible(visible);
}

void QtBatchView::setBarVisible(bool visible) {
    flush();
    w_.Bar->setVisible(visible);
    if (visible) w_.lblProgress->raise();  // the text lies over the gauge
}

}  // namespace tamblet::ui
