// Builds without an MPEG decoder of their own (Windows, until it decodes
// through the system): WAVE sounds still decode, MPEG ones say why not.
#include "formats/mpeg_decoder.h"

namespace tamblet::sound {

std::unique_ptr<SoundDecoder> openMpegDecoder(ReadAt, std::uint64_t) {
    throw DecodeError("MPEG audio cannot be decoded by this build yet");
}

}  // namespace tamblet::sound
