/*
 * Builds the controls of one tab page, turns their Win32 messages into calls on SoundsTab, and
 * carries out the view calls that come back. The constructor makes the windows and start then
 * creates tab_; until that, command and notify answer false and the strip paints only its
 * background. The list is virtual: rowsReset tells it a row count and notify supplies each cell's
 * text on request, so a change of content needs no more than an invalidation. The waveform strip
 * has a window class of its own, whose procedure finds the page through GWLP_USERDATA.
 */
#include "ui/win32/sounds_page.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32_text.h"
#include "ui/waveform_drawing.h"
#include "ui/win32/tool_tips.h"

namespace tamblet::ui::win32 {
namespace {

using tamblet::win32::narrow;
using tamblet::win32::widen;

constexpr const wchar_t* kWaveformClass = L"TambletWaveform";
// Starting widths in pixels, in the order of kColumnTitles. The second one lasts only until
// fitColumns runs.
constexpr int kColumnWidths[kColumnCount] = {160, 200, 80, 50, 30, 34, 64, 60, 60, 80};

// Controls start 0 by 0 in size and without a control id, so command and notify tell them apart by
// their handles.
HWND make(HWND page, HFONT font, const wchar_t* windowClass, const wchar_t* caption, DWORD style, DWORD exStyle = 0) {
    HWND window = CreateWindowExW(exStyle, windowClass, caption, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, page, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return window;
}

}  // namespace

Win32SoundsPage::Win32SoundsPage(HWND page, HFONT font, const std::function<void(const char*, HWND)>& registerControl) {
    // A window class belongs to the process, not to a page: registering the name again would fail,
    // and a second page can use what the first registered.
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASSW strip{};
        strip.lpfnWndProc = waveformProc;
        strip.hInstance = GetModuleHandleW(nullptr);
        strip.hCursor = LoadCursorW(nullptr, IDC_HAND);
        strip.lpszClassName = kWaveformClass;
        RegisterClassW(&strip);
    }
    registerControl("lblSoundsSource", make(page, font, L"STATIC", widen(kSoundsSourceCaption).c_str(), SS_LEFT | SS_NOPREFIX));
    source_ = make(page, font, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    registerControl("edtSoundsSource", source_);
    gameButton_ = make(page, font, L"BUTTON", widen(kSoundsGameCaption).c_str(), BS_PUSHBUTTON);
    registerControl("btnSoundsGame", gameButton_);
    folderButton_ = make(page, font, L"BUTTON", L"", BS_OWNERDRAW);
    registerControl("btnSoundsFolder", folderButton_);
    archivesButton_ = make(page, font, L"BUTTON", L"sga", BS_PUSHBUTTON);
    registerControl("btnSoundsArchives", archivesButton_);
    registerControl("lblEdits", make(page, font, L"STATIC", widen(kEditsCaption).c_str(), SS_LEFT | SS_NOPREFIX));
    edits_ = make(page, font, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    registerControl("edtEdits", edits_);
    editsButton_ = make(page, font, L"BUTTON", L"", BS_OWNERDRAW);
    registerControl("btnEditsFolder", editsButton_);
    registerControl("lblFilter", make(page, font, L"STATIC", widen(kFilterCaption).c_str(), SS_LEFT | SS_NOPREFIX));
    filter_ = make(page, font, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    registerControl("edtFilter", filter_);
    editedOnly_ = make(page, font, L"BUTTON", widen(kEditedOnlyCaption).c_str(), WS_TABSTOP | BS_AUTOCHECKBOX);
    registerControl("chkEditedOnly", editedOnly_);
    // With LVS_OWNERDATA the list stores no rows and asks for them through LVN_GETDISPINFOW;
    // LVS_SHOWSELALWAYS keeps the selection visible while the focus is in the filter.
    list_ = make(page, font, WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    for (int column = 0; column < kColumnCount; ++column) {
        // LVCOLUMNW takes a writable pointer, so the title needs a string of its own that lives
        // until the message returns.
        std::wstring title = widen(kColumnTitles[column]);
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        entry.fmt = isNumberColumn(column) ? LVCFMT_RIGHT : LVCFMT_LEFT;
        entry.cx = kColumnWidths[column];
        entry.pszText = title.data();
        SendMessageW(list_, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&entry));
    }
    registerControl("lvSounds", list_);
    // The dialog keys' handling would take Enter for the window's default button: the list wants it to play.
    SetWindowSubclass(list_, listWantsEnter, 0, 0);
    waveform_ = make(page, font, kWaveformClass, L"", 0, WS_EX_CLIENTEDGE);
    // Set only once the window exists, so messages sent during its creation find a null page;
    // waveformProc has to allow for that.
    SetWindowLongPtrW(waveform_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    registerControl("pbWaveform", waveform_);
    compare_ = make(page, font, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX);
    registerControl("lblCompare", compare_);
    play_ = make(page, font, L"BUTTON", L"Play", WS_TABSTOP | BS_PUSHBUTTON);
    registerControl("btnPlay", play_);
    ab_ = make(page, font, L"BUTTON", widen(kAbCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    EnableWindow(ab_, FALSE);
    registerControl("btnAB", ab_);
    position_ = make(page, font, L"STATIC", L"", SS_LEFT | SS_NOPREFIX);
    registerControl("lblPosition", position_);
    // Without SS_NOTIFY a static control lets the mouse through to its parent, and the tooltip
    // would never see the pointer over it.
    status_ = make(page, font, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY);
    registerControl("lblSoundsStatus", status_);
    statusTip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, page, nullptr, GetModuleHandleW(nullptr), nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId a window handle; TTF_SUBCLASS lets the tip watch that window's mouse
    // messages itself. The tool is known by hwnd and uId together, so later requests must give the
    // same pair.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = page;
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = statusText_.data();
    SendMessageW(statusTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(statusTip_, TTM_SETMAXTIPWIDTH, 0, 600);  // long texts wrap in the tip
    restore_ = make(page, font, L"BUTTON", widen(kRestoreCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    registerControl("btnRestore", restore_);
    extract_ = make(page, font, L"BUTTON", widen(kExtractSelectedCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    registerControl("btnExtractSelected", extract_);
}

// Runs ahead of the list's own procedure. Dialog key handling sends WM_GETDLGCODE with the pending
// key message in lParam; adding DLGC_WANTMESSAGE for Enter alone brings that key to the list,
// which reports it to notify as NM_RETURN. Tab and the other keys keep the list's own answer.
LRESULT CALLBACK Win32SoundsPage::listWantsEnter(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_GETDLGCODE && lParam != 0) {
        const MSG& key = *reinterpret_cast<const MSG*>(lParam);
        if ((key.message == WM_KEYDOWN || key.message == WM_CHAR) && key.wParam == VK_RETURN)
            return DefSubclassProc(list, message, wParam, lParam) | DLGC_WANTMESSAGE;
    }
    // B switches between the original and the edit (on its key press): the list's own search by typed letters does not see it.
    if (message == WM_CHAR && (wParam == 'b' || wParam == 'B')) return 0;
    // A subclass has to be taken off before its window is gone, with the same procedure and id it
    // was set with.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(list, listWantsEnter, 0);
    return DefSubclassProc(list, message, wParam, lParam);
}

// The strip belongs to the page window and may outlive this object, so its pointer back is cleared
// first and later messages find null. tab_ goes next, while the other members still exist, because
// it was given this object as its view.
Win32SoundsPage::~Win32SoundsPage() {
    if (waveform_) SetWindowLongPtrW(waveform_, GWLP_USERDATA, 0);
    tab_.reset();
}

void Win32SoundsPage::start(AudioOut& audio, FileSystem& fileSystem, Registry& registry, Dialogs& dialogs) {
    // tab_ stays null until the constructor of SoundsTab has returned, so a view call made from
    // there meets the null check in rowsReset.
    tab_ = std::make_unique<SoundsTab>(SoundsTabServices{*this, audio, fileSystem, registry, dialogs});
}

bool Win32SoundsPage::command(HWND from, WORD code) {
    if (!tab_) return false;
    if (from == filter_ && code == EN_CHANGE) {
        const int length = GetWindowTextLengthW(filter_);
        // One character more for the terminating nul, cut off again below: "abc" has length 3, is
        // read into 4 and passed on as 3.
        std::wstring typed(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(filter_, typed.data(), length + 1);
        typed.resize(static_cast<std::size_t>(length));
        tab_->filterChanged(narrow(typed));
        return true;
    }
    // The filter has had its turn, so what remains are buttons; other notifications go back to the
    // caller as not handled.
    if (code != BN_CLICKED) return false;
    // The check box is of the automatic kind and has changed its mark before BN_CLICKED arrives,
    // so BM_GETCHECK already gives the new state.
    if (from == play_) tab_->playClicked();
    else if (from == ab_) tab_->abClicked();
    else if (from == editsButton_) tab_->btnEditsClick();
    else if (from == editedOnly_) tab_->editedOnlyChanged(SendMessageW(editedOnly_, BM_GETCHECK, 0, 0) == BST_CHECKED);
    else if (from == gameButton_) tab_->btnSoundsGameClick();
    else if (from == folderButton_) tab_->btnSoundsFolderClick();
    else if (from == archivesButton_) tab_->btnSoundsArchivesClick();
    else if (from == extract_) tab_->extractSelected(selectedRows());
    else if (from == restore_) tab_->restoreClicked();
    else return false;
    return true;
}

bool Win32SoundsPage::notify(const NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != list_ || !tab_) return false;
    result = 0;
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header));
            if (info.item.mask & LVIF_TEXT) {
                // The list reads the text after this method has returned, so it must live in a
                // member; a local string would be gone by then. The next request overwrites it.
                cellText_ = widen(tab_->cell(info.item.iItem, info.item.iSubItem));
                info.item.pszText = cellText_.data();
            }
            return true;
        }
        case LVN_ITEMCHANGED: {
            const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
            // Passes on only the row that gains the focus. A row losing it has the flag in
            // uOldState alone, and a focused row that is merely selected or deselected has it in
            // both.
            if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_FOCUSED) && !(change.uOldState & LVIS_FOCUSED))
                tab_->currentRowChanged(change.iItem);
            return true;
        }
        case LVN_COLUMNCLICK: {
            const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
            // Compared before sortColumn_ is updated: clicks on columns 3, 3 and 0 sort ascending,
            // descending, ascending. The starting value -1 matches no column, so the first click
            // is always ascending.
            sortDescending_ = column == sortColumn_ ? !sortDescending_ : false;
            sortColumn_ = column;
            tab_->sortBy(static_cast<CatalogColumn>(column), sortDescending_);
            return true;
        }
        case NM_DBLCLK:
            // iItem is -1 for a double click on the empty space below the rows.
            if (const int item = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem; item >= 0) tab_->rowActivated(item);
            return true;
        case NM_RETURN:
            tab_->rowActivated(ListView_GetNextItem(list_, -1, LVNI_FOCUSED));
            return true;
        case LVN_KEYDOWN: {
            // GetKeyState is negative while a key is held, so Ctrl+B and Alt+B are left alone. The
            // character message that follows a plain B is dropped in listWantsEnter.
            const WORD key = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
            if (key == VK_SPACE) tab_->playClicked();
            // B: the original or the edit, from where they are.
            if (key == 'B' && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) tab_->abClicked();
            return true;
        }
    }
    return false;
}

// Reads the other widths from the list, so columns the user has dragged keep their size. With the
// starting widths the others take 618: in a list 1000 wide, with an edge of 2 and a scroll bar of
// 17, 1000 - 4 - 17 - 618 leaves 361. At 600 the result is -39, and the minimum of 80 applies.
void Win32SoundsPage::fitColumns() {
    RECT area;
    GetWindowRect(list_, &area);
    int others = 0;
    for (int column = 0; column < kColumnCount; ++column)
        if (column != 1) others += static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, column, 0));
    const int room = (area.right - area.left) - 2 * GetSystemMetrics(SM_CXEDGE) - GetSystemMetrics(SM_CXVSCROLL) - others;
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, 1, std::max(80, room));
}

std::vector<int> Win32SoundsPage::selectedRows() const {
    std::vector<int> rows;
    // The search begins after the item given, so -1 includes row 0, and the rows come out in
    // ascending order, each once. Nothing selected gives an empty vector.
    for (int item = ListView_GetNextItem(list_, -1, LVNI_SELECTED); item >= 0; item = ListView_GetNextItem(list_, item, LVNI_SELECTED))
        rows.push_back(item);
    return rows;
}

void Win32SoundsPage::setSourceText(const std::string& text) { SetWindowTextW(source_, widen(text).c_str()); }
void Win32SoundsPage::setStatusText(const std::string& text) {
    statusText_ = widen(text);
    SetWindowTextW(status_, statusText_.c_str());  // drawn with "..." where it does not fit
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(status_);
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = statusText_.data();
    SendMessageW(statusTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string Win32SoundsPage::statusTip() const {
    return toolTipText(statusTip_, status_);
}
void Win32SoundsPage::setPositionText(const std::string& text) { SetWindowTextW(position_, widen(text).c_str()); }
void Win32SoundsPage::setPlayCaption(const std::string& caption) { SetWindowTextW(play_, widen(caption).c_str()); }

// Keys other than Enter and Down are ignored. For Down the focus moves to the list only if the tab
// says so.
void Win32SoundsPage::filterKey(WPARAM key) {
    if (!tab_) return;
    if (key == VK_RETURN) tab_->filterEntered();
    else if (key == VK_DOWN && tab_->filterDown()) SetFocus(list_);
}

void Win32SoundsPage::rowsReset() {
    // The index -1 means every row. A virtual list remembers selection by index, so without this
    // the old numbers would stay selected over different sounds.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list_, tab_ ? tab_->rowCount() : 0, 0);
    if (ListView_GetItemCount(list_) > 0) ListView_EnsureVisible(list_, 0, FALSE);  // a new result shows its first rows
    // Erases too, so that rows beyond a shorter result do not stay on screen.
    InvalidateRect(list_, nullptr, TRUE);
}

void Win32SoundsPage::cellsChanged() { InvalidateRect(list_, nullptr, FALSE); }  // a virtual list asks for what it shows again
void Win32SoundsPage::waveformChanged() { InvalidateRect(waveform_, nullptr, FALSE); }

// Adds to the selection without clearing other rows. If the row did not have the focus, the list
// sends LVN_ITEMCHANGED during the call, so the tab gets currentRowChanged before this returns.
void Win32SoundsPage::selectRow(int row) {
    if (row < 0) return;  // rowsReset left nothing selected
    ListView_SetItemState(list_, row, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    ListView_EnsureVisible(list_, row, FALSE);
}

void Win32SoundsPage::setPlayEnabled(bool enabled) { EnableWindow(play_, enabled); }
void Win32SoundsPage::setExtractCaption(const std::string& caption) { SetWindowTextW(extract_, widen(caption).c_str()); }
void Win32SoundsPage::setEditsText(const std::string& text) { SetWindowTextW(edits_, widen(text).c_str()); }
void Win32SoundsPage::setAbEnabled(bool enabled) { EnableWindow(ab_, enabled); }
void Win32SoundsPage::setCompareText(const std::string& text) {
    // Its lines as they are.
    std::string lines;
    for (const char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    SetWindowTextW(compare_, widen(lines).c_str());
}

// The page is null before the constructor has stored it and after the destructor has cleared it;
// painting then falls to DefWindowProcW and clicks do nothing.
LRESULT CALLBACK Win32SoundsPage::waveformProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* page = reinterpret_cast<Win32SoundsPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT:
            if (page != nullptr) {
                page->paintWaveform(window);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT: no flicker
        case WM_LBUTTONDOWN:
            if (page != nullptr && page->tab_) {
                RECT area;
                GetClientRect(window, &area);
                // The same rectangle as paintWaveform uses, so a click is measured against what
                // was drawn. The casts to short keep the sign of the coordinates.
                clickWaveform(*page->tab_, {0, 0, area.right, area.bottom}, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            }
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32SoundsPage::paintWaveform(HWND window) {
    PAINTSTRUCT paint;
    HDC screen = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    // Drawn off screen, then copied in one go.
    HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen, not dc: a new memory DC holds a monochrome bitmap, and a match for
    // that would lose the colours. The size is at least 1 by 1, as the strip starts without any
    // area.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1L, area.right), std::max(1L, area.bottom));
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    if (tab_) {
        const WaveformDrawing drawing = drawWaveform(*tab_, {0, 0, area.right, area.bottom});
        // Indexed by line.ink, so the order must follow the values of that enumeration.
        HPEN pens[] = {CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT)), CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT)),
                       CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT)), CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT))};
        HGDIOBJ oldPen = SelectObject(dc, pens[0]);
        for (const WaveformLine& line : drawing.lines) {
            SelectObject(dc, pens[static_cast<int>(line.ink)]);
            // LineTo leaves out its end point.
            MoveToEx(dc, line.x1, line.y1, nullptr);
            // One pixel is added along the line: (5,2) to (5,7) is drawn towards (5,8), and (0,4)
            // to (9,4) towards (10,4). A line whose ends coincide still gives one pixel.
            LineTo(dc, line.x1 == line.x2 ? line.x2 : line.x2 + 1, line.x1 == line.x2 ? line.y2 + 1 : line.y2);
        }
        // A pen cannot be deleted while it is selected into a DC, so the old one goes back first;
        // the same holds for the bitmap below.
        SelectObject(dc, oldPen);
        for (HPEN pen : pens) DeleteObject(pen);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // The strip's class keeps no font of its own, so the letters borrow the one make gave to
        // compare_.
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(compare_, WM_GETFONT, 0, 0)));
        for (const WaveformLetter& letter : drawing.letters) {
            const wchar_t text[2] = {static_cast<wchar_t>(letter.letter), 0};
            TextOutW(dc, letter.x, letter.y, text, 1);
        }
        SelectObject(dc, oldFont);
    }
    BitBlt(screen, 0, 0, area.right, area.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(window, &paint);
}

}  // namespace tamblet::ui::win32
