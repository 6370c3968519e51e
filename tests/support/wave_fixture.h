#pragma once
// Sounds for tests, made byte by byte here (not by the code under test): the
// plainest WAVE file, 16-bit PCM with a fmt and a data chunk.
#include <cstdint>
#include <functional>
#include <vector>

namespace tamblet::testing {

// A 16-bit PCM WAVE file of frames frames at rate; sample(i) gives frame i of
// every channel, asked for in increasing order (a generator may keep state).
std::vector<std::uint8_t> pcmWave(std::uint32_t frames, std::uint32_t rate,
                                  const std::function<std::int16_t(std::uint32_t frame)>& sample,
                                  std::uint16_t channels = 1);

}  // namespace tamblet::testing
