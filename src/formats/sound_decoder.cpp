#include "formats/sound_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/mpeg_decoder.h"
#include "formats/wave_decoder.h"

namespace tamblet::sound {

std::size_t SoundDecoder::readFloat(std::span<float> out) {
    const std::size_t channels = std::max<std::size_t>(1, format().channels);
    std::vector<std::int16_t> samples(std::min(out.size(), std::max<std::size_t>(1, 8192 / channels) * channels));
    const std::size_t frames = read(samples);
    for (std::size_t i = 0; i < frames * channels; ++i) out[i] = static_cast<float>(samples[i]) * (1.0f / 32768.0f);
    return frames;
}

std::unique_ptr<SoundDecoder> openDecoder(ReadAt read, std::uint64_t size) {
    if (size == 0) throw DecodeError("it is empty");
    std::array<std::uint8_t, 4> magic{};
    const std::size_t got = read(0, magic);
    if (got == magic.size() && std::memcmp(magic.data(), "RIFF", 4) == 0) return openWaveDecoder(std::move(read), size);
    return openMpegDecoder(std::move(read), size);
}

}  // namespace tamblet::sound
