/*
 * Makes text from the disk fit to show on a terminal or to store in JSON. One scanner measures the
 * UTF-8 sequence at the front of the text, and the other functions walk the text with it, dropping
 * that many bytes, or a single byte when the sequence is invalid. They differ in what they put in
 * place of the bytes they cannot keep.
 */
#include "cli/terminal/printable.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace tamblet::cli {
namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t utf8SequenceAt(std::string_view text) {
    // The text must not be empty, since the first byte is read unchecked. The cast keeps bytes
    // from 0x80 up from comparing as negative where char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // Leads 0xC0 and 0xC1 are refused because they could only start overlong forms. The narrowed
    // second byte does the same after 0xE0 and 0xF0, and after 0xF4 it stops at U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;  // no surrogates
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    // The size is tested first, so a sequence cut off at the end of the text returns 0 before
    // byte(1) is read.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

std::string hexEscape(unsigned char byte) {
    // Room for the backslash, the x, two digits and the terminating null.
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.front());
        const std::size_t length = utf8SequenceAt(text);
        if (length == 0) {
            shown += hexEscape(c);
            text.remove_prefix(1);
            continue;
        }
        if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (c < 0x20 || c == 0x7F) shown += hexEscape(c);
        // The C1 controls, U+0080 to U+009F, act on some terminals too.
        else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) shown += "\\u00" + hexEscape(static_cast<unsigned char>(text[1])).substr(2);
        else shown.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return shown;
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8SequenceAt(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

// Control characters stay as they are here, unlike in printable; JSON escapes them itself. A name
// of a, the byte FF and a backslash becomes "a\xff\\".
std::string escapedBytes(std::string_view text) {
    std::string escaped;
    while (!text.empty()) {
        const std::size_t length = utf8SequenceAt(text);
        if (length == 0) escaped += hexEscape(static_cast<unsigned char>(text.front()));
        else if (text.front() == '\\') escaped += "\\\\";
        else escaped.append(text.substr(0, length));
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return escaped;
}

void putName(nlohmann::json& object, const std::string& key, const std::string& name) {
    if (isValidUtf8(name)) {
        object[key] = name;
        return;
    }
    std::string repaired;
    // Each invalid byte gets its own replacement character, so two bad bytes in a row give two of
    // them and different names can end up with the same repaired text. The "Bytes" value is what
    // still tells them apart.
    for (std::string_view rest = name; !rest.empty();) {
        const std::size_t length = utf8SequenceAt(rest);
        repaired.append(length == 0 ? std::string_view("\xEF\xBF\xBD") : rest.substr(0, length));
        rest.remove_prefix(length == 0 ? 1 : length);
    }
    object[key] = repaired;
    object[key + "Bytes"] = escapedBytes(name);
}

// Without the replace handler, dump would throw on a string that is not UTF-8, and the whole
// document would be lost.
std::string jsonText(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace tamblet::cli
