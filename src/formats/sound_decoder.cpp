#include "formats/sound_decoder.h"

#include <array>
#include <cstring>

#include "formats/mpeg_decoder.h"
#include "formats/wave_decoder.h"

namespace tamblet::sound {

std::unique_ptr<SoundDecoder> openDecoder(ReadAt read, std::uint64_t size) {
    if (size == 0) throw DecodeError("it is empty");
    std::array<std::uint8_t, 4> magic{};
    const std::size_t got = read(0, magic);
    if (got == magic.size() && std::memcmp(magic.data(), "RIFF", 4) == 0) return openWaveDecoder(std::move(read), size);
    return openMpegDecoder(std::move(read), size);
}

}  // namespace tamblet::sound
