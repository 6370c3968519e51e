#pragma once
// The "Mod" tab in plain Win32: edits, radio buttons, a drop-down list of
// the install's mods, the list of them with Export, Install and Remove, the log, the start line with Copy, and the tab's logic
// (ModTab) behind them; the game is started with CreateProcess.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/mod_tab.h"

namespace tamblet::ui::win32 {

// Starts a program detached, in its folder, with CreateProcess.
class Win32ProgramStarter final : public ProgramStarter {
public:
    bool start(const ProgramStart& start, std::string& whyNot) override;
};

class Win32ModPage final : private ModTabView {
public:
    /// Makes the tab's controls on page; registerControl hands them to the window,
    /// which places them from the layout table and forwards their messages here.
    Win32ModPage(HWND page, HFONT font, const std::function<void(const char*, HWND)>& registerControl);
    ~Win32ModPage() override;
    void start(FileSystem& fileSystem, Registry& registry, Dialogs& dialogs, ProgramStarter* starter);
    ModTab& logic() { return *tab_; }
    bool started() const { return tab_ != nullptr; }
    /// The list of installed mods.
    HWND modsList() const { return mods_; }
    /// A WM_COMMAND of one of the tab's controls; true when handled.
    bool command(HWND from, WORD code);
    void tick() {
        if (tab_) tab_->tick();
    }
    /// The folder buttons are drawn by the window, like its other folder buttons.
    bool isFolderButton(HWND window) const { return window == sourceButton_ || window == gameButton_; }

private:
    std::string modName() override;
    std::string sourceFolder() override;
    std::string gameFolder() override;
    bool looseFiles() override;
    std::string intoMod() override;
    void setSourceFolder(const std::string& text) override;
    void setGameFolder(const std::string& text) override;
    void setIntoChoices(const std::vector<std::string>& mods) override;
    void clearLog() override;
    void appendLog(const std::string& line) override;
    void setStartLine(const std::string& text) override;
    void setBuildEnabled(bool enabled) override;
    void setModRows(const std::vector<ModRow>& rows) override;
    std::string chosenMod() override;
    void setStartEnabled(bool enabled) override;
    void copyToClipboard(const std::string& text) override;

    HWND page_, name_, source_, sourceButton_, game_, gameButton_, archives_, loose_, into_, build_, log_, startLine_, copy_, start_;
    HWND mods_, export_, install_, remove_;
    std::vector<ModRow> rows_;
    Win32ProgramStarter ownStarter_;
    std::unique_ptr<ModTab> tab_;
};

}  // namespace tamblet::ui::win32
