/*
 * Builds the main window from a table of controls and turns its Win32 messages into calls on form_
 * and on the Sounds and mod pages. Controls are found by design name through controls_, which the
 * views' getters and setters, the layout and the key handling share. Construction goes from window
 * to controls, layout, dialogs, views, event pump, form and pages, because the later ones are
 * built from the earlier. Messages already arrive during that time, so several handlers test
 * whether a part exists yet. In the message loop a key is offered to the window first, then to the
 * dialog manager, and only then dispatched.
 */
#include "ui/win32/Main.h"

#include <commctrl.h>

#include <algorithm>
#include <span>
#include <utility>

#include "platform/win32_text.h"
#include "ui/control_hints.h"
#include "ui/folder_glyph.h"
#include "ui/form_layout.h"
#include "ui/win32/gauge_window.h"
#include "ui/win32/mod_page.h"
#include "ui/win32/sounds_page.h"
#include "ui/win32/waveout_audio_out.h"
#include "ui/win32/win32_seams.h"

namespace tamblet::ui::win32 {
namespace {

using tamblet::win32::narrow;
using tamblet::win32::widen;

constexpr const wchar_t* kMainClass = L"TfrmMain";
constexpr const wchar_t* kPageClass = L"TambletPage";
// A control's id is this number plus its row in kControls, and WM_COMMAND subtracts it again to
// find the name. btnStart stands in row 9 counted from 0, so its id is 109.
constexpr int kFirstControlId = 100;

// Every control: its design name, class, caption, styles, and the page it lives on.
struct ControlDesign {
    const char* name;
    const wchar_t* windowClass;
    const wchar_t* caption;
    DWORD style;
    DWORD exStyle;
    // Counted from 1, so createControls subtracts 1 to index kTabs.
    int page;  // 1, 2 or 3
};

// Rows that use WS_CHILD alone instead, the gauges and their labels, start hidden.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// In creation order; the tab order and the tab stops come from the layout table (see applyTabOrder).
const ControlDesign kControls[] = {
    {"Label1", L"STATIC", L"Source folder", kChild | SS_LEFT | SS_NOPREFIX, 0, 1},
    {"edtSourceFolder", L"EDIT", L"C:\\", kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 1},
    {"SpeedButton1", L"BUTTON", L"", kChild | BS_OWNERDRAW, 0, 1},
    {"Label2", L"STATIC", L"Target folder", kChild | SS_LEFT | SS_NOPREFIX, 0, 1},
    {"edtTargetFolder", L"EDIT", L"<select target folder>", kChild | WS_TABSTOP | ES_AUTOHSCROLL,
     WS_EX_CLIENTEDGE, 1},
    {"SpeedButton2", L"BUTTON", L"", kChild | BS_OWNERDRAW, 0, 1},
    {"Memo", L"EDIT", L"", kChild | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
     WS_EX_CLIENTEDGE, 1},
    {"Bar", kGaugeClass, L"", WS_CHILD, 0, 1},
    {"lblProgress", L"STATIC", L"", WS_CHILD | SS_CENTER | SS_NOPREFIX, WS_EX_TRANSPARENT, 1},
    {"btnStart", L"BUTTON", L"Start", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 1},
    {"btnClose", L"BUTTON", L"Close", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 1},
    {"btnSourceGame", L"BUTTON", L"game", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 1},
    {"Button1", L"BUTTON", L"WAV -> BSC/SMF", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 2},
    // The third tab, laid out like the first.
    {"Label3", L"STATIC", L"Source folder", kChild | SS_LEFT | SS_NOPREFIX, 0, 3},
    {"edtPackSourceFolder", L"EDIT", L"<select source folder>",
     kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 3},
    {"SpeedButton3", L"BUTTON", L"", kChild | BS_OWNERDRAW, 0, 3},
    {"Label4", L"STATIC", L"Target folder", kChild | SS_LEFT | SS_NOPREFIX, 0, 3},
    {"edtPackTargetFolder", L"EDIT", L"<select target folder>",
     kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 3},
    {"SpeedButton4", L"BUTTON", L"", kChild | BS_OWNERDRAW, 0, 3},
    // Its line of originals: typed, pasted or chosen (a folder, or an archive); empty packs every sound.
    {"Label5", L"STATIC", L"Only sounds that differ from:", kChild | SS_LEFT | SS_NOPREFIX, 0, 3},
    {"edtPackOriginals", L"EDIT", L"", kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 3},
    {"SpeedButton5", L"BUTTON", L"", kChild | BS_OWNERDRAW, 0, 3},
    {"SpeedButton6", L"BUTTON", L"sga", kChild | BS_PUSHBUTTON, 0, 3},
    {"btnPackGame", L"BUTTON", L"game", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 3},
    // What is done to an edit that has an original.
    {"chkPackConvert", L"BUTTON", L"Convert to the original's format", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 3},
    {"chkPackLoudness", L"BUTTON", L"Match the original's loudness", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 3},
    // The third tab's log names long warnings whole: a horizontal scroll bar reaches their ends.
    {"Memo2", L"EDIT", L"", kChild | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
     WS_EX_CLIENTEDGE, 3},
    {"Bar2", kGaugeClass, L"", WS_CHILD, 0, 3},
    {"lblProgress2", L"STATIC", L"", WS_CHILD | SS_CENTER | SS_NOPREFIX, WS_EX_TRANSPARENT, 3},
    {"btnPackStart", L"BUTTON", L"Start", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 3},
    {"btnPackClose", L"BUTTON", L"Close", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 3},
};

// Sent to a top-level window with a key the message loop is about to hand on; 1: the window took it.
constexpr UINT kWindowKeyMessage = WM_APP + 40;

// A log passes Tab, Enter and Esc on to the dialog manager: Tab leaves it instead of staying in it.
LRESULT CALLBACK logPassesKeys(HWND log, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Only these two bits are cleared from the edit control's answer, so the arrow keys still move
    // through the log and its text can still be selected and copied.
    if (message == WM_GETDLGCODE) return DefSubclassProc(log, message, wParam, lParam) & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    // WM_NCDESTROY is the last message a window gets, so the subclass is taken off here. The id 0
    // has to match the one given to SetWindowSubclass in createControls.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(log, logPassesKeys, 0);
    return DefSubclassProc(log, message, wParam, lParam);
}

// Gives the name as the class was registered, such as "Edit" or "Button", whatever spelling was
// used to create the window; comparisons must use that form. Without a window the zeroed buffer
// gives an empty string, so windowKey may ask even when nothing has the focus.
std::wstring classOf(HWND window) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    return name;
}
constexpr UINT_PTR kSoundsTimer = 1;

void registerClasses(HINSTANCE instance) {
    // Window classes belong to the process, so a second main window must not register them again.
    static bool registered = false;
    if (registered) return;
    registered = true;
    registerGaugeClass(instance);
    WNDCLASSW page{};
    // The controls are children of a page, so their notifications and colour questions reach the
    // page and not the main window. The page hands them up and returns the answer unchanged: for
    // the WM_CTLCOLOR messages that answer is the brush to paint with.
    page.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (message) {
            case WM_COMMAND:
            case WM_DRAWITEM:
            case WM_NOTIFY:
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORBTN:
                return SendMessageW(GetParent(window), message, wParam, lParam);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    };
    page.hInstance = instance;
    page.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    page.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    page.lpszClassName = kPageClass;
    RegisterClassW(&page);
}

// The glyph as a bitmap in the button face colour where it is transparent.
HBITMAP glyphBitmap(bool enabled) {
    const auto pixels = folderGlyphBitmap();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kGlyphSize;
    // A negative height makes the rows run from top to bottom, so row y in the loop below is row y
    // of the glyph.
    info.bmiHeader.biHeight = -kGlyphSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in its lowest byte, while a 32 bit DIB pixel keeps blue there. The
    // colour is therefore put together anew: red 240, green 200, blue 100 becomes 0xF0C864.
    const std::uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x) {
            // The source holds two glyphs side by side, so one of its rows is 2 * kGlyphSize
            // pixels long. The left half is the enabled glyph, the right half the disabled one.
            const std::uint32_t rgb = pixels[static_cast<std::size_t>(y * 2 * kGlyphSize + x + (enabled ? 0 : kGlyphSize))];
            out[y * kGlyphSize + x] = rgb == kGlyphTransparent ? faceRgb : rgb;
        }
    return bitmap;
}

}  // namespace

std::wstring windowCaption() { return L"Tamblet " + widen(TAMBLET_VERSION); }

TfrmMain::TfrmMain(WindowServices services) : services_(std::move(services)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    registerClasses(instance);
    WNDCLASSW mainClass{};
    // The class is registered only if this process does not have it yet, so further windows can be
    // made from the same class.
    if (!GetClassInfoW(instance, kMainClass, &mainClass)) {
        mainClass.lpfnWndProc = windowProc;
        mainClass.hInstance = instance;
        mainClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        mainClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        mainClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        mainClass.lpszClassName = kMainClass;
        RegisterClassW(&mainClass);
    }

    HDC screen = GetDC(nullptr);
    // 96 dots per inch is the design's scale of 1; 144 gives 1.5. This has to be known before the
    // first call of scaled(), which the window's own size already needs.
    scale_ = GetDeviceCaps(screen, LOGPIXELSY) / 96.0;
    ReleaseDC(nullptr, screen);

    // A sizing border, minimize and maximize: the controls follow their anchors, the design size is the least.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame = {0, 0, scaled(kClientSize.width), scaled(kClientSize.height)};
    // Grows the client size to the outer size for these styles. The left and top edges become
    // negative, which is why the width and height below are taken as differences.
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Centred in the work area, beside the taskbar and not under it. If the window is larger than
    // the work area, the max with 0 keeps its top left corner and so its caption reachable. The
    // last argument, this, is what windowProc picks up in WM_NCCREATE.
    frmMain_ = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClass, windowCaption().c_str(), style,
                               work.left + std::max(0L, (work.right - work.left - width) / 2),
                               work.top + std::max(0L, (work.bottom - work.top - height) / 2), width, height, nullptr,
                               nullptr, instance, this);
    // A negative height asks for the height of the characters themselves, without the leading a
    // positive one would include. The font must exist before createControls, which gives it to
    // every control.
    font_ = CreateFontW(-scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    glyphs_[0] = glyphBitmap(true);
    glyphs_[1] = glyphBitmap(false);
    createControls();
    layout();
    SetWindowTextW(control("edtSourceFolder"), widen(services_.startFolder).c_str());

    // The window's own dialogs are made only if the caller brought none, and only now because they
    // need frmMain_. Everything below uses dialogs_ and need not know which of the two it has.
    if (services_.dialogs == nullptr) ownDialogs_ = std::make_unique<Win32Dialogs>(frmMain_);
    dialogs_ = services_.dialogs != nullptr ? services_.dialogs : ownDialogs_.get();
    view_ = std::make_unique<Win32BatchView>(*this, *dialogs_, kExtractionTabNames);
    packView_ = std::make_unique<Win32BatchView>(*this, *dialogs_, kPackFolderTabNames);
    // Both tabs' views are refreshed by the one pump, whichever of them runs a job.
    pump_ = std::make_unique<Win32EventPump>(
        [this] {
            view_->refresh();
            packView_->refresh();
        },
        frmMain_);
    form_ = std::make_unique<MainForm>(FormServices{*view_, *packView_, *this, services_.fileSystem, *pump_, *dialogs_,
                                                    services_.registry, abort_, services_.startFolder});
    if (services_.audio == nullptr) ownAudio_ = std::make_unique<WaveOutAudioOut>();
    // The pages' windows have stood since createControls; their logic starts only here, once the
    // dialogs and the audio output exist.
    sounds_->start(services_.audio != nullptr ? *services_.audio : *ownAudio_, services_.fileSystem, services_.registry, *dialogs_);
    mod_->start(services_.fileSystem, services_.registry, *dialogs_, services_.starter);
    // Until this is set, showPage returns before reporting anything, so the page shown while the
    // controls were being made does not count as a visit.
    visits_ = std::make_unique<TabVisits>(TabVisits::Parts{*form_, *this, sounds_->logic(), mod_->logic(), services_.startFolder});
    // Every 40 ms, so at most 25 ticks a second; WM_TIMER passes them to both pages.
    SetTimer(frmMain_, kSoundsTimer, 40, nullptr);  // the Sounds tab's progress, place played and end of sound
    FormCreate();
}

TfrmMain::~TfrmMain() {
    sounds_.reset();  // stops playback while the audio output still stands
    mod_.reset();
    if (frmMain_ != nullptr) {
        KillTimer(frmMain_, kSoundsTimer);
        // With the pointer cleared, windowProc sends what DestroyWindow causes to the default
        // procedure. No message reaches this half destroyed object, and WM_DESTROY does not post a
        // quit from here.
        SetWindowLongPtrW(frmMain_, GWLP_USERDATA, 0);
        DestroyWindow(frmMain_);
    }
    // The font and the glyphs go after the window, since its controls use them as long as they
    // stand.
    DeleteObject(font_);
    DeleteObject(glyphs_[0]);
    DeleteObject(glyphs_[1]);
}

void TfrmMain::createControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The tab control and the pages are siblings, all children of the main window. WS_CLIPSIBLINGS
    // keeps the tab control from painting over the page that lies on it. Everything is created
    // with size zero and gets its place in layout().
    HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, frmMain_,
                                nullptr, instance, nullptr);
    controls_["PageControl1"] = tabs;
    SendMessageW(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    for (int i = 0; i < kTabCount; ++i) {
        std::wstring caption = widen(kTabs[i].caption);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        // WS_EX_CONTROLPARENT lets the dialog manager step into the page to find its tab stops.
        // The page is created hidden; showPage shows the chosen one.
        controls_[kTabs[i].page] = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                               frmMain_, nullptr, instance, nullptr);
    }
    int id = kFirstControlId;
    // The ids are counted up in table order, with no row skipped, because WM_COMMAND uses the id
    // as an index into the same table.
    for (const ControlDesign& design : kControls) {
        HWND page = control(kTabs[design.page - 1].page);
        HWND window = CreateWindowExW(design.exStyle, design.windowClass, design.caption, design.style, 0, 0, 0, 0, page,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        controls_[design.name] = window;
    }
    // The two pages make their own controls and enter them in controls_ through this callback.
    // They must come before the log subclassing, the tab order and the hints below, which look up
    // those names too: memModLog, for one, is not in kControls.
    sounds_ = std::make_unique<Win32SoundsPage>(control("Tab4"), font_, [this](const char* name, HWND window) { controls_[name] = window; });
    mod_ = std::make_unique<Win32ModPage>(control("Tab5"), font_, [this](const char* name, HWND window) { controls_[name] = window; });
    // An edit control holds about 30 000 characters unless told otherwise: a run's log is longer.
    for (const char* log : {"Memo", "Memo2"}) SendMessageW(control(log), EM_SETLIMITTEXT, 0, 0);
    SendMessageW(control("chkPackConvert"), BM_SETCHECK, BST_CHECKED, 0);  // edits take their originals' format unless told not to
    for (const char* log : {"Memo", "Memo2", "memModLog"}) SetWindowSubclass(control(log), logPassesKeys, 0, 0);
    applyTabOrder();
    setGaugeLabel(control("Bar"), control("lblProgress"));
    setGaugeLabel(control("Bar2"), control("lblProgress2"));
    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, frmMain_, nullptr, instance, nullptr);
    addHints();
    showPage(0);
}

// Tooltips and the grey hints of empty fields; a long tooltip wraps.
void TfrmMain::addHints() {
    // Giving the tooltip control a maximum width is what makes it break lines at all; without one
    // each text would stay on a single line.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scaled(420));
    for (const ControlHint& entry : kControlHints) {
        HWND window = control(std::string(entry.name));
        // An entry whose name has no control in this window is passed over.
        if (window == nullptr) continue;
        if (entry.tooltip != nullptr) {
            hintTexts_.push_back(widen(entry.tooltip));
            TOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            // The tool is the control's window itself, not a rectangle in its parent. With
            // TTF_SUBCLASS the tooltip watches that window's mouse messages on its own, so the
            // message loop need not relay them.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = GetParent(window);
            tool.uId = reinterpret_cast<UINT_PTR>(window);
            tool.lpszText = hintTexts_.back().data();
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        if (entry.hint != nullptr) {
            hintTexts_.push_back(widen(entry.hint));
            // FALSE makes the grey text go as soon as the field gets the focus, not only with the
            // first character typed.
            SendMessageW(window, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(hintTexts_.back().c_str()));
        }
    }
}

// An unknown name gives null and, unlike controls_[name], adds no entry. Handlers can therefore
// compare against controls that have not been made yet.
HWND TfrmMain::control(const std::string& name) const {
    const auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

std::string TfrmMain::text(const std::string& name) const {
    HWND window = control(name);
    const int length = GetWindowTextLengthW(window);
    // The length does not count the terminating null that GetWindowTextW writes, so the buffer has
    // room for one more and the resize cuts it off again: "C:\" has length 3 and is read into 4
    // characters.
    std::wstring value(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, value.data(), length + 1);
    value.resize(static_cast<std::size_t>(length));
    return narrow(value);
}

const GaugeState& TfrmMain::gauge() const { return gaugeStateOf(control("Bar")); }

void TfrmMain::layout() {
    RECT client;
    GetClientRect(frmMain_, &client);
    MoveWindow(control("PageControl1"), 0, 0, client.right, client.bottom, TRUE);
    RECT page = client;
    // With FALSE the message turns the tab control's rectangle into the area left below its tabs,
    // which is where the pages go.
    SendMessageW(control("PageControl1"), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    const Size actual{page.right - page.left, page.bottom - page.top};
    for (const TabDesign& tab : kTabs) {
        const char* name = tab.page;
        MoveWindow(control(name), page.left, page.top, actual.width, actual.height, TRUE);
        // The pages are siblings of the tab control and cover the same ground, so they have to lie
        // above it to be seen and clicked.
        SetWindowPos(control(name), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // At its design size the page is the reference: controls stand exactly where the design says.
    if (client.right == scaled(kClientSize.width) && client.bottom == scaled(kClientSize.height))
        referencePage_ = {actual.width, actual.height};
    // The reference stays from the last time the client area had its design size, so in a
    // maximized window the anchors compare the present page with that one. Before there is one the
    // page is its own reference.
    const Size reference = referencePage_.cx > 0 ? Size{referencePage_.cx, referencePage_.cy} : actual;

    HDC dc = GetDC(frmMain_);
    // Text is measured in the font of the device context, so the controls' font must be selected
    // before any label is fitted; the old one is put back before the release.
    HGDIOBJ oldFont = SelectObject(dc, font_);
    const auto place = [&](const ControlLayout& entry) {
        const Rect design{scaled(entry.rect.left), scaled(entry.rect.top), scaled(entry.rect.width), scaled(entry.rect.height)};
        Rect r = anchoredRect(design, entry.anchors, reference, actual);
        if (entry.autoSize) {  // a label grows to fit its caption
            const std::wstring caption = widen(text(std::string(entry.name)));
            SIZE fits{};
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &fits);
            // A label only ever grows: with a design width of 80 a caption that needs 95 gets 95,
            // and one that needs 60 keeps 80.
            r.width = std::max(r.width, static_cast<int>(fits.cx));
        }
        MoveWindow(control(std::string(entry.name)), r.left, r.top, r.width, r.height, TRUE);
    };
    for (const TabDesign& tab : kTabs)
        for (const ControlLayout& entry : tab.layout) place(entry);
    // Only now does the list have its new size. The test is needed because the page may not exist
    // yet when a size message arrives.
    if (sounds_) sounds_->fitColumns();
    SelectObject(dc, oldFont);
    ReleaseDC(frmMain_, dc);
    // Every control drawn again after all have moved: a page repainted after its buttons would leave them blank.
    RedrawWindow(frmMain_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TfrmMain::applyTabOrder() {
    for (const TabDesign& tab : kTabs) {
        const std::span<const ControlLayout> table = tab.layout;
        for (const ControlLayout& entry : table) {
            HWND window = control(std::string(entry.name));
            const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
            // The type bits mean something else in the styles of edits and statics, so the class
            // has to be checked as well.
            const bool radio = (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON && classOf(window) == L"Button";
            if (radio) continue;  // of a group, the one chosen is the stop (the page keeps that)
            // The layout table overrules the styles in kControls in both directions: a tab order
            // of 0 or more makes a stop, a negative one takes it away.
            SetWindowLongPtrW(window, GWL_STYLE, entry.tabOrder >= 0 ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        }
        // The dialog manager walks the stops in the order of the windows: each goes after the one before it.
        HWND previous = HWND_TOP;
        // The first stop goes to the top and each further one directly behind it, so controls that
        // are no stops end up behind them all. The flags leave place, size and activation as they
        // are.
        for (const std::string_view name : tabStops(table)) {
            HWND window = control(std::string(name));
            SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            previous = window;
        }
    }
}

void TfrmMain::selectPage(int index) {
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page has to be switched by hand on the next
    // line.
    SendMessageW(control("PageControl1"), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    showPage(index);
    // The page's first stop has the focus (the Sounds tab gives it to its filter).
    if (kTabs[index].kind != TabKind::Sounds)
        if (HWND first = GetNextDlgTabItem(control(kTabs[index].page), nullptr, FALSE)) SetFocus(first);
}

bool TfrmMain::windowKey(const MSG& message) {
    // GetKeyState tells how the keys stood when this message was queued, not how they stand now.
    // Returning true means the key is used up; false lets it go on to the dialog manager.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    HWND focus = GetFocus();
    if (message.wParam == VK_TAB && ctrl) {
        const int current = static_cast<int>(SendMessageW(control("PageControl1"), TCM_GETCURSEL, 0, 0));
        selectPage(tabAfter(current, shift ? -1 : 1));
        return true;
    }
    if (message.wParam == 'A' && ctrl && !shift) {
        // The list selects its rows and an edit control its whole text; with the focus anywhere
        // else the key is passed on.
        if (focus == control("lvSounds")) sounds_->selectAllRows();
        else if (classOf(focus) == L"Edit") SendMessageW(focus, EM_SETSEL, 0, -1);
        else return false;
        return true;
    }
    // Esc while a job runs is Abort, as the button says.
    if (message.wParam == VK_ESCAPE && !ctrl && form_->jobRunning()) {
        form_->btnCloseClick();
        return true;
    }
    // The null test matters: control() also gives null for an unknown name, and two nulls would
    // compare equal.
    if (message.wParam == VK_DOWN && !ctrl && !shift && focus != nullptr && focus == control("edtFilter")) {
        sounds_->filterKey(VK_DOWN);
        return true;
    }
    if (message.wParam != VK_RETURN || ctrl || focus == nullptr) return false;
    // Enter in a one-line field the user types into presses its tab's main button (a disabled one, while a
    // job runs, does nothing).
    const bool field = (classOf(focus) == L"Edit" && (GetWindowLongPtrW(focus, GWL_STYLE) & (ES_MULTILINE | ES_READONLY)) == 0) ||
                       classOf(GetParent(focus)) == WC_COMBOBOXW;
    // Buttons and the multi-line logs end here, so on a button Enter keeps the meaning the dialog
    // manager gives it.
    if (!field) return false;
    // This field and the next two have their own use for Enter, so they must be tried before the
    // loop that presses the tab's main button.
    if (focus == control("edtFilter")) {
        sounds_->filterKey(VK_RETURN);
        return true;
    }
    if (focus == control("edtSoundsSource")) {
        sounds_->logic().sourceEntered(text("edtSoundsSource"));
        return true;
    }
    if (focus == control("edtEdits")) {
        sounds_->logic().editsEntered(text("edtEdits"));
        return true;
    }
    for (const TabDesign& tab : kTabs)
        if (const char* button = tab.enterButton; button != nullptr && IsChild(control(tab.page), focus)) {
            // As a click, but the keyboard stays in the field.
            if (IsWindowEnabled(control(button)))
                SendMessageW(frmMain_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control(button)), BN_CLICKED), reinterpret_cast<LPARAM>(control(button)));
            // Taken even if the button was disabled, so that the dialog manager does not act on
            // the same Enter.
            return true;
        }
    return false;
}

bool takeWindowKey(const MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    HWND top = GetAncestor(message.hwnd, GA_ROOT);
    // SendMessageW returns only when the window has answered, so passing the address of the
    // caller's message is sound. A top-level window that does not know the private message answers
    // 0 by default, and its keys go on as usual.
    return top != nullptr && SendMessageW(top, kWindowKeyMessage, 0, reinterpret_cast<LPARAM>(&message)) == 1;
}

void TfrmMain::showPage(int index) {
    // The page is shown before visits_ is told and before the focus is set, since a control on a
    // hidden page is no use to the keyboard.
    for (int i = 0; i < kTabCount; ++i) ShowWindow(control(kTabs[i].page), index == i ? SW_SHOW : SW_HIDE);
    if (!visits_) return;  // the pages are still being made
    visits_->shown(index);
    // Typing finds sounds at once: the filter has the focus when the tab opens.
    if (kTabs[index].kind == TabKind::Sounds) SetFocus(control("edtFilter"));
}

void TfrmMain::drawFolderButton(const DRAWITEMSTRUCT& item) {
    RECT area = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(item.hDC, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    HDC glyphDc = CreateCompatibleDC(item.hDC);
    // The second glyph, the disabled one, is used while the button is disabled.
    HGDIOBJ old = SelectObject(glyphDc, glyphs_[(item.itemState & ODS_DISABLED) != 0 ? 1 : 0]);
    const int size = scaled(kGlyphSize);
    // A glyph 16 pixels wide in a button of 24 starts at 4, and at 5 while the button is pressed,
    // so it moves down and right with the face.
    const int x = (area.right - area.left - size) / 2 + (pushed ? 1 : 0);
    const int y = (area.bottom - area.top - size) / 2 + (pushed ? 1 : 0);
    StretchBlt(item.hDC, x, y, size, size, glyphDc, 0, 0, kGlyphSize, kGlyphSize, SRCCOPY);
    // The glyph has to leave this context before the context is deleted: it is used for every
    // button, and a bitmap can be selected into only one context at a time.
    SelectObject(glyphDc, old);
    DeleteDC(glyphDc);
    if ((item.itemState & ODS_FOCUS) != 0) {  // reached with Tab: the focus shows as on every button
        RECT inner = area;
        InflateRect(&inner, -3, -3);
        DrawFocusRect(item.hDC, &inner);
    }
}

LRESULT CALLBACK TfrmMain::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The pointer given to CreateWindowExW is stored with the window, so that every later
        // message finds its object.
        auto* form = static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, as WM_GETMINMAXINFO does, or after the destructor has
    // cleared the pointer find no form and get the default treatment.
    return form != nullptr ? form->handle(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TfrmMain::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            // A minimized window has no client area to lay out, and the first size message comes
            // from CreateWindowExW, before there are any controls.
            if (wParam != SIZE_MINIMIZED && !controls_.empty()) layout();
            return 0;
        case WM_GETMINMAXINFO: {
            // The design size is the least the border can be dragged to.
            RECT frame = {0, 0, scaled(kClientSize.width), scaled(kClientSize.height)};
            // The window's present styles are used, so the least size includes the real border and
            // caption; it is the same sum as in the constructor.
            AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case kWindowKeyMessage:
            return windowKey(*reinterpret_cast<const MSG*>(lParam)) ? 1 : 0;
        case WM_ACTIVATE:
            // The control that had the keyboard has it again when the window is active again (after a
            // box, another window): the default would give it to the window itself, where Tab does nothing.
            if (LOWORD(wParam) == WA_INACTIVE) {
                // Only a control inside this window is remembered; otherwise the earlier one is
                // kept.
                if (HWND focus = GetFocus(); focus != nullptr && IsChild(window, focus)) lastFocus_ = focus;
                return 0;
            }
            // The control may have been destroyed, disabled by a job or hidden with its page in
            // the meantime. Then the default handling below applies.
            if (lastFocus_ != nullptr && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_) && IsWindowVisible(lastFocus_)) {
                SetFocus(lastFocus_);
                return 0;
            }
            break;
        case WM_TIMER:
            if (wParam == kSoundsTimer && sounds_) sounds_->tick();
            if (wParam == kSoundsTimer && mod_) mod_->tick();
            return 0;
        case WM_NOTIFY: {
            LRESULT result = 0;
            // Some notifications are answered through their return value, so the page fills in
            // result and it is passed back as it is.
            if (sounds_ && sounds_->notify(*reinterpret_cast<NMHDR*>(lParam), result)) return result;
            if (reinterpret_cast<NMHDR*>(lParam)->hwndFrom == control("PageControl1") &&
                reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGE)
                showPage(static_cast<int>(SendMessageW(control("PageControl1"), TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        case WM_COMMAND: {
            // The pages are asked first and go by the sender's window. lParam is 0 for commands
            // that come from no control, so those are not offered to them.
            if (sounds_ && lParam != 0 && sounds_->command(reinterpret_cast<HWND>(lParam), HIWORD(wParam))) return 0;
            if (mod_ && lParam != 0 && mod_->command(reinterpret_cast<HWND>(lParam), HIWORD(wParam))) return 0;
            if (HIWORD(wParam) != BN_CLICKED) break;
            // The reverse of the numbering in createControls: id 109 gives row 9, btnStart. An id
            // outside the table goes to the default procedure.
            const int index = LOWORD(wParam) - kFirstControlId;
            if (index < 0 || index >= static_cast<int>(std::size(kControls))) break;
            const std::string name = kControls[index].name;
            // rfind with position 0 tests only the beginning of the name, so this takes
            // SpeedButton1 to SpeedButton6. The name goes along to tell form_ which button it was.
            if (name.rfind("SpeedButton", 0) == 0 || name == "btnSourceGame" || name == "btnPackGame") SpeedButtonClick(name);
            else if (name == "btnStart") btnStartClick();
            else if (name == "btnClose") btnCloseClick();
            else if (name == "Button1") Button1Click();
            else if (name == "btnPackStart") btnPackStartClick();
            else if (name == "btnPackClose") btnPackCloseClick();
            return 0;
        }
        case WM_DRAWITEM:
            drawFolderButton(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) == control("lblProgress") ||
                reinterpret_cast<HWND>(lParam) == control("lblProgress2")) {  // transparent over the gauge
                SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                // The empty brush leaves the background unpainted, so the gauge shows around the
                // letters as well as behind them.
                return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
            }
            if (reinterpret_cast<HWND>(lParam) == control("Memo") ||
                reinterpret_cast<HWND>(lParam) == control("Memo2")) {  // the log stays white though read-only
                SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_SETCURSOR:
            if (busy_) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                // TRUE ends the handling here; the default would put the class's arrow back at
                // once.
                return TRUE;
            }
            break;
        case WM_CLOSE:
            // form_ decides whether the window may close. If it says no, nothing is destroyed and
            // the window stays.
            if (form_->closeRequested()) {
                if (sounds_ && sounds_->started()) sounds_->logic().windowClosing();  // an extraction ends now, not with the program
                DestroyWindow(window);
            }
            return 0;
        case WM_DESTROY:
            // From here on a null frmMain_ is the sign that the window is gone. closeWindow,
            // keepingFocus, btnStartClick and the destructor all test it.
            frmMain_ = nullptr;
            if (services_.endsProgram) PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TfrmMain::FormCreate() { form_->FormCreate(); }
void TfrmMain::SpeedButtonClick(const std::string& senderName) { form_->SpeedButtonClick(senderName); }

// A job ends with the keyboard where the user left it: a button pressed is
// disabled while the job runs, and a disabled window loses the focus to none.
void TfrmMain::keepingFocus(const std::function<void()>& job) {
    // Must be read before the job starts, because the job disables the very button that was
    // pressed.
    HWND had = GetFocus();
    job();
    // The window can be closed while the job runs; then there is no focus to give back.
    if (!frmMain_) return;
    // If a control of this window has the focus now, it is left there.
    if (HWND now = GetFocus(); now != nullptr && IsChild(frmMain_, now)) return;
    if (had != nullptr && IsWindow(had) && IsChild(frmMain_, had) && IsWindowEnabled(had) && IsWindowVisible(had)) SetFocus(had);
}

void TfrmMain::btnStartClick() {
    BatchOutcome outcome;
    // The job has ended when this returns, so outcome holds its result; the window may have been
    // destroyed by then, hence the test below.
    keepingFocus([&] { outcome = form_->btnStartClick(); });
    // What the first tab wrote may be the edits the Sounds tab shows.
    if (frmMain_ && visits_) visits_->extractionEnded(outcome);
}

void TfrmMain::btnCloseClick() { form_->btnCloseClick(); }
void TfrmMain::Button1Click() {
    keepingFocus([this] { form_->Button1Click(); });
}
void TfrmMain::btnPackStartClick() {
    keepingFocus([this] { form_->btnPackStartClick(); });
}
void TfrmMain::btnPackCloseClick() { form_->btnPackCloseClick(); }

// These getters keep no copy: each call reads what stands in the field at that moment.
std::string TfrmMain::sourceFolderText() { return text("edtSourceFolder"); }
std::string TfrmMain::targetFolderText() { return text("edtTargetFolder"); }
std::string TfrmMain::packSourceFolderText() { return text("edtPackSourceFolder"); }
std::string TfrmMain::packTargetFolderText() { return text("edtPackTargetFolder"); }
void TfrmMain::setSourceFolderText(const std::string& value) { SetWindowTextW(control("edtSourceFolder"), widen(value).c_str()); }
void TfrmMain::setTargetFolderText(const std::string& value) { SetWindowTextW(control("edtTargetFolder"), widen(value).c_str()); }

void TfrmMain::setSourceFolderHint(const std::string& hint) {
    static std::wstring text;
    text = widen(hint);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = frmMain_;
    tool.uId = reinterpret_cast<UINT_PTR>(control("edtSourceFolder"));
    tool.lpszText = text.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TfrmMain::selectFirstTab() {
    // As in selectPage, the tab control does not report this change itself, so showPage follows.
    SendMessageW(control("PageControl1"), TCM_SETCURSEL, 0, 0);
    showPage(0);
}

std::string TfrmMain::closeCaption() { return text("btnClose"); }
std::string TfrmMain::packCloseCaption() { return text("btnPackClose"); }

std::string TfrmMain::packOriginalsText() {
    std::string value = text("edtPackOriginals");
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.back())) value.pop_back();
    // Blanks at both ends are dropped, those inside are kept. A field of nothing but blanks
    // becomes empty and so counts as no originals given.
    value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), blank));
    return value;
}

void TfrmMain::setPackOriginalsText(const std::string& value) {
    SetWindowTextW(control("edtPackOriginals"), widen(value).c_str());
}

bool TfrmMain::packConvertChecked() { return SendMessageW(control("chkPackConvert"), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool TfrmMain::packLoudnessChecked() { return SendMessageW(control("chkPackLoudness"), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TfrmMain::setPackSourceFolderText(const std::string& value) {
    SetWindowTextW(control("edtPackSourceFolder"), widen(value).c_str());
}
void TfrmMain::setPackTargetFolderText(const std::string& value) {
    SetWindowTextW(control("edtPackTargetFolder"), widen(value).c_str());
}

void TfrmMain::closeWindow() {
    // Destroys the window without asking closeRequested, which only WM_CLOSE does. WM_DESTROY sets
    // frmMain_ to null, so a second call does nothing.
    if (frmMain_ != nullptr) DestroyWindow(frmMain_);
}

int TfrmMain::runMessageLoop() {
    MSG message;
    // Zero means WM_QUIT and a negative value an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (takeWindowKey(message)) continue;
        HWND top = GetAncestor(message.hwnd, GA_ROOT);
        // The dialog manager has already translated and dispatched a message it reports as
        // handled, so doing it again would deliver it twice.
        if (top != nullptr && IsDialogMessageW(top, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // For WM_QUIT this is the exit code given to PostQuitMessage, which is 0 in WM_DESTROY above.
    return static_cast<int>(message.wParam);
}

}  // namespace tamblet::ui::win32
