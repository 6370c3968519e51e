/*
 * Builds the controls of a page and ties them to a ModTab, which holds the tab's logic. The
 * constructor creates each control and hands it to the window under its design name; start() then
 * creates the ModTab with this page as its view. From there command() turns control notifications
 * into ModTab calls, and ModTab reads and changes the controls through the overrides below. Text
 * is wide in the controls and narrow in the logic, so it is converted at this border. The program
 * starter at the top builds a command line and launches a process without waiting for it.
 */
#include "ui/win32/mod_page.h"

#include <commctrl.h>

#include "platform/win32_text.h"

namespace tamblet::ui::win32 {
namespace {

using tamblet::win32::narrow;
using tamblet::win32::widen;

// Controls start with no size because the window places them later. The font must be sent, as a
// new control otherwise shows the system font.
HWND make(HWND page, HFONT font, const wchar_t* windowClass, const wchar_t* caption, DWORD style, DWORD exStyle = 0) {
    HWND window = CreateWindowExW(exStyle, windowClass, caption, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, page, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return window;
}

std::string textOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring value(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, value.data(), length + 1);
    value.resize(static_cast<std::size_t>(length));
    return narrow(value);
}

// One argument of a command line as the C runtime splits it again.
std::wstring quotedArgument(const std::wstring& argument) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        // Backslashes are only counted here, since how many to write depends on the character that
        // follows the run.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. In x\"y the run is 1, so three
        // backslashes and the quote are written, which are read back as one backslash and a
        // literal quote; before other characters the run stays as it is.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

}  // namespace

bool Win32ProgramStarter::start(const ProgramStart& start, std::string& whyNot) {
    // The program comes first on the command line as well, because by convention the started
    // program finds its own name there.
    std::wstring commandLine = quotedArgument(widen(start.program));
    for (const std::string& argument : start.arguments) commandLine += L" " + quotedArgument(widen(argument));
    const std::wstring program = widen(start.program), folder = widen(start.folder);
    // Set in this process, because the null environment passed to CreateProcessW makes the child
    // inherit ours. The values therefore stay set here after the start.
    for (const auto& [name, value] : start.environment) SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable buffer. An empty folder
    // becomes nullptr, which gives the child our current directory.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.empty() ? nullptr : folder.c_str(),
                        &startup, &process)) {
        whyNot = tamblet::win32::errorText(GetLastError()) + " (" + start.program + ")";
        return false;
    }
    // Closing the handles does not end the program; it only gives up our hold on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

Win32ModPage::Win32ModPage(HWND page, HFONT font, const std::function<void(const char*, HWND)>& registerControl) : page_(page) {
    registerControl("lblModName", make(page, font, L"STATIC", widen(kModNameCaption).c_str(), SS_LEFT | SS_NOPREFIX));
    name_ = make(page, font, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    registerControl("edtModName", name_);
    registerControl("lblModSource", make(page, font, L"STATIC", widen(kModSourceCaption).c_str(), SS_LEFT | SS_NOPREFIX));
    source_ = make(page, font, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    registerControl("edtModSource", source_);
    sourceButton_ = make(page, font, L"BUTTON", L"", BS_OWNERDRAW);
    registerControl("btnModSource", sourceButton_);
    registerControl("lblModGame", make(page, font, L"STATIC", widen(kModGameCaption).c_str(), SS_LEFT | SS_NOPREFIX));
    game_ = make(page, font, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    registerControl("edtModGame", game_);
    gameButton_ = make(page, font, L"BUTTON", L"", BS_OWNERDRAW);
    registerControl("btnModGame", gameButton_);
    // WS_GROUP opens the radio group here and ends it at the drop-down list. Only the button
    // checked at the start gets WS_TABSTOP; command() moves that style along with the choice.
    archives_ = make(page, font, L"BUTTON", widen(kModArchivesCaption).c_str(), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON);
    registerControl("rbModArchives", archives_);
    loose_ = make(page, font, L"BUTTON", widen(kModLooseCaption).c_str(), BS_AUTORADIOBUTTON);
    registerControl("rbModLoose", loose_);
    SendMessageW(archives_, BM_SETCHECK, BST_CHECKED, 0);
    registerControl("lblModInto", make(page, font, L"STATIC", widen(kModIntoCaption).c_str(), SS_LEFT | SS_NOPREFIX));
    into_ = make(page, font, WC_COMBOBOXW, L"", WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST);
    registerControl("cbModInto", into_);
    build_ = make(page, font, L"BUTTON", widen(kBuildModCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    registerControl("btnBuildMod", build_);
    registerControl("lblInstalledMods", make(page, font, L"STATIC", widen(kInstalledModsCaption).c_str(), SS_LEFT | SS_NOPREFIX));
    // Single selection is what lets chosenMod() answer with one row, and LVS_SHOWSELALWAYS keeps
    // that row marked while the focus is on a button.
    mods_ = make(page, font, WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(mods_, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    const int widths[] = {130, 260, 200};
    for (int column = 0; column < 3; ++column) {
        std::wstring title = widen(kModColumns[column]);
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT | LVCF_WIDTH;
        entry.pszText = title.data();
        entry.cx = widths[column];
        ListView_InsertColumn(mods_, column, &entry);
    }
    registerControl("lvMods", mods_);
    export_ = make(page, font, L"BUTTON", widen(kModExportCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    registerControl("btnModExport", export_);
    install_ = make(page, font, L"BUTTON", widen(kModInstallCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    registerControl("btnModInstall", install_);
    remove_ = make(page, font, L"BUTTON", widen(kModRemoveCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    registerControl("btnModRemove", remove_);
    log_ = make(page, font, L"EDIT", L"", WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                WS_EX_CLIENTEDGE);
    // Zero raises the text limit to the maximum; EM_REPLACESEL in appendLog() obeys the limit, so
    // a long log would otherwise stop growing.
    SendMessageW(log_, EM_SETLIMITTEXT, 0, 0);
    registerControl("memModLog", log_);
    startLine_ = make(page, font, L"EDIT", L"", WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    registerControl("edtModStart", startLine_);
    copy_ = make(page, font, L"BUTTON", widen(kModCopyCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    registerControl("btnModCopy", copy_);
    // Disabled until the logic calls setStartEnabled(true).
    start_ = make(page, font, L"BUTTON", widen(kModStartCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED);
    registerControl("btnModStart", start_);
}

// The logic goes first, while the view and the starter it was given still exist.
Win32ModPage::~Win32ModPage() { tab_.reset(); }

// Until this has run, started() is false, command() handles nothing and logic() must not be
// called. A null starter selects the page's own one.
void Win32ModPage::start(FileSystem& fileSystem, Registry& registry, Dialogs& dialogs, ProgramStarter* starter) {
    tab_ = std::make_unique<ModTab>(ModTabServices{*this, fileSystem, registry, dialogs, starter != nullptr ? *starter : ownStarter_});
}

bool Win32ModPage::command(HWND from, WORD code) {
    if (!tab_) return false;
    // The game folder is taken over when the field loses the focus, not at each keystroke.
    if (from == game_ && code == EN_KILLFOCUS) {
        tab_->gameFolderChanged();
        return true;
    }
    // Other notifications, such as the EN_CHANGE of an edit, are reported as not handled.
    if (code != BN_CLICKED) return false;
    if (from == sourceButton_) tab_->btnModSourceClick();
    else if (from == gameButton_) tab_->btnModGameClick();
    else if (from == build_) tab_->buildClicked();
    else if (from == export_) tab_->exportClicked();
    else if (from == install_) tab_->installClicked();
    else if (from == remove_) tab_->removeClicked();
    else if (from == copy_) tab_->copyClicked();
    else if (from == start_) tab_->startClicked();
    else if (from == archives_ || from == loose_) {
        // Tab reaches the radio button chosen; the arrow keys move between the two.
        const bool loose = SendMessageW(loose_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // An auto radio button has already changed its check when the click arrives, so the state
        // read is the new one. With loose_ chosen, archives_ loses WS_TABSTOP and loose_ gains it;
        // the other style bits are written back unchanged.
        for (const auto& [button, chosen] : {std::pair{archives_, !loose}, std::pair{loose_, loose}}) {
            const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
            SetWindowLongPtrW(button, GWL_STYLE, chosen ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        }
    } else return false;
    return true;
}

// Only spaces are trimmed, at both ends; a name made of spaces alone comes back empty.
std::string Win32ModPage::modName() {
    std::string name = textOf(name_);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    return name;
}
std::string Win32ModPage::sourceFolder() { return textOf(source_); }
std::string Win32ModPage::gameFolder() { return textOf(game_); }
bool Win32ModPage::looseFiles() { return SendMessageW(loose_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::string Win32ModPage::intoMod() {
    const LRESULT chosen = SendMessageW(into_, CB_GETCURSEL, 0, 0);
    // Row 0 is the entry that stands for no mod, and CB_ERR (-1) means nothing is selected, so
    // both give an empty string. Mods start at row 1.
    if (chosen <= 0) return "";
    const LRESULT length = SendMessageW(into_, CB_GETLBTEXTLEN, chosen, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(into_, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return narrow(text);
}

void Win32ModPage::setSourceFolder(const std::string& text) { SetWindowTextW(source_, widen(text).c_str()); }
void Win32ModPage::setGameFolder(const std::string& text) { SetWindowTextW(game_, widen(text).c_str()); }

// Refills the list and keeps the choice by name, so it must be read before the reset. With row 2
// "B" chosen and a new list of a first entry and "B", row 1 is selected; if "B" is gone, the
// choice falls back to row 0.
void Win32ModPage::setIntoChoices(const std::vector<std::string>& mods) {
    const std::string current = intoMod();
    SendMessageW(into_, CB_RESETCONTENT, 0, 0);
    int chosen = 0;
    for (std::size_t i = 0; i < mods.size(); ++i) {
        // The list has no CBS_SORT style, so the entry's row equals its index in mods.
        SendMessageW(into_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(mods[i]).c_str()));
        if (i > 0 && mods[i] == current) chosen = static_cast<int>(i);
    }
    SendMessageW(into_, CB_SETCURSEL, chosen, 0);
}

void Win32ModPage::clearLog() { SetWindowTextW(log_, L""); }

void Win32ModPage::appendLog(const std::string& line) {
    const int end = GetWindowTextLengthW(log_);
    // An empty selection at the end turns the replacement below into an append, without rewriting
    // the whole log.
    SendMessageW(log_, EM_SETSEL, end, end);
    // The break goes before each line except the first, so the log never ends in an empty line of
    // its own making. The edit control needs both characters for a break.
    const std::wstring text = (end > 0 ? L"\r\n" : L"") + widen(line);
    SendMessageW(log_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void Win32ModPage::setStartLine(const std::string& text) { SetWindowTextW(startLine_, widen(text).c_str()); }
// Switches the four buttons that build or change mods as one; Copy stays usable, and Start has its
// own switch.
void Win32ModPage::setBuildEnabled(bool enabled) {
    for (HWND button : {build_, export_, install_, remove_}) EnableWindow(button, enabled);
}

void Win32ModPage::setModRows(const std::vector<ModRow>& rows) {
    // Read before rows_ is replaced, because chosenMod() looks up the selected list row in the old
    // rows_.
    const std::string chosen = chosenMod();
    rows_ = rows;
    ListView_DeleteAllItems(mods_);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const ModRow& row = rows_[index];
        // These strings own the text while the row is filled; the list view copies it, so they may
        // go at the end of the pass.
        const std::wstring cells[] = {widen(row.name), widen(row.sounds), widen(row.conflicts)};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(index);
        item.pszText = const_cast<wchar_t*>(cells[0].c_str());
        ListView_InsertItem(mods_, &item);
        for (int column = 1; column < 3; ++column) ListView_SetItemText(mods_, static_cast<int>(index), column, const_cast<wchar_t*>(cells[column].c_str()));
        // Selects the mod chosen before at its new position; if it is no longer among the rows,
        // nothing is selected.
        if (row.modName == chosen) ListView_SetItemState(mods_, static_cast<int>(index), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

std::string Win32ModPage::chosenMod() {
    // The search from -1 begins at the first row and gives -1 when none is selected, which becomes
    // an empty name. List row and rows_ index match because setModRows() inserts in order and the
    // list does not sort.
    const int row = ListView_GetNextItem(mods_, -1, LVNI_SELECTED);
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? rows_[static_cast<std::size_t>(row)].modName : std::string();
}
void Win32ModPage::setStartEnabled(bool enabled) { EnableWindow(start_, enabled); }

void Win32ModPage::copyToClipboard(const std::string& text) {
    const std::wstring wide = widen(text);
    // The page is named as owner because SetClipboardData fails after EmptyClipboard when the
    // clipboard was opened without a window. If another program holds the clipboard, the copy is
    // dropped without a message.
    if (!OpenClipboard(page_)) return;
    EmptyClipboard();
    // The clipboard takes movable memory, and the size counts bytes including the terminator:
    // "abc" needs (3 + 1) * 2 = 8.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
        std::copy_n(wide.c_str(), wide.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        // Once accepted, the memory belongs to the system and must not be freed here; only a
        // refused block is still ours.
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

}  // namespace tamblet::ui::win32
