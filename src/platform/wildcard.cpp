/*
 * Matches a name against a mask byte by byte, folding only the letters A to Z and stepping over
 * whole UTF-8 sequences where "?" or a retry needs one character. The plain glob runs first; a
 * final ".*" gets a second try only when that fails.
 */
#include "platform/wildcard.h"

namespace tamblet {
namespace {

char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Index after the character (one UTF-8 sequence) that starts at i.
std::size_t nextCharacter(std::string_view text, std::size_t i) {
    ++i;
    while (i < text.size() && isContinuationByte(text[i])) ++i;
    return i;
}

// Classic glob with one backtracking point for the last "*".
bool globMatches(std::string_view mask, std::string_view name) {
    std::size_t m = 0, n = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            ++m;
            n = nextCharacter(name, n);
        } else if (m < mask.size() && foldCase(mask[m]) == foldCase(name[n])) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            // The star takes one character more and the mask after it starts over: "*ab" on "aab"
            // fails at the second "a", then matches from index 1.
            n = starName = nextCharacter(name, starName);
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

bool wildcardMatches(std::string_view mask, std::string_view name) {
    if (globMatches(mask, name)) return true;
    // "*.*" on "readme" finds no dot, so "*" alone is tried and matches.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return globMatches(mask.substr(0, mask.size() - 2), name);
    return false;
}

}  // namespace tamblet
