#pragma once
// The game's sound container: a constant 12-byte header followed by one whole
// sound file (RIFF WAVE or MP3), with no length field, checksum or trailer.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tamblet::smf {

// "fssm", then two 32-bit words (little-endian): 1, then the payload's kind
// as the game heads its own containers, 1 for a WAVE sound and 2 for MP3.
// Reading takes any header.
using Header = std::array<std::uint8_t, 12>;
inline constexpr Header kWaveHeader = {
    0x66, 0x73, 0x73, 0x6D,  // "fssm"
    0x01, 0x00, 0x00, 0x00,  // 1
    0x01, 0x00, 0x00, 0x00,  // 1: WAVE
};
inline constexpr Header kMpegHeader = {
    0x66, 0x73, 0x73, 0x6D,  // "fssm"
    0x01, 0x00, 0x00, 0x00,  // 1
    0x02, 0x00, 0x00, 0x00,  // 2: MP3
};
inline constexpr std::size_t kHeaderSize = kWaveHeader.size();

// First byte of a payload that marks a WAVE sound ("R" of "RIFF"); any other value means MP3.
inline constexpr std::uint8_t kWaveKind = 0x52;

// A container too short to hold the header.
class TruncatedContainer : public std::runtime_error {
public:
    TruncatedContainer() : std::runtime_error("the file is shorter than the 12-byte container header") {}
};

struct Unwrapped {
    std::optional<std::uint8_t> kind;       // the payload's first byte; none for an empty payload
    std::span<const std::uint8_t> payload;  // a view into the container, offset 12 to the end
};

// Splits a whole container into its kind byte and payload without copying.
// Throws TruncatedContainer when it is shorter than 12 bytes.
Unwrapped unwrap(std::span<const std::uint8_t> container);

// ".wav" for the WAVE kind byte, ".mp3" for every other value and for no kind byte at all.
std::string_view outputExtension(std::optional<std::uint8_t> kind);

// The header the game gives a container of sound (its first bytes at
// least): kMpegHeader where it starts as MPEG audio does (an ID3v2 tag or a
// frame's sync bits), kWaveHeader otherwise.
const Header& headerFor(std::span<const std::uint8_t> sound);

// The header of a container that replaces original (its first 12 bytes, or
// fewer): original's own where it is a container's header ("fssm" first)
// for a payload of the same kind as sound's, else headerFor(sound).
Header replacementHeader(std::span<const std::uint8_t> original, std::optional<std::uint8_t> originalKind, std::span<const std::uint8_t> sound);

// header followed by every byte of the sound, which is not examined.
std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> sound, const Header& header);
// The same with headerFor(sound).
std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> sound);

}  // namespace tamblet::smf
