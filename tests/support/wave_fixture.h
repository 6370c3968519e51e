#pragma once
// Sounds for tests, made byte by byte here (not by the code under test): WAVE
// files of any fmt chunk, and the plainest one, 16-bit PCM, sample by sample.
// Files whose chunks themselves are odd (sound_facts_test) are laid out there.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tamblet::testing {

// The fields of a WAVE file's fmt chunk.
struct WaveShape {
    std::uint16_t formatTag = 1;  // 1 PCM, 3 float, 0x11 IMA ADPCM, ...
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 22050;
    std::uint16_t bitsPerSample = 16;
    bool extensible = false;  // a WAVE_FORMAT_EXTENSIBLE fmt chunk, formatTag its sub-format's
};

// A WAVE file of shape: a fmt chunk and a data chunk that holds data and
// states statedDataSize, where given, in place of data's size.
std::vector<std::uint8_t> waveFile(const WaveShape& shape, const std::vector<std::uint8_t>& data,
                                   std::optional<std::uint32_t> statedDataSize = std::nullopt);

// A 16-bit PCM WAVE file of frames frames at rate; sample(i) gives frame i of
// every channel, asked for in increasing order (a generator may keep state).
std::vector<std::uint8_t> pcmWave(std::uint32_t frames, std::uint32_t rate,
                                  const std::function<std::int16_t(std::uint32_t frame)>& sample,
                                  std::uint16_t channels = 1);

}  // namespace tamblet::testing
