#pragma once
// UTF-8 in the core, UTF-16 at the Windows API: conversions and error texts.
#include <string>
#include <string_view>

namespace tamblet::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A path for the wide file APIs: paths of 240 characters or more get the
// "\\?\" form (made absolute first), so long paths work without a system setting.
std::wstring extendedPath(const std::string& utf8Path);

// The system's text for an error code, without its line break.
std::string errorText(unsigned long code);

}  // namespace tamblet::win32
