#pragma once
// How the packing job makes each edited sound like the one it replaces before
// it goes into its container.
#include <optional>

#include "audio/sound_conversion.h"

namespace tamblet {

struct SoundAdjusting {
    // A sound of another format than its original is converted to the
    // original's (rate, channels, sample format, encoding); off: packed as it is.
    bool toOriginalFormat = false;
    // Sounds without an original are converted to this, when given.
    std::optional<audio::TargetFormat> formatOfNew;
    // A sound is made as loud as its original (EBU R 128), its true peak at
    // most -1 dBTP, by at most 24 dB.
    bool matchLoudness = false;

    bool any() const { return toOriginalFormat || formatOfNew || matchLoudness; }
};

}  // namespace tamblet
