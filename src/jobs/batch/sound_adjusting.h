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
    // Edits compared with their originals are checked (clipping, a click at
    // either end, a DC offset, a length far from the original's) and the
    // findings said as warnings.
    bool checkEdits = true;
    audio::CheckLimits checkLimits;
    // Where a check finds a click at an end, that end is faded over this many
    // milliseconds (0: not); the sound is then written in its own format or its original's.
    double fadeEdgesMs = 0;

    bool any() const { return toOriginalFormat || formatOfNew || matchLoudness; }
};

}  // namespace tamblet
