/*
 * Binds the collecting view to one tab's widgets and to the dialogs used for messages. The base
 * collects the output and calls the private overrides to show it; the public ones act on the
 * widgets directly.
 */
#pragma once
// A batch job's view on the Qt widgets of its tab.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "jobs/seams/dialogs.h"
#include "ui/collecting_view.h"
#include "ui/qt/gauge_widget.h"

namespace tamblet::ui {

// Plain pointers, copied into the view and not deleted by it: the widgets have to exist for as
// long as the view is called.
struct BatchTabWidgets {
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

class QtBatchView final : public CollectingView {
public:
    QtBatchView(BatchTabWidgets widgets, Dialogs& dialogs) : w_(widgets), dialogs_(dialogs) {}

    void showMessage(const std::string& text) override;
    void setBusyCursor(bool busy) override;
    void setCloseCaption(const std::string& caption) override;
    void setButtonEnabled(JobButton button, bool enabled) override;
    void clearLog() override;
    void setProgressVisible(bool visible) override;
    void setBarVisible(bool visible) override;

private:
    void showLog(const std::string& entries) override;
    void showProgressText(const std::string& text) override;
    void showGauge(const GaugeState& gauge) override { w_.Bar->setState(gauge); }

    BatchTabWidgets w_;
    Dialogs& dialogs_;
    // True while this view has its own wait cursor on Qt's stack.
    bool busy_ = false;
};

}  // namespace tamblet::ui
