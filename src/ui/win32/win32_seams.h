#pragma once
// The window seams in Win32: a batch job's view on the controls, the
// event pump, and the system's dialogs and message boxes.
#include <windows.h>

#include <functional>
#include <string>

#include "jobs/seams/dialogs.h"
#include "jobs/seams/event_pump.h"
#include "ui/collecting_view.h"

namespace tamblet::ui::win32 {

class TfrmMain;

// The design names of the controls of a tab that runs a batch job.
struct BatchTabNames {
    const char* source;
    const char* target;
    const char* sourceButton;
    const char* targetButton;
    const char* start;
    const char* close;
    const char* log;
    const char* progress;
    const char* gauge;
};
inline constexpr BatchTabNames kExtractionTabNames{"edtSourceFolder", "edtTargetFolder", "SpeedButton1", "SpeedButton2",
                                                   "btnStart", "btnClose", "Memo", "lblProgress", "Bar"};
inline constexpr BatchTabNames kPackFolderTabNames{"edtPackSourceFolder", "edtPackTargetFolder", "SpeedButton3", "SpeedButton4",
                                                   "btnPackStart", "btnPackClose", "Memo2", "lblProgress2", "Bar2"};

// A batch job's view on the Win32 controls of its tab.
class Win32BatchView final : public CollectingView {
public:
    Win32BatchView(TfrmMain& form, Dialogs& dialogs, const BatchTabNames& names)
        : form_(form), dialogs_(dialogs), names_(names) {}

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
    void showGauge(const GaugeState& gauge) override;

    TfrmMain& form_;
    Dialogs& dialogs_;
    const BatchTabNames& names_;
};

// One pass of the message queue: when input is waiting, or else at most once per interval.
class Win32EventPump final : public EventPump {
public:
    // beforePass shows what the views collected.
    Win32EventPump(std::function<void()> beforePass, HWND window) : beforePass_(std::move(beforePass)), window_(window) {}
    void letEventsRun() override;
    void setInterval(unsigned milliseconds) { intervalMs_ = milliseconds; }
    // Runs at every pass before the queued messages (tests click buttons from here).
    void setPassHook(std::function<void()> hook) { passHook_ = std::move(hook); }

private:
    std::function<void()> beforePass_;
    std::function<void()> passHook_;
    HWND window_;
    unsigned intervalMs_ = 15;
    ULONGLONG lastPass_ = 0;
};

class Win32Dialogs final : public Dialogs {
public:
    explicit Win32Dialogs(HWND owner) : owner_(owner) {}
    std::optional<std::string> browseForFolder(const std::string& prompt, const std::string& startFolder) override;
    std::optional<std::string> openFile(const std::string& filter, const std::string& proposedPath,
                                        const std::string& folder) override;
    std::vector<std::string> openFiles(const std::string& filter, const std::string& folder) override;
    std::optional<std::string> saveFile(const std::string& filter, const std::string& proposedName,
                                        const std::string& folder) override;
    std::optional<int> chooseItem(const std::string& title, const std::string& prompt, const std::vector<std::string>& items,
                                  int current) override;
    void showMessage(const std::string& title, const std::string& text) override;
    void showInformation(const std::string& title, const std::string& text) override;
    void showError(const std::string& title, const std::string& text) override;
    bool askYesNo(const std::string& title, const std::string& text) override;

private:
    // The dialog's answer: the chosen name(s) as the dialog leaves them in its buffer.
    std::optional<std::vector<wchar_t>> fileDialog(bool save, bool several, const std::string& filter,
                                                   const std::string& proposed, const std::string& folder);
    HWND owner_;
};

}  // namespace tamblet::ui::win32
