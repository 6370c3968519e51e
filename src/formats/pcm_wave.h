#pragma once
// The plainest WAVE file: 16-bit PCM, a fmt chunk and a data chunk, what
// every player and editor reads.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tamblet::sound {

// The 44 bytes in front of frames of interleaved 16-bit samples.
std::vector<std::uint8_t> pcm16WaveHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint64_t frames);

// Any WAVE file this program writes: its fmt chunk, a fact chunk when the
// encoding needs the length said (ADPCM), and the data chunk.
struct WaveLayout {
    std::uint16_t formatTag = 1;  // 1 PCM, 3 IEEE float, 0x11 IMA ADPCM
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t blockAlign = 2;
    std::uint32_t byteRate = 0;
    std::vector<std::uint8_t> formatExtra;  // after the size of the extra bytes (none for PCM)
    bool withExtraSize = false;             // the fmt chunk states the size of formatExtra (every non-PCM format)
    std::optional<std::uint32_t> factFrames;
};

std::vector<std::uint8_t> waveFile(const WaveLayout& layout, std::span<const std::uint8_t> data);

// Appends samples to bytes, little-endian whatever the machine.
void appendSamples(std::vector<std::uint8_t>& bytes, std::span<const std::int16_t> samples);

}  // namespace tamblet::sound
