#include "ui/win32/win32_seams.h"

#include <commdlg.h>
#include <commctrl.h>
#include <shlobj.h>

#include <vector>

#include "ui/error_report.h"
#include "ui/pasted_path.h"
#include "platform/win32_text.h"
#include "ui/win32/Main.h"
#include "ui/win32/gauge_window.h"

namespace tamblet::ui::win32 {

using tamblet::win32::narrow;
using tamblet::win32::widen;


void Win32BatchView::showLog(const std::string& entries) {
    // The edit control's line break is CR LF, as the entries have it.
    HWND memo = form_.control(names_.log);
    const LRESULT end = SendMessageW(memo, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(memo, EM_SETSEL, end, end);
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(widen(entries).c_str()));
    SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

void Win32BatchView::showProgressText(const std::string& text) {
    HWND label = form_.control(names_.progress);
    SetWindowTextW(label, widen(text).c_str());
    // The label is transparent and does not erase its background: what lies
    // under it is drawn again first, or the old digits stay under the new ones.
    // A gauge draws its label again after itself.
    HWND gauge = form_.control(names_.gauge);
    if (IsWindowVisible(gauge)) {
        RedrawWindow(gauge, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return;
    }
    RECT area;
    GetWindowRect(label, &area);
    MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&area), 2);
    RedrawWindow(GetParent(label), &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void Win32BatchView::showGauge(const GaugeState& gauge) { setGaugeState(form_.control(names_.gauge), gauge); }

void Win32BatchView::showMessage(const std::string& text) {
    flush();
    dialogs_.showMessage(kApplicationTitle, text);
}

void Win32BatchView::setBusyCursor(bool busy) {
    form_.busy_ = busy;
    SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Win32BatchView::setCloseCaption(const std::string& caption) {
    SetWindowTextW(form_.control(names_.close), widen(caption).c_str());
}

void Win32BatchView::setButtonEnabled(JobButton button, bool enabled) {
    const char* name = button == JobButton::SpeedButton1   ? names_.sourceButton
                       : button == JobButton::SpeedButton2 ? names_.targetButton
                                                           : names_.start;
    EnableWindow(form_.control(name), enabled);
}

void Win32BatchView::clearLog() {
    dropPendingLog();
    SetWindowTextW(form_.control(names_.log), L"");
}

void Win32BatchView::setProgressVisible(bool visible) {
    flush();
    ShowWindow(form_.control(names_.progress), visible ? SW_SHOWNA : SW_HIDE);
}

void Win32BatchView::setBarVisible(bool visible) {
    flush();
    ShowWindow(form_.control(names_.gauge), visible ? SW_SHOWNA : SW_HIDE);
    // The progress text lies over the gauge.
    SetWindowPos(form_.control(names_.progress), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32EventPump::letEventsRun() {
    // Input (a click on Abort, a key) is let in at every call; the rest of a
    // pass, painting above all, at most once per interval.
    const ULONGLONG now = GetTickCount64();
    const bool inputWaiting = HIWORD(GetQueueStatus(QS_INPUT)) != 0;
    if (!inputWaiting && intervalMs_ > 0 && now - lastPass_ < intervalMs_) return;
    lastPass_ = now;
    if (beforePass_) beforePass_();
    if (passHook_) passHook_();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {  // for the loop that ends the program, after the job
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (takeWindowKey(message)) continue;
        if (window_ != nullptr && IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

namespace {

// What the folder browser was opened at, and what its path box held when OK was pressed.
struct FolderBrowsing {
    std::wstring start;
    std::wstring typed;
    int retries = 0;
};

// The tree of a new browser may still be filling when it is asked to select
// the start folder (wine's, slowly, with its drives), and then falls back to
// a drive's root: it is asked again every quarter second, for two seconds at most.
constexpr UINT_PTR kReselectTimer = 1;
constexpr int kReselectRetries = 8;

// Keeps the path box's text at OK: some systems return the folder selected in the tree and drop a typed path.
LRESULT CALLBACK keepTypedPath(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (message == WM_TIMER && wParam == kReselectTimer) {
        auto* browsing = reinterpret_cast<FolderBrowsing*>(data);
        // Only while the box names a drive's root (or nothing): the tree fell back there. A folder's name in it,
        // start's or one the user chose or typed, ends the retries.
        wchar_t shown[MAX_PATH] = L"";
        if (HWND box = FindWindowExW(dialog, nullptr, L"Edit", nullptr)) GetWindowTextW(box, shown, MAX_PATH);
        const std::wstring text = shown;
        const bool atRoot = text.empty() || text == L"/" || text.back() == L':' || text.ends_with(L":)");
        if (!atRoot || ++browsing->retries > kReselectRetries)
            KillTimer(dialog, kReselectTimer);
        else
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(browsing->start.c_str()));
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
        if (HWND box = FindWindowExW(dialog, nullptr, L"Edit", nullptr)) {
            std::wstring& typed = reinterpret_cast<FolderBrowsing*>(data)->typed;
            typed.assign(static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
            typed.resize(static_cast<std::size_t>(GetWindowTextW(box, typed.data(), static_cast<int>(typed.size()))));
        }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(dialog, keepTypedPath, 0);
    return DefSubclassProc(dialog, message, wParam, lParam);
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::optional<std::string> Win32Dialogs::browseForFolder(const std::string& prompt, const std::string& startFolder) {
    const std::wstring title = widen(prompt);
    FolderBrowsing browsing{widen(startFolder), {}};
    // The resizable browser with a box for a typed or pasted path and "Make New Folder"; it needs COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOW info{};
    info.hwndOwner = owner_;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    // Opened at the field's folder: the browser selects it once it stands.
    info.lpfn = [](HWND dialog, UINT message, LPARAM, LPARAM data) -> int {
        if (message != BFFM_INITIALIZED) return 0;
        auto* browsing = reinterpret_cast<FolderBrowsing*>(data);
        SetWindowSubclass(dialog, keepTypedPath, 0, reinterpret_cast<DWORD_PTR>(browsing));
        if (!browsing->start.empty()) {
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(browsing->start.c_str()));
            SetTimer(dialog, kReselectTimer, 250, nullptr);
        }
        return 0;
    };
    info.lParam = reinterpret_cast<LPARAM>(&browsing);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (SUCCEEDED(com)) CoUninitialize();
    if (item == nullptr) return std::nullopt;
    // Room for long paths: a path cut at 259 characters would name another folder.
    std::vector<wchar_t> path(32768, L'\0');
    const bool ok = SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(item);
    const std::wstring selected = ok ? std::wstring(path.data()) : std::wstring();
    const std::string answer =
        folderFromBrowser(narrow(browsing.typed), narrow(selected), [](const std::string& folder) { return isFolder(widen(folder)); });
    if (answer.empty()) return std::nullopt;
    return answer;
}

std::optional<std::vector<wchar_t>> Win32Dialogs::fileDialog(bool save, bool several, const std::string& filter,
                                                              const std::string& proposed, const std::string& folder) {
    std::wstring filters = widen(filter);
    filters.push_back(L'\0');
    filters += widen(filter);
    filters.push_back(L'\0');
    std::vector<wchar_t> name(several ? 1 << 20 : 32768, L'\0');  // several: a folder and many names
    const std::wstring proposedWide = widen(proposed);
    std::copy(proposedWide.begin(), proposedWide.begin() + std::min<std::size_t>(proposedWide.size(), name.size() - 1), name.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    const std::wstring initialFolder = widen(folder);
    if (!folder.empty()) dialog.lpstrInitialDir = initialFolder.c_str();
    // A name typed without extension opens NAME.wav (or the filter's); a descriptor keeps the name as typed.
    const std::wstring extension = widen(filterExtension(filter));
    if (!save && !extension.empty()) dialog.lpstrDefExt = extension.c_str();
    // No check that the file exists, no question before replacing; the
    // process's current folder stays (every path is used in full).
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (several) dialog.Flags |= OFN_ALLOWMULTISELECT;
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen) return std::nullopt;
    return name;
}

std::optional<std::string> Win32Dialogs::openFile(const std::string& filter, const std::string& proposedPath,
                                                  const std::string& folder) {
    const auto name = fileDialog(false, false, filter, proposedPath, folder);
    if (!name) return std::nullopt;
    return narrow(name->data());
}

std::vector<std::string> Win32Dialogs::openFiles(const std::string& filter, const std::string& folder) {
    std::vector<std::string> chosen;
    const auto names = fileDialog(false, true, filter, "", folder);
    if (!names) return chosen;
    // One file: its whole path. Several: the folder, then each name, each ended by a nul, the last by two.
    const wchar_t* at = names->data();
    const std::wstring first = at;
    at += first.size() + 1;
    if (*at == L'\0') {
        chosen.push_back(narrow(first));
        return chosen;
    }
    const std::wstring folderPath = first.empty() || first.back() == L'\\' ? first : first + L'\\';
    while (*at != L'\0') {
        const std::wstring file = at;
        chosen.push_back(narrow(folderPath + file));
        at += file.size() + 1;
    }
    return chosen;
}

std::optional<std::string> Win32Dialogs::saveFile(const std::string& filter, const std::string& proposedName,
                                                  const std::string& folder) {
    const auto name = fileDialog(true, false, filter, proposedName, folder);
    if (!name) return std::nullopt;
    return narrow(name->data());
}

namespace {

// A dialog template built in memory: no resource file for a dialog this small.
class DialogTemplate {
public:
    DialogTemplate(const std::wstring& title, short width, short height) {
        align();
        add(DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER));
        add(DWORD(0));  // extended style
        countAt_ = words_.size();
        add(WORD(0));   // controls, counted as they come
        add(WORD(0)), add(WORD(0)), add(WORD(width)), add(WORD(height));
        add(WORD(0)), add(WORD(0));  // no menu, the standard class
        addText(title);
        add(WORD(8));
        addText(L"MS Shell Dlg");
    }
    void control(WORD kind, const std::wstring& text, DWORD style, short x, short y, short width, short height, WORD id) {
        align();
        add(DWORD(WS_CHILD | WS_VISIBLE | style));
        add(DWORD(0));
        add(WORD(x)), add(WORD(y)), add(WORD(width)), add(WORD(height));
        add(id);
        add(WORD(0xFFFF)), add(kind);  // a predefined class by its number
        addText(text);
        add(WORD(0));  // no creation data
        ++words_[countAt_];
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void align() {
        if (words_.size() % 2 != 0) words_.push_back(0);  // each part starts on a DWORD
    }
    void add(WORD word) { words_.push_back(word); }
    void add(DWORD dword) { add(WORD(dword & 0xFFFF)), add(WORD(dword >> 16)); }
    void addText(const std::wstring& text) {
        words_.insert(words_.end(), text.begin(), text.end());
        words_.push_back(0);
    }
    std::vector<WORD> words_;
    std::size_t countAt_ = 0;
};

constexpr WORD kButtonClass = 0x0080, kStaticClass = 0x0082, kListBoxClass = 0x0083;
constexpr WORD kListId = 100;

struct Choice {
    const std::vector<std::string>* items;
    int current;
    int chosen = -1;
};

INT_PTR CALLBACK choiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* choice = reinterpret_cast<Choice*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            choice = reinterpret_cast<Choice*>(lParam);
            HWND list = GetDlgItem(dialog, kListId);
            for (const std::string& item : *choice->items) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(item).c_str()));
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(choice->current), 0);
            SetFocus(list);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam);
            if (id == IDOK || (id == kListId && HIWORD(wParam) == LBN_DBLCLK)) {
                choice->chosen = static_cast<int>(SendDlgItemMessageW(dialog, kListId, LB_GETCURSEL, 0, 0));
                EndDialog(dialog, choice->chosen >= 0 ? IDOK : IDCANCEL);
                return TRUE;
            }
            if (id == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        }
    }
    return FALSE;
}

}  // namespace

std::optional<int> Win32Dialogs::chooseItem(const std::string& title, const std::string& prompt, const std::vector<std::string>& items,
                                            int current) {
    DialogTemplate form(widen(title), 260, 150);
    form.control(kStaticClass, widen(prompt), SS_LEFT | SS_NOPREFIX, 7, 7, 246, 10, 0xFFFF);
    form.control(kListBoxClass, L"", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 7, 20, 246, 100, kListId);
    form.control(kButtonClass, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 149, 128, 50, 14, IDOK);
    form.control(kButtonClass, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 203, 128, 50, 14, IDCANCEL);
    Choice choice{&items, current};
    if (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), form.get(), owner_, choiceProc, reinterpret_cast<LPARAM>(&choice)) != IDOK)
        return std::nullopt;
    return choice.chosen;
}

namespace {

thread_local HHOOK boxHook = nullptr;

// Esc answers a Yes/No question with No, as it closes every other box.
LRESULT CALLBACK escapeSaysNo(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && GetDlgItem(box, IDCANCEL) == nullptr && GetDlgItem(box, IDNO) != nullptr) {
        EndDialog(box, IDNO);
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(box, escapeSaysNo, 0);
    return DefSubclassProc(box, message, wParam, lParam);
}

// Some systems size a message box by its text alone and cut a longer title
// short: the box is made wide enough for its title, its buttons kept in the middle.
LRESULT CALLBACK fitBoxToTitle(int code, WPARAM wParam, LPARAM lParam) {
    if (code != HCBT_ACTIVATE) return CallNextHookEx(boxHook, code, wParam, lParam);
    HWND box = reinterpret_cast<HWND>(wParam);
    UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
    SetWindowSubclass(box, escapeSaysNo, 0, 0);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    wchar_t title[256] = {};
    GetWindowTextW(box, title, 256);
    HDC dc = GetDC(box);
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, title, static_cast<int>(wcslen(title)), &extent);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(box, dc);
    // The title, the icon and close button of the caption, the borders, and room to spare.
    const int needed = extent.cx + 2 * metrics.iCaptionWidth + 4 * GetSystemMetrics(SM_CXFRAME) + 24;
    RECT frame{};
    GetWindowRect(box, &frame);
    const int shift = (needed - (frame.right - frame.left)) / 2;
    if (shift > 0) {
        SetWindowPos(box, nullptr, frame.left - shift, frame.top, needed, frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        EnumChildWindows(
            box,
            [](HWND child, LPARAM by) -> BOOL {
                wchar_t kind[16] = {};
                GetClassNameW(child, kind, 16);
                if (lstrcmpiW(kind, L"Button") != 0) return TRUE;
                RECT r{};
                GetWindowRect(child, &r);
                MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
                SetWindowPos(child, nullptr, r.left + static_cast<int>(by), r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                return TRUE;
            },
            shift);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int messageBox(HWND owner, const std::string& title, const std::string& text, UINT style) {
    boxHook = SetWindowsHookExW(WH_CBT, fitBoxToTitle, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(owner, widen(text).c_str(), widen(title).c_str(), style);
    if (boxHook != nullptr) UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
    return answer;
}

}  // namespace

void Win32Dialogs::showMessage(const std::string& title, const std::string& text) { messageBox(owner_, title, text, MB_OK); }

void Win32Dialogs::showInformation(const std::string& title, const std::string& text) {
    messageBox(owner_, title, text, MB_OK | MB_ICONINFORMATION);
}

void Win32Dialogs::showError(const std::string& title, const std::string& text) { messageBox(owner_, title, text, MB_OK | MB_ICONERROR); }

bool Win32Dialogs::askYesNo(const std::string& title, const std::string& text) {
    return messageBox(owner_, title, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace tamblet::ui::win32
