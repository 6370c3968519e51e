#pragma once
// Names from the disk are bytes: they may hold control characters (a newline,
// an escape sequence) or bytes that are not UTF-8. A terminal gets them
// escaped, never raw; a JSON document gets valid UTF-8 plus, where the name
// was not, its bytes in an escaped form a script can turn back into the name.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace tamblet::cli {

// text for a terminal: "\n", "\r", "\t" and "\xHH" for other control
// characters and for bytes that are not part of valid UTF-8.
std::string printable(std::string_view text);

bool isValidUtf8(std::string_view text);

// text with each byte that is not part of valid UTF-8 as "\xHH" and each
// backslash doubled: unambiguous, so the original bytes can be recovered.
std::string escapedBytes(std::string_view text);

// object[key] = name as valid UTF-8 (U+FFFD for bytes that are not); when
// name was not valid, object[key + "Bytes"] = escapedBytes(name) as well.
void putName(nlohmann::json& object, const std::string& key, const std::string& name);

// The document as text; any text left in it that is not UTF-8 is repaired.
std::string jsonText(const nlohmann::json& document);

}  // namespace tamblet::cli
