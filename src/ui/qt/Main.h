#pragma once
// TfrmMain: the main window in Qt Widgets. Two tabs: the extraction job
// ("SMF -> WAV/MP3") and the packaging job ("WAV -> BSC/SMF"). The controls
// carry their design names as object names; the handlers' logic lives in
// MainForm, shared with the Win32 window.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "jobs/abort_flag.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "ui/main_form.h"
#include "ui/qt/anchored_page.h"
#include "ui/qt/gauge_widget.h"
#include "ui/qt/qt_event_pump.h"
#include "ui/qt/qt_extraction_view.h"

namespace tamblet::ui {

struct WindowServices {
    FileSystem& fileSystem;
    Registry& registry;
    Dialogs* dialogs = nullptr;  // nullptr: Qt's own dialogs
    std::string startFolder;     // the source text when the game is not found
};

class TfrmMain final : public QWidget, private FormControls {
public:
    explicit TfrmMain(WindowServices services, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The components, under their design names.
    QTabWidget* PageControl1;
    AnchoredPage* Tab1;
    AnchoredPage* Tab2;
    QLabel* Label1;
    QLabel* Label2;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    GaugeWidget* Bar;
    QLabel* lblProgress;
    QLineEdit* edtSourceFolder;
    QLineEdit* edtTargetFolder;
    QPlainTextEdit* Memo;
    QPushButton* btnStart;
    QPushButton* btnClose;
    QPushButton* Button1;
    QFileDialog* OpenDialog;
    QFileDialog* SaveDialog;

    // The handlers.
    void FormCreate();
    void SpeedButtonClick();
    void btnStartClick();
    void btnCloseClick();
    void Button1Click();

    QtEventPump& eventPump() { return *pump_; }
    bool jobRunning() const { return form_->jobRunning(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createComponents();
    void setDesignLook();

    // FormControls
    void setSourceFolderText(const std::string& text) override;
    void setTargetFolderText(const std::string& text) override;
    void setSourceFolderHint(const std::string& hint) override;
    void selectFirstTab() override;
    std::string closeCaption() override;
    void closeWindow() override;

    WindowServices services_;
    AbortFlag abort_;
    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_ = nullptr;
    std::unique_ptr<QtExtractionView> view_;
    std::unique_ptr<QtEventPump> pump_;
    std::unique_ptr<MainForm> form_;
};

// The window's caption: the tool and its version.
QString windowCaption();

}  // namespace tamblet::ui
