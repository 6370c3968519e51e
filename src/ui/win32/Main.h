#pragma once
// TfrmMain on Windows: the same window as the Qt one, in plain Win32
// controls over the same MainForm logic. The controls keep their design
// names (see control()); the layout comes from ui/form_layout.h, scaled by
// the monitor's DPI.
#include <functional>
#include <windows.h>

#include <list>
#include <map>
#include <memory>
#include <string>

#include "jobs/seams/abort_flag.h"
#include "jobs/seams/program_starter.h"
#include "platform/audio_out.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "ui/gauge.h"
#include "ui/main_form.h"
#include "ui/window_tabs.h"

namespace tamblet::ui::win32 {

struct WindowServices {
    FileSystem& fileSystem;
    Registry& registry;
    Dialogs* dialogs = nullptr;  // nullptr: the system's dialogs
    std::string startFolder;
    bool endsProgram = false;  // closing the window ends the message loop
    AudioOut* audio = nullptr;  // nullptr: waveOut
    ProgramStarter* starter = nullptr;  // nullptr: CreateProcess starts the game
};

class Win32BatchView;
class Win32EventPump;
class Win32SoundsPage;
class Win32ModPage;

class TfrmMain final : private FormControls {
public:
    explicit TfrmMain(WindowServices services);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    HWND handle() const { return frmMain_; }
    // The control of a design name ("btnStart", "Tab1", "PageControl1", ...).
    HWND control(const std::string& name) const;
    std::string text(const std::string& name) const;
    const GaugeState& gauge() const;
    Win32EventPump& eventPump() { return *pump_; }
    bool jobRunning() const { return form_->jobRunning(); }
    bool closed() const { return frmMain_ == nullptr; }
    double scale() const { return scale_; }
    Win32SoundsPage& sounds() { return *sounds_; }
    Win32ModPage& mod() { return *mod_; }
    HWND tooltips() const { return tooltip_; }

    // The handlers.
    void FormCreate();
    void SpeedButtonClick(const std::string& senderName);
    void btnStartClick();
    void btnCloseClick();
    void Button1Click();
    void btnPackStartClick();
    void btnPackCloseClick();

    // Runs the message loop until the window is closed.
    static int runMessageLoop();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void layout();
    void showPage(int index);
    // Shows a page as a click on its header does, the focus on its first control.
    void selectPage(int index);
    // Each page's tab stops and their order, from the layout table.
    void applyTabOrder();
    void addHints();
    // The keys the window handles itself before the dialog manager: Ctrl+Tab, Ctrl+A, Enter in a field.
    bool windowKey(const MSG& message);
    // Runs a job of a tab's button; the keyboard is given back to the control that had it.
    void keepingFocus(const std::function<void()>& job);
    void drawFolderButton(const DRAWITEMSTRUCT& item);
    int scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(scale_ * 960), 960); }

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
    HWND frmMain_ = nullptr;
    HWND lastFocus_ = nullptr;  // the control that had the keyboard when the window was last left
    std::map<std::string, HWND> controls_;
    HFONT font_ = nullptr;
    HBITMAP glyphs_[2] = {nullptr, nullptr};  // enabled, disabled
    HWND tooltip_ = nullptr;
    std::list<std::wstring> hintTexts_;  // what the tooltips and hints point at, for the window's life
    double scale_ = 1.0;
    SIZE referencePage_{};  // the page's size while the window has its design size
    AbortFlag abort_;
    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_ = nullptr;
    std::unique_ptr<Win32BatchView> view_;
    std::unique_ptr<Win32BatchView> packView_;
    std::unique_ptr<Win32EventPump> pump_;
    std::unique_ptr<MainForm> form_;
    std::unique_ptr<AudioOut> ownAudio_;
    std::unique_ptr<Win32SoundsPage> sounds_;
    std::unique_ptr<Win32ModPage> mod_;
    std::unique_ptr<TabVisits> visits_;
    bool busy_ = false;
    friend class Win32BatchView;
};

// The window's caption: the tool and its version.
std::wstring windowCaption();

// Every message loop that serves the window calls this first: true when the
// window took the key (Ctrl+Tab, Ctrl+A, Enter in a field) and the message is done.
bool takeWindowKey(const MSG& message);

}  // namespace tamblet::ui::win32
