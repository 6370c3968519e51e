#pragma once
// Packed sounds as the game holds them: the container's header, then a short
// 16-bit PCM tone. Tones of other pitches are other sounds.
#include <cmath>
#include <cstdint>
#include <vector>

#include "formats/smf.h"
#include "support/wave_fixture.h"

namespace tamblet::testing {

inline std::vector<std::uint8_t> toneContainer(double hertz, std::uint32_t rate = 22050, std::uint16_t channels = 1, double seconds = 0.5) {
    const std::vector<std::uint8_t> wave = pcmWave(static_cast<std::uint32_t>(rate * seconds), rate, [&](std::uint32_t frame) {
        return static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * hertz * frame / rate));
    }, channels);
    return smf::wrap(wave);
}

}  // namespace tamblet::testing
