#pragma once
// The plainest WAVE file: 16-bit PCM, a fmt chunk and a data chunk, what
// every player and editor reads.
#include <cstdint>
#include <span>
#include <vector>

namespace tamblet::sound {

// The 44 bytes in front of frames of interleaved 16-bit samples.
std::vector<std::uint8_t> pcm16WaveHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint64_t frames);

// Appends samples to bytes, little-endian whatever the machine.
void appendSamples(std::vector<std::uint8_t>& bytes, std::span<const std::int16_t> samples);

}  // namespace tamblet::sound
