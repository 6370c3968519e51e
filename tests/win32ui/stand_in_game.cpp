// Stands in for the game's program in the window's tests: writes the folder
// it was started in and its command line to started.txt in that folder.
#include <windows.h>

#include <cstdio>

int wmain() {
    wchar_t folder[2048];
    GetCurrentDirectoryW(2048, folder);
    FILE* out = _wfopen(L"started.txt", L"w");
    if (out == nullptr) return 1;
    fwprintf(out, L"%ls\n%ls\n", folder, GetCommandLineW());
    fclose(out);
    return 0;
}
