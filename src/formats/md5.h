#pragma once
// MD5 (RFC 1321), for the two keyed digests in the header of the game's
// archives. Not for security: the archives use it as a checksum.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tamblet {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
public:
    Md5();
    void add(std::span<const std::uint8_t> bytes);
    void add(std::string_view text);
    /// The digest of everything added; the object is spent afterwards.
    Md5Digest finish();

private:
    void block(const std::uint8_t* at);

    std::array<std::uint32_t, 4> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;
};

// Thirty-two lower-case hex digits.
std::string hexText(const Md5Digest& digest);

}  // namespace tamblet
