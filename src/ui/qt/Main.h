#pragma once
// TfrmMain: the main window in Qt Widgets. Five tabs: the extraction job
// ("SMF -> WAV/MP3"), the packaging job ("WAV -> BSC/SMF"), the batch
// packing job ("WAV/MP3 -> SMF/BSC", laid out like the first), the sounds
// browser ("Sounds") and the mod builder ("Mod"). The controls
// carry their design names as object names; the handlers' logic lives in
// MainForm, shared with the Win32 window.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <memory>

#include "jobs/seams/abort_flag.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "ui/main_form.h"
#include "ui/qt/anchored_page.h"
#include "ui/qt/gauge_widget.h"
#include "ui/qt/qt_event_pump.h"
#include "ui/qt/qt_batch_view.h"
#include "ui/qt/mod_page.h"
#include "ui/qt/sounds_page.h"
#include "ui/window_tabs.h"

namespace tamblet::ui {

struct WindowServices {
    FileSystem& fileSystem;
    Registry& registry;
    Dialogs* dialogs = nullptr;  // nullptr: Qt's own dialogs
    std::string startFolder;     // the source text when the game is not found
    AudioOut* audio = nullptr;   // nullptr: Qt Multimedia's default output
    ProgramStarter* starter = nullptr;  // nullptr: QProcess starts the game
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
    // The third tab.
    AnchoredPage* Tab3;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* edtPackSourceFolder;
    QLineEdit* edtPackTargetFolder;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QPlainTextEdit* Memo2;
    GaugeWidget* Bar2;
    QLabel* lblProgress2;
    QPushButton* btnPackStart;
    QPushButton* btnPackClose;
    QLabel* Label5;
    QLineEdit* edtPackOriginals;
    QToolButton* SpeedButton5;  // a folder of originals
    QCheckBox* chkPackConvert;
    QCheckBox* chkPackLoudness;
    QToolButton* SpeedButton6;  // an archive of originals
    QToolButton* btnPackGame;   // the game's module as the originals
    QToolButton* btnSourceGame;  // the first tab's source: the game's sounds again
    // The fourth tab: the sounds, found, heard and extracted one by one.
    AnchoredPage* Tab4;
    std::unique_ptr<SoundsPage> Sounds;
    AnchoredPage* Tab5;
    std::unique_ptr<ModPage> Mod;

    // The handlers.
    void FormCreate();
    void SpeedButtonClick();
    void btnStartClick();
    void btnCloseClick();
    void Button1Click();
    void btnPackStartClick();
    void btnPackCloseClick();

    QtEventPump& eventPump() { return *pump_; }
    bool jobRunning() const { return form_->jobRunning(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The controls of a tab laid out like the first.
    struct BatchTab {
        QLabel* sourceLabel;
        QLabel* targetLabel;
        QLineEdit* source;
        QLineEdit* target;
        QToolButton* sourceButton;
        QToolButton* targetButton;
        QPlainTextEdit* log;
        GaugeWidget* gauge;
        QLabel* progress;
        QPushButton* start;
        QPushButton* close;
    };
    BatchTab createBatchTab(QWidget* page, const std::array<const char*, 11>& names, const char* sourceText);
    void createComponents();
    void setDesignLook();

    // FormControls
    std::string sourceFolderText() override;
    std::string targetFolderText() override;
    void setSourceFolderText(const std::string& text) override;
    void setTargetFolderText(const std::string& text) override;
    void setSourceFolderHint(const std::string& hint) override;
    void selectFirstTab() override;
    std::string closeCaption() override;
    void closeWindow() override;
    std::string packSourceFolderText() override;
    std::string packTargetFolderText() override;
    void setPackSourceFolderText(const std::string& text) override;
    void setPackTargetFolderText(const std::string& text) override;
    std::string packCloseCaption() override;
    std::string packOriginalsText() override;
    void setPackOriginalsText(const std::string& text) override;
    bool packConvertChecked() override;
    bool packLoudnessChecked() override;

    WindowServices services_;
    AbortFlag abort_;
    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_ = nullptr;
    std::unique_ptr<QtBatchView> view_;
    std::unique_ptr<QtBatchView> packView_;
    std::unique_ptr<QtEventPump> pump_;
    std::unique_ptr<MainForm> form_;
    std::unique_ptr<AudioOut> ownAudio_;
    std::unique_ptr<TabVisits> visits_;
};

// The window's caption: the tool and its version.
QString windowCaption();

}  // namespace tamblet::ui
