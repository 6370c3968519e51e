#pragma once
// The loudness of a whole sound, decoded block by block.
#include "audio/loudness.h"
#include "formats/sound_decoder.h"

namespace tamblet {

// Reads decoder to its end. Throws what the decoder throws.
audio::Loudness measureLoudness(sound::SoundDecoder& decoder);

}  // namespace tamblet
