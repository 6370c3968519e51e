#pragma once
// The window seams in Win32: the extraction job's view on the controls, the
// event pump, and the system's dialogs and message boxes.
#include <windows.h>

#include <functional>
#include <string>

#include "jobs/dialogs.h"
#include "jobs/event_pump.h"
#include "jobs/extraction_view.h"
#include "ui/gauge.h"

namespace tamblet::ui::win32 {

class TfrmMain;

// Log lines, progress text and gauge are collected and shown at display rate.
class Win32ExtractionView final : public ExtractionView {
public:
    Win32ExtractionView(TfrmMain& form, Dialogs& dialogs) : form_(form), dialogs_(dialogs) {}
    void flush();
    void refresh();

    std::string sourceFolderText() override;
    std::string targetFolderText() override;
    void showMessage(const std::string& text) override;
    void setBusyCursor(bool busy) override;
    void setCloseCaption(const std::string& caption) override;
    void setButtonEnabled(JobButton button, bool enabled) override;
    void clearLog() override;
    void appendLog(const std::string& entry) override;
    void setProgressText(const std::string& text) override;
    void setProgressVisible(bool visible) override;
    void setBarPosition(int position) override { gauge_.setPosition(position); }
    void setBarMinimum(int minimum) override;
    void setBarMaximum(int maximum) override;
    void advanceBar() override { gauge_.advance(); }
    void setBarVisible(bool visible) override;
    void fileSkipped(const std::string&, const std::string&) override {}

private:
    static constexpr ULONGLONG kLogIntervalMs = 100;
    void flushLog();
    void flushProgress();

    TfrmMain& form_;
    Dialogs& dialogs_;
    std::wstring pendingLog_;
    std::wstring progressText_;
    bool progressChanged_ = false;
    GaugeState gauge_;
    ULONGLONG logShownAt_ = 0;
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
    std::optional<std::string> openFile(const std::string& filter, const std::string& proposedPath) override;
    std::optional<std::string> saveFile(const std::string& filter, const std::string& proposedName) override;
    void showMessage(const std::string& title, const std::string& text) override;
    void showInformation(const std::string& title, const std::string& text) override;
    void showError(const std::string& title, const std::string& text) override;

private:
    std::optional<std::string> fileDialog(bool save, const std::string& filter, const std::string& proposed);
    HWND owner_;
};

}  // namespace tamblet::ui::win32
