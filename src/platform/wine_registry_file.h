#pragma once
// Reading one value from a Wine registry file (a prefix's system.reg), the
// text file in which Wine keeps HKEY_LOCAL_MACHINE. Only the lines that are
// needed are looked at: section headers until the key is found, then the
// key's own value lines.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamblet::wine {

struct RegistryFileValue {
    bool keyFound = false;
    bool wrongKind = false;           // a number or raw bytes, with data
    std::optional<std::string> text;  // the value as UTF-8 text; nothing when absent
    std::string section;              // the key's section name as written in the file
};

// Looks for valueName in the first of sections (key names as written in the
// file, e.g. "Software\\\\THQ\\\\Company of Heroes") that the file holds.
// Section and value names ignore case. A file that cannot be read holds no key.
RegistryFileValue readRegistryValue(const std::string& file, std::span<const std::string_view> sections,
                                    std::string_view valueName);

// Undoes Wine's escapes in a quoted string's content: \\, \", \n, \r, \t and
// \x with one to four hex digits for a UTF-16 code unit. UTF-8 result, cut at
// the first zero character.
std::string unescapeWineString(std::string_view escaped);

}  // namespace tamblet::wine
