#pragma once
// The format a conversion writes, from what is asked for: an original to be
// like, then each option given over it, then the input's own for the rest.
// Both the command line's convert and any front end choose it here.
#include <cstdint>
#include <optional>
#include <string>

#include "audio/sound_conversion.h"
#include "formats/sound_facts.h"

namespace tamblet::audio {

/// What was asked for; 0 and false for not given.
struct FormatWishes {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    bool floatSamples = false;
    bool imaAdpcm = false;
    std::uint16_t mp3 = 0;  // kbit/s

    bool any() const { return rate != 0 || channels != 0 || bits != 0 || floatSamples || imaAdpcm || mp3 != 0; }
};

struct TargetChoice {
    std::optional<TargetFormat> target;  // nothing: the reason is in whyNot
    std::string whyNot;
    bool unusable = false;  // the wishes themselves cannot be met (a usage error), not the original
};

/// Several encodings asked for at once: the words that say so, or "".
std::string encodingClash(const FormatWishes& wishes);

/// The target for input: like (when given) with wishes over it; an encoding
/// neither asked for nor like an original is the input's PCM width (float
/// stays float), else 16-bit PCM. Checked whole (targetProblem) before any work.
TargetChoice chooseTarget(const FormatWishes& wishes, const sound::SoundFacts& input, const sound::SoundFacts* like);

}  // namespace tamblet::audio
