#pragma once
// The "Sounds" tab in plain Win32: a list view in virtual mode (it asks only
// for the rows it shows, so 50 000 stay smooth), the filter field, the
// waveform strip drawn with GDI, and the tab's logic (SoundsTab) behind them.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/sounds_tab.h"

namespace tamblet::ui::win32 {

class Win32SoundsPage final : private SoundsTabView {
public:
    /// Makes the tab's controls on page; control(name) hands them to the window,
    /// which places them from the layout table and forwards their messages here.
    Win32SoundsPage(HWND page, HFONT font, const std::function<void(const char*, HWND)>& registerControl);
    ~Win32SoundsPage() override;

    void start(AudioOut& audio, FileSystem& fileSystem, Registry& registry, Dialogs& dialogs);
    SoundsTab& logic() { return *tab_; }
    bool started() const { return tab_ != nullptr; }

    /// A WM_COMMAND or WM_NOTIFY of one of the tab's controls; true when handled.
    bool command(HWND from, WORD code);
    bool notify(const NMHDR& header, LRESULT& result);
    void tick() {
        if (tab_) tab_->tick();
    }

    /// Enter in the filter: plays the sound chosen, or the first one found.
    // Enter in the filter plays; Down goes into the list.
    void filterKey(WPARAM key);
    /// Ctrl+A in the list: every row selected.
    void selectAllRows() { ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED); }
    HWND filter() const { return filter_; }

    /// The Folder column takes the width the other columns leave (room kept for a scroll bar).
    void fitColumns();
    HWND listView() const { return list_; }
    /// The status line's tooltip: its whole text.
    std::string statusTip() const;
    HWND waveform() const { return waveform_; }

private:
    static LRESULT CALLBACK listWantsEnter(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
    void setSourceText(const std::string& text) override;
    void setStatusText(const std::string& text) override;
    void setPositionText(const std::string& text) override;
    void setPlayCaption(const std::string& caption) override;
    void rowsReset() override;
    void cellsChanged() override;
    void waveformChanged() override;
    void selectRow(int row) override;
    void setPlayEnabled(bool enabled) override;
    void setExtractCaption(const std::string& caption) override;
    void setEditsText(const std::string& text) override;
    void setAbEnabled(bool enabled) override;
    void setCompareText(const std::string& text) override;
    std::vector<int> selectedRows() const;
    static LRESULT CALLBACK waveformProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paintWaveform(HWND window);

    HWND source_, filter_, list_, waveform_, play_, position_, status_, gameButton_, folderButton_, archivesButton_, restore_, extract_;
    HWND edits_, editsButton_, editedOnly_, compare_, ab_;
    HWND statusTip_ = nullptr;     // the status line's whole text, where the line ends in "..."
    std::wstring statusText_;
    std::unique_ptr<SoundsTab> tab_;
    std::wstring cellText_;  // what the list view was last given to show
    int sortColumn_ = -1;
    bool sortDescending_ = false;
};

}  // namespace tamblet::ui::win32
