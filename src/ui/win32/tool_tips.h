#pragma once
// The text a tooltip window shows for a control (TTF_IDISHWND tools, whose
// window is the control's parent).
#include <windows.h>

#include <string>

namespace tamblet::ui::win32 {

std::string toolTipText(HWND tips, HWND control);

}  // namespace tamblet::ui::win32
