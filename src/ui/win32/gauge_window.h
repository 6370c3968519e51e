#pragma once
// The progress gauge as a window class of our own: single border, white
// inside, grey fill to the truncated per cent; the state lives in the window.
#include <windows.h>

#include "ui/gauge.h"

namespace tamblet::ui::win32 {

inline constexpr const wchar_t* kGaugeClass = L"TambletGauge";

void registerGaugeClass(HINSTANCE instance);
GaugeState& gaugeStateOf(HWND gauge);
// Sets the state and repaints when the filled part changes.
void setGaugeState(HWND gauge, const GaugeState& state);
// The label that lies over the gauge: the gauge draws its text in the same
// picture as the bar, so no frame on the screen shows the bar without it.
void setGaugeLabel(HWND gauge, HWND label);

}  // namespace tamblet::ui::win32
