#pragma once
// The two ADPCM encodings WAVE files carry, one block at a time. A block
// starts with each channel's state, so every block decodes on its own.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tamblet::sound::adpcm {

// Frames in a whole block of blockAlign bytes.
std::size_t imaFramesPerBlock(std::size_t blockAlign, unsigned channels);
std::size_t msFramesPerBlock(std::size_t blockAlign, unsigned channels);

// Decodes at most maxFrames frames of one IMA ADPCM block (a short block:
// as many as its bytes hold) into out, interleaved; returns the frames given.
std::size_t decodeImaBlock(std::span<const std::uint8_t> block, unsigned channels, std::size_t maxFrames,
                           std::span<std::int16_t> out);

// The same for Microsoft ADPCM with the predictor coefficient pairs of the
// file's format chunk.
std::size_t decodeMsBlock(std::span<const std::uint8_t> block, unsigned channels,
                          std::span<const std::array<std::int16_t, 2>> coefficients, std::size_t maxFrames,
                          std::span<std::int16_t> out);

// Encodes frames (interleaved, at most imaFramesPerBlock(blockAlign) of them)
// as one IMA ADPCM block appended to out: blockAlign bytes, or for fewer
// frames only the groups of eight they need (the file's fact chunk then gives
// the length). stepIndexes holds each channel's step index from one block to
// the next (start with zeros).
void encodeImaBlock(std::span<const std::int16_t> frames, unsigned channels, std::size_t blockAlign,
                    std::span<int> stepIndexes, std::vector<std::uint8_t>& out);

// The seven coefficient pairs every Microsoft ADPCM file uses.
inline constexpr std::array<std::array<std::int16_t, 2>, 7> kMsStandardCoefficients = {{
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232},
}};

}  // namespace tamblet::sound::adpcm
