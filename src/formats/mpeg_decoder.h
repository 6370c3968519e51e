#pragma once
// The seam for MPEG audio: each platform brings its own decoder (libmpg123
// on Linux). The stream may start with an ID3v2 tag.
#include <memory>

#include "formats/sound_decoder.h"

namespace tamblet::sound {

// Throws DecodeError when the bytes are not MPEG audio this platform can
// decode, or when this build has no MPEG decoder.
std::unique_ptr<SoundDecoder> openMpegDecoder(ReadAt read, std::uint64_t size);

}  // namespace tamblet::sound
