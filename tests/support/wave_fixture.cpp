/*
 * Builds WAVE files in memory by appending each field at the end of one byte vector, so the order
 * of the put calls is the file's layout. pcmWave turns samples into data bytes and leaves the
 * header to waveFile.
 */
#include "support/wave_fixture.h"

namespace tamblet::testing {
namespace {

// Appends the low size bytes of value, lowest first: 0xFFFE with size 2 gives FE FF.
void put(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put(std::vector<std::uint8_t>& bytes, const char* tag) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> waveFile(const WaveShape& shape, const std::vector<std::uint8_t>& data,
                                   std::optional<std::uint32_t> statedDataSize) {
    // The extensible form adds a 2-byte length and the 22 bytes it counts to the plain 16.
    const std::uint32_t fmtSize = shape.extensible ? 40 : 16;
    const std::uint32_t blockAlign = shape.channels * shape.bitsPerSample / 8u;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + 24 + data.size());
    put(bytes, "RIFF");
    // Counts all that follows this field: 100 data bytes in a plain file give 4 + 8 + 16 + 8 + 100
    // = 136. It uses data's real size even when statedDataSize differs.
    put(bytes, static_cast<std::uint32_t>(4 + 8 + fmtSize + 8 + data.size()), 4);
    put(bytes, "WAVE");
    put(bytes, "fmt ");
    put(bytes, fmtSize, 4);
    put(bytes, shape.extensible ? 0xFFFE : shape.formatTag, 2);
    put(bytes, shape.channels, 2);
    put(bytes, shape.sampleRate, 4);
    put(bytes, shape.sampleRate * blockAlign, 4);
    put(bytes, blockAlign, 2);
    put(bytes, shape.bitsPerSample, 2);
    if (shape.extensible) {
        put(bytes, 22, 2);
        put(bytes, shape.bitsPerSample, 2);  // valid bits
        put(bytes, 0, 4);                    // channel mask
        put(bytes, shape.formatTag, 2);      // the sub-format's tag, then the rest of its GUID
        for (const std::uint8_t byte : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            bytes.push_back(byte);
    }
    put(bytes, "data");
    put(bytes, statedDataSize.value_or(static_cast<std::uint32_t>(data.size())), 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<std::uint8_t> pcmWave(std::uint32_t frames, std::uint32_t rate,
                                  const std::function<std::int16_t(std::uint32_t frame)>& sample, std::uint16_t channels) {
    std::vector<std::uint8_t> data;
    data.reserve(2u * channels * frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The cast keeps the sample's bits, so -2 is stored as FE FF. sample is called once a
        // frame, outside the channel loop, so a generator with state advances one step whatever
        // the channel count.
        const auto value = static_cast<std::uint16_t>(sample(i));
        for (std::uint16_t c = 0; c < channels; ++c) put(data, value, 2);
    }
    return waveFile({1, channels, rate, 16, false}, data);
}

}  // namespace tamblet::testing
