/*
 * Reads back the text a tooltip holds for a control, looked up by the control's handle and its
 * parent; the buffer takes 1023 characters and a nul.
 */
#include "ui/win32/tool_tips.h"

#include <commctrl.h>

#include "platform/win32_text.h"

namespace tamblet::ui::win32 {

std::string toolTipText(HWND tips, HWND control) {
    wchar_t text[1024] = L"";
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    SendMessageW(tips, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return tamblet::win32::narrow(text);
}

}  // namespace tamblet::ui::win32
