#include "support/wave_fixture.h"

namespace tamblet::testing {
namespace {

void put(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put(std::vector<std::uint8_t>& bytes, const char* tag) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> pcmWave(std::uint32_t frames, std::uint32_t rate,
                                  const std::function<std::int16_t(std::uint32_t frame)>& sample, std::uint16_t channels) {
    const std::uint32_t blockAlign = 2u * channels;
    const std::uint32_t dataSize = blockAlign * frames;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + dataSize);
    put(bytes, "RIFF");
    put(bytes, 36 + dataSize, 4);
    put(bytes, "WAVE");
    put(bytes, "fmt ");
    put(bytes, 16, 4);
    put(bytes, 1, 2);  // PCM
    put(bytes, channels, 2);
    put(bytes, rate, 4);
    put(bytes, rate * blockAlign, 4);
    put(bytes, blockAlign, 2);
    put(bytes, 16, 2);
    put(bytes, "data");
    put(bytes, dataSize, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::uint16_t>(sample(i));
        for (std::uint16_t c = 0; c < channels; ++c) put(bytes, value, 2);
    }
    return bytes;
}

}  // namespace tamblet::testing
