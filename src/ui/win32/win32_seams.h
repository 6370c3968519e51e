#pragma once
// The window seams in Win32: the extraction job's view on the controls, the
// event pump, and the system's dialogs and message boxes.
#include <windows.h>

#include <functional>
#include <string>

#include "jobs/dialogs.h"
#include "jobs/event_pump.h"
#include "ui/collecting_view.h"

namespace tamblet::ui::win32 {

class TfrmMain;

// The extraction job's view on the Win32 controls.
class Win32ExtractionView final : public CollectingView {
public:
    Win32ExtractionView(TfrmMain& form, Dialogs& dialogs) : form_(form), dialogs_(dialogs) {}

    std::string sourceFolderText() override;
    std::string targetFolderText() override;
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
};

// One pass of the message queue, at most once per interval.
class Win32EventPump final : public EventPump {
public:
    explicit Win32EventPump(Win32ExtractionView& view, HWND window) : view_(view), window_(window) {}
    void letEventsRun() override;
    void setInterval(unsigned milliseconds) { intervalMs_ = milliseconds; }
    // Runs at every pass before the queued messages (tests click buttons from here).
    void setPassHook(std::function<void()> hook) { passHook_ = std::move(hook); }

private:
    Win32ExtractionView& view_;
    std::function<void()> passHook_;
    HWND window_;
    unsigned intervalMs_ = 15;
    ULONGLONG lastPass_ = 0;
};

class Win32Dialogs final : public Dialogs {
public:
    explicit Win32Dialogs(HWND owner) : owner_(owner) {}
    std::optional<std::string> browseForFolder(const std::string& prompt) override;
    std::optional<std::string> openFile(const std::string& filter, const std::string& proposedPath,
                                        const std::string& folder) override;
    std::optional<std::string> saveFile(const std::string& filter, const std::string& proposedName,
                                        const std::string& folder) override;
    void showMessage(const std::string& title, const std::string& text) override;
    void showInformation(const std::string& title, const std::string& text) override;
    void showError(const std::string& title, const std::string& text) override;

private:
    std::optional<std::string> fileDialog(bool save, const std::string& filter, const std::string& proposed,
                                          const std::string& folder);
    HWND owner_;
};

}  // namespace tamblet::ui::win32
