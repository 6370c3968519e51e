// Program start of the window on Windows: common controls, the main window,
// the message loop until it closes.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "platform/native.h"
#include "ui/win32/Main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the folder browser needs it
    const auto fileSystem = tamblet::makeNativeFileSystem();
    const auto registry = tamblet::makeNativeRegistry();
    tamblet::ui::win32::TfrmMain frmMain({*fileSystem, *registry, nullptr, tamblet::startFolder(), true});
    ShowWindow(frmMain.handle(), show);
    UpdateWindow(frmMain.handle());
    const int exitCode = tamblet::ui::win32::TfrmMain::runMessageLoop();
    CoUninitialize();
    return exitCode;
}
