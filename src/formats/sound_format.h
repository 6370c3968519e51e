#pragma once
// A sound's format as the game plays it (encoding, width, rate, channels),
// without its length; and what of it the game's engine is unlikely to play.
#include <string>

#include "formats/sound_facts.h"

namespace tamblet {

// A sound's format without its length: "PCM 16 bit, 22050 Hz, mono",
// "MPEG layer III, 44100 Hz, stereo". Two sounds the game plays alike have the same.
std::string soundFormat(const sound::SoundFacts& facts);

// Why the game's engine is unlikely to play a sound of this format (float,
// 24 or 32 bit, extensible, above 48000 Hz), or "".
std::string unlikelyToPlay(const sound::SoundFacts& facts);

}  // namespace tamblet
