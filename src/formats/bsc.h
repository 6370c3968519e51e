#pragma once
// The game's sound descriptor: a fixed 118-byte template that ends with the
// 32-bit length of the sound's name, followed by the name itself.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamblet::bsc {

inline constexpr std::size_t kTemplateSize = 118;
inline constexpr std::size_t kNameLengthOffset = 114;

// Field by field; strings are a 32-bit little-endian length followed by the characters.
inline constexpr std::array<std::uint8_t, kTemplateSize> kTemplate = {
    0x73, 0x62, 0x68, 0x73,                          //   0 magic "sbhs"
    0x08, 0x00, 0x00, 0x00,                          //   4 word 8
    0x01,                                            //   8 byte 1
    0x06, 0x00, 0x00, 0x00,                          //   9 length 6
    0x4E, 0x6F, 0x72, 0x6D, 0x61, 0x6C,              //  13 "Normal"
    0x00, 0x00, 0x00, 0x00,                          //  19 word 0
    0x01, 0x00, 0x00, 0x00,                          //  23 word 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  27 24 zero bytes
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x06, 0x00, 0x00, 0x00,                          //  51 length 6
    0x3C, 0x6E, 0x6F, 0x6E, 0x65, 0x3E,              //  55 "<none>"
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  61 01 and seven zero bytes
    0x01, 0x00, 0x00, 0x00,                          //  69 word 1
    0x10, 0x00, 0x00, 0x00,                          //  73 length 16
    0x44, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x3A,  //  77 "Default:"
    0x3A, 0x44, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74,  //  85 ":Default"
    0x00, 0x00, 0x80, 0x3F,                          //  93 float 1.0
    0x00, 0x00, 0x80, 0x3F,                          //  97 float 1.0
    0x00, 0x00, 0x80, 0x3F,                          // 101 float 1.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 105 eight zero bytes
    0x01,                                            // 113 byte 1
    0x07, 0x00, 0x00, 0x00,                          // 114 length of the name that follows
};

// The template with the name's length (its low byte only) at offset 114, then the name's bytes.
std::vector<std::uint8_t> buildDescriptor(std::string_view name);

// What a descriptor file holds: the sound's name, and what is not as the game writes it.
struct DescriptorFacts {
    std::string name;
    std::vector<std::string> problems;
};
DescriptorFacts examineDescriptor(std::span<const std::uint8_t> bytes);

}  // namespace tamblet::bsc
