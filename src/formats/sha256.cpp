/*
 * Writes the digest as text, the high four bits of each byte first, so 0x0a becomes "0a".
 */
#include "formats/sha256.h"

namespace tamblet {

std::string Sha256::hexDigest() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : finish()) text += {kHex[byte >> 4], kHex[byte & 15]};
    return text;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.hexDigest();
}

}  // namespace tamblet
