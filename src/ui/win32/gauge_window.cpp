/*
 * Paints a progress gauge as its own window class and keeps its GaugeState on the heap, with the
 * pointer in the window's user data from creation to destruction. registerGaugeClass has to run
 * before a gauge window can be created. setGaugeLabel links a gauge and a label through a window
 * property on each and subclasses the label. From then on a visible gauge draws the label's text
 * into its own picture, while the label paints nothing and only asks for a repaint of the gauge
 * when its text or visibility changes.
 */
#include "ui/win32/gauge_window.h"

#include <commctrl.h>

#include <string>

namespace tamblet::ui::win32 {
namespace {

constexpr const wchar_t* kLabelProperty = L"TambletGaugeLabel";
constexpr const wchar_t* kGaugeProperty = L"TambletLabelsGauge";

HWND labelOf(HWND gauge) { return static_cast<HWND>(GetPropW(gauge, kLabelProperty)); }

// The label's text where the label lies, drawn onto the gauge's picture.
void drawLabelText(HWND gauge, HDC dc) {
    HWND label = labelOf(gauge);
    if (label == nullptr || !IsWindowVisible(label)) return;
    const int length = GetWindowTextLengthW(label);
    if (length == 0) return;
    // One extra character takes the terminator that GetWindowTextW writes; the resize to the
    // copied count drops it again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), length + 1)));
    RECT where;
    GetWindowRect(label, &where);
    // The count of 2 makes the RECT be converted as two corner points, from screen to gauge
    // coordinates: a label at screen x 110 over a gauge starting at 100 gets left 10.
    MapWindowPoints(nullptr, gauge, reinterpret_cast<POINT*>(&where), 2);
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &where, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

// The whole picture, text included, is made off screen and put on the
// screen in one copy: no moment shows the gauge without its text.
void paintGauge(HWND window) {
    PAINTSTRUCT paint;
    HDC screen = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and would yield
    // another one.
    HBITMAP picture = CreateCompatibleBitmap(screen, area.right, area.bottom);
    HGDIOBJ oldPicture = SelectObject(dc, picture);
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT inside = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    // Multiplying before dividing keeps the precision, and the result is truncated: 152 pixels
    // less the border leave 150, and 33 per cent of that is 49.
    const int filled = (inside.right - inside.left) * gaugeStateOf(window).percent() / 100;
    if (filled > 0) {
        HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
        RECT bar = {inside.left, inside.top, inside.left + filled, inside.bottom};
        FillRect(dc, &bar, grey);
        DeleteObject(grey);
    }
    HBRUSH border = CreateSolidBrush(RGB(0x40, 0x40, 0x40));
    FrameRect(dc, &area, border);
    DeleteObject(border);
    drawLabelText(window, dc);
    BitBlt(screen, 0, 0, area.right, area.bottom, dc, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, oldPicture);
    DeleteObject(picture);
    DeleteDC(dc);
    EndPaint(window, &paint);
}

LRESULT CALLBACK gaugeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new GaugeState));
            break;
        case WM_NCDESTROY:
            RemovePropW(window, kLabelProperty);
            delete &gaugeStateOf(window);
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        // Claims the background as erased; paintGauge covers the whole client area, and erasing
        // first would flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            paintGauge(window);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The label over a visible gauge draws nothing itself (the gauge draws its
// text); a new text or a change of visibility has the gauge drawn again.
LRESULT CALLBACK labelOverGauge(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    HWND gauge = static_cast<HWND>(GetPropW(label, kGaugeProperty));
    const bool gaugeShows = gauge != nullptr && IsWindowVisible(gauge);
    switch (message) {
        case WM_ERASEBKGND:
            if (gaugeShows) return 1;
            break;
        case WM_PAINT:
            if (gaugeShows) {
                // The empty BeginPaint and EndPaint pair marks the label as painted; without it
                // Windows would keep sending WM_PAINT.
                PAINTSTRUCT paint;
                BeginPaint(label, &paint);
                EndPaint(label, &paint);
                return 0;
            }
            break;
        case WM_SETTEXT:
        case WM_SHOWWINDOW: {
            // The label takes the new text first; InvalidateRect then only queues a paint, in
            // which the gauge reads that text.
            const LRESULT result = DefSubclassProc(label, message, wParam, lParam);
            if (gauge != nullptr) InvalidateRect(gauge, nullptr, FALSE);
            return result;
        }
        case WM_NCDESTROY:
            RemovePropW(label, kGaugeProperty);
            RemoveWindowSubclass(label, labelOverGauge, 0);
            break;
    }
    return DefSubclassProc(label, message, wParam, lParam);
}

}  // namespace

void registerGaugeClass(HINSTANCE instance) {
    WNDCLASSW gaugeClass{};
    gaugeClass.lpfnWndProc = gaugeProc;
    gaugeClass.hInstance = instance;
    gaugeClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    gaugeClass.lpszClassName = kGaugeClass;
    RegisterClassW(&gaugeClass);
}

// The user data is cast unchecked, so the handle must be one of a gauge. A window that holds no
// state yields one shared fallback object instead of a null reference.
GaugeState& gaugeStateOf(HWND gauge) {
    static GaugeState none;
    auto* state = reinterpret_cast<GaugeState*>(GetWindowLongPtrW(gauge, GWLP_USERDATA));
    return state != nullptr ? *state : none;
}

void setGaugeState(HWND gauge, const GaugeState& state) {
    GaugeState& current = gaugeStateOf(gauge);
    // Compared before the assignment, since current refers to the stored state itself. A change
    // that leaves the per cent equal is stored without a repaint.
    const bool looksDifferent = current.percent() != state.percent();
    current = state;
    if (looksDifferent) InvalidateRect(gauge, nullptr, FALSE);
}

void setGaugeLabel(HWND gauge, HWND label) {
    SetPropW(gauge, kLabelProperty, label);
    SetPropW(label, kGaugeProperty, gauge);
    SetWindowSubclass(label, labelOverGauge, 0, 0);
}

}  // namespace tamblet::ui::win32
