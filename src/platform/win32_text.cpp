/*
 * Carries text between UTF-8 and UTF-16 and uses that to prepare paths for, and error texts from,
 * the Windows API. Both converters call the API twice, first for the length and then to fill a
 * string of that size. They keep no state, so they can be called in any order.
 */
#include "platform/win32_text.h"

#include <windows.h>

namespace tamblet::win32 {

std::wstring widen(std::string_view utf8) {
    // The API reports failure for a length of zero, so empty text is answered before it is asked.
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring extendedPath(const std::string& utf8Path) {
    std::wstring path = widen(utf8Path);
    if (path.size() < 240 || path.rfind(L"\\\\?\\", 0) == 0) return path;
    // Behind "\\?\" Windows no longer takes "/" for a separator.
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    // This length counts the closing zero, the second call's does not, so the resize drops it.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    full.resize(written);
    // "\\server\share\a" becomes "\\?\UNC\server\share\a"; a drive path only gets the prefix.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string errorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    // FormatMessageW allocated this buffer, so it is released with LocalFree once copied.
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return narrow(text);
}

}  // namespace tamblet::win32
