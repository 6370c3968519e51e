#pragma once
// Decoding of RIFF WAVE files: PCM of 8, 16, 24 and 32 bits, IEEE float of
// 32 and 64 bits, A-law, mu-law, IMA and Microsoft ADPCM, and each of them
// in the extensible format. Wider samples are rounded to 16 bits, clipped at
// full scale.
#include <memory>

#include "formats/sound_decoder.h"

namespace tamblet::sound {

std::unique_ptr<SoundDecoder> openWaveDecoder(ReadAt read, std::uint64_t size);

}  // namespace tamblet::sound
