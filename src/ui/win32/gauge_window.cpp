#include "ui/win32/gauge_window.h"

namespace tamblet::ui::win32 {
namespace {

constexpr const wchar_t* kLabelProperty = L"TambletGaugeLabel";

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
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT area;
            GetClientRect(window, &area);
            FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            RECT inside = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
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
            EndPaint(window, &paint);
            // The text over the gauge, on what was just painted.
            if (HWND label = static_cast<HWND>(GetPropW(window, kLabelProperty)); label != nullptr && IsWindowVisible(label))
                RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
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

GaugeState& gaugeStateOf(HWND gauge) {
    static GaugeState none;
    auto* state = reinterpret_cast<GaugeState*>(GetWindowLongPtrW(gauge, GWLP_USERDATA));
    return state != nullptr ? *state : none;
}

void setGaugeState(HWND gauge, const GaugeState& state) {
    GaugeState& current = gaugeStateOf(gauge);
    const bool looksDifferent = current.percent() != state.percent();
    current = state;
    if (looksDifferent) InvalidateRect(gauge, nullptr, FALSE);
}

}  // namespace tamblet::ui::win32

namespace tamblet::ui::win32 {

void setGaugeLabel(HWND gauge, HWND label) { SetPropW(gauge, kLabelProperty, label); }

}  // namespace tamblet::ui::win32
