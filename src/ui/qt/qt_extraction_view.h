#pragma once
// The extraction job's view on the Qt widgets. Log lines, the progress text
// and the gauge are collected and shown at display rate (flush), so a run of
// thousands of small files is not slowed down by drawing each one.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "jobs/dialogs.h"
#include "jobs/extraction_view.h"
#include "ui/qt/gauge_widget.h"

namespace tamblet::ui {

struct ExtractionWidgets {
    QLineEdit* edtSourceFolder;
    QLineEdit* edtTargetFolder;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QPushButton* btnStart;
    QPushButton* btnClose;
    QPlainTextEdit* Memo;
    QLabel* lblProgress;
    GaugeWidget* Bar;
};

class QtExtractionView final : public ExtractionView {
public:
    QtExtractionView(ExtractionWidgets widgets, Dialogs& dialogs) : w_(widgets), dialogs_(dialogs) {}

    // Shows everything collected since the last flush.
    void flush();
    // Shows the progress, and the log when it was not shown for a while.
    void refresh();

    std::string sourceFolderText() override { return w_.edtSourceFolder->text().toStdString(); }
    std::string targetFolderText() override { return w_.edtTargetFolder->text().toStdString(); }
    void showMessage(const std::string& text) override;
    void setBusyCursor(bool busy) override;
    void setCloseCaption(const std::string& caption) override;
    void setButtonEnabled(JobButton button, bool enabled) override;
    void clearLog() override;
    void appendLog(const std::string& entry) override;
    void setProgressText(const std::string& text) override;
    void setProgressVisible(bool visible) override;
    void setBarPosition(int position) override;
    void setBarMinimum(int minimum) override;
    void setBarMaximum(int maximum) override;
    void advanceBar() override;
    void setBarVisible(bool visible) override;
    void fileSkipped(const std::string&, const std::string&) override {}

private:
    static constexpr int kLogIntervalMs = 100;
    void flushLog();
    void flushProgress();

    ExtractionWidgets w_;
    Dialogs& dialogs_;
    QString pendingLog_;
    QString progressText_;
    bool progressTextChanged_ = false;
    GaugeState gauge_;
    bool busy_ = false;
    QElapsedTimer sinceLogShown_;
};

}  // namespace tamblet::ui
