#include "platform/win32_registry.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace tamblet {

std::optional<std::string> Win32Registry::readInstallDir() {
    HKEY key = nullptr;
    // Read-only: a standard user cannot open the machine's keys for writing,
    // and the tool has no reason to create or change the game's key.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\THQ\\Company of Heroes", 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    struct Closer {
        HKEY key;
        ~Closer() { RegCloseKey(key); }
    } closer{key};

    DWORD kind = 0, size = 0;
    if (RegQueryValueExW(key, L"InstallDir", nullptr, &kind, nullptr, &size) != ERROR_SUCCESS || size == 0) return "";
    if (kind != REG_SZ && kind != REG_EXPAND_SZ) throw InvalidRegistryData(kInstallDirValue);
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, L"InstallDir", nullptr, &kind, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) return "";
    // Taken as stored, up to its first zero character; references are not expanded.
    text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
    return win32::narrow(text);
}

std::string Win32Registry::describeSource() const {
    return "registry HKEY_LOCAL_MACHINE\\SOFTWARE\\THQ\\Company of Heroes (32-bit view), value InstallDir";
}

}  // namespace tamblet
