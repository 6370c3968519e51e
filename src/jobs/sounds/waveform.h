#pragma once
// The shape of a sound for drawing: the lowest and highest sample of every
// short stretch, all channels together, from one pass of the decoder. Drawn
// at any width afterwards without decoding again.
#include <cstdint>
#include <vector>

#include <optional>

#include "audio/loudness.h"
#include "formats/sound_decoder.h"
#include "jobs/seams/abort_flag.h"

namespace tamblet {

struct Peak {
    std::int16_t low = 0, high = 0;
};

struct Waveform {
    static constexpr std::uint32_t kFramesPerPeak = 64;
    std::vector<Peak> peaks;   // one per kFramesPerPeak frames, the last one shorter
    std::uint64_t frames = 0;  // decoded
    std::uint32_t sampleRate = 0;
    std::optional<audio::Loudness> loudness;  // measured in the same pass, when asked for and not cancelled

    double seconds() const { return sampleRate ? static_cast<double>(frames) / sampleRate : 0; }
    /// The peaks gathered into columns (min/max per pixel column); empty
    /// columns where the sound is shorter than the strip.
    std::vector<Peak> columns(std::size_t count) const;
    /// The same on a time scale of seconds across count columns (a sound
    /// drawn beside a longer one): empty columns after its end.
    std::vector<Peak> columns(std::size_t count, double scaleSeconds) const;
};

// Decodes the whole sound from where the decoder stands (and measures its
// loudness and true peak, when asked). A set cancel ends it early with what
// it has; damage further in ends it there too.
Waveform measureWaveform(sound::SoundDecoder& decoder, const AbortFlag* cancel = nullptr, bool loudness = false);

}  // namespace tamblet
