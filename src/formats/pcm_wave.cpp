/*
 * Builds WAVE data in memory. One function makes just the 44-byte header for 16-bit PCM from a
 * frame count, so the samples can follow separately, and appendSamples turns them into the
 * little-endian bytes that belong there. The other makes a whole file from a given layout and data
 * that is already encoded.
 */
#include "formats/pcm_wave.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/little_endian.h"

namespace tamblet::sound {

std::vector<std::uint8_t> pcm16WaveHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint64_t frames) {
    std::vector<std::uint8_t> header(44);
    const std::uint32_t blockAlign = 2u * channels;
    // A RIFF size field holds 32 bits: longer sounds say as much as fits.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames * blockAlign, 0xFFFFFFFFu - 36));
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36. The cap on dataBytes keeps this
    // sum within 32 bits.
    putLe32(&header[4], 36 + dataBytes);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    putLe32(&header[16], 16);
    putLe16(&header[20], 1);
    putLe16(&header[22], channels);
    putLe32(&header[24], sampleRate);
    putLe32(&header[28], sampleRate * blockAlign);
    putLe16(&header[32], blockAlign);
    putLe16(&header[34], 16);
    std::memcpy(&header[36], "data", 4);
    putLe32(&header[40], dataBytes);
    return header;
}

std::vector<std::uint8_t> waveFile(const WaveLayout& layout, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> file;
    // Writes only a chunk's name and size; the caller must append exactly that many bytes next.
    const auto chunk = [&file](const char* id, std::size_t size) {
        file.insert(file.end(), id, id + 4);
        const std::size_t at = file.size();
        file.resize(at + 4);
        putLe32(&file[at], static_cast<std::uint32_t>(size));
    };
    const auto append16 = [&file](std::uint16_t value) { appendLe16(file, value); };
    const auto append32 = [&file](std::uint32_t value) { appendLe32(file, value); };
    file.insert(file.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    // The extra part is counted with its own 2-byte length: 4 extra bytes make 16 + 2 + 4 = 22.
    chunk("fmt ", 16 + (layout.withExtraSize ? 2 + layout.formatExtra.size() : 0));
    append16(layout.formatTag);
    append16(layout.channels);
    append32(layout.sampleRate);
    append32(layout.byteRate);
    append16(layout.blockAlign);
    append16(layout.bitsPerSample);
    if (layout.withExtraSize) {
        append16(static_cast<std::uint16_t>(layout.formatExtra.size()));
        file.insert(file.end(), layout.formatExtra.begin(), layout.formatExtra.end());
    }
    if (layout.factFrames) {
        chunk("fact", 4);
        append32(*layout.factFrames);
    }
    chunk("data", data.size());
    file.insert(file.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) file.push_back(0);  // chunks start at even offsets
    // Filled in last, when the total is known. The padding byte counts here but not in the data
    // chunk's size: 3 data bytes after a plain 16-byte format make a file of 48 bytes, with 40
    // here and 3 there.
    putLe32(&file[4], static_cast<std::uint32_t>(file.size() - 8));
    return file;
}

void appendSamples(std::vector<std::uint8_t>& bytes, std::span<const std::int16_t> samples) {
    // Here the samples already lie in memory in WAVE byte order and are copied whole; other
    // machines write them one by one below.
    if constexpr (std::endian::native == std::endian::little) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(samples.data());
        bytes.insert(bytes.end(), raw, raw + samples.size_bytes());
        return;
    }
    const std::size_t at = bytes.size();
    bytes.resize(at + samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) putLe16(&bytes[at + 2 * i], static_cast<std::uint16_t>(samples[i]));
}

}  // namespace tamblet::sound
