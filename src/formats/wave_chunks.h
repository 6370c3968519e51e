#pragma once
// What the two walks over a WAVE file's chunks (its facts, and its decoding) share.
#include <cstdint>

namespace tamblet::sound {

// A damaged file must not keep a walk going for long.
inline constexpr int kMostWaveChunks = 1000;

// The sizes that writers to a pipe put into a data chunk they cannot go back to.
inline bool isStreamedSize(std::uint32_t size) { return size == 0xFFFFFFFFu || size == 0x7FFFF000u || size == 0x7FFFFFFFu; }

}  // namespace tamblet::sound
