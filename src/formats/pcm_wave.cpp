#include "formats/pcm_wave.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tamblet::sound {
namespace {

void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> pcm16WaveHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint64_t frames) {
    std::vector<std::uint8_t> header(44);
    const std::uint32_t blockAlign = 2u * channels;
    // A RIFF size field holds 32 bits: longer sounds say as much as fits.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames * blockAlign, 0xFFFFFFFFu - 36));
    std::memcpy(header.data(), "RIFF", 4);
    put32(&header[4], 36 + dataBytes);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    put32(&header[16], 16);
    put16(&header[20], 1);
    put16(&header[22], channels);
    put32(&header[24], sampleRate);
    put32(&header[28], sampleRate * blockAlign);
    put16(&header[32], blockAlign);
    put16(&header[34], 16);
    std::memcpy(&header[36], "data", 4);
    put32(&header[40], dataBytes);
    return header;
}

void appendSamples(std::vector<std::uint8_t>& bytes, std::span<const std::int16_t> samples) {
    if constexpr (std::endian::native == std::endian::little) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(samples.data());
        bytes.insert(bytes.end(), raw, raw + samples.size_bytes());
        return;
    }
    const std::size_t at = bytes.size();
    bytes.resize(at + samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) put16(&bytes[at + 2 * i], static_cast<std::uint16_t>(samples[i]));
}

}  // namespace tamblet::sound
