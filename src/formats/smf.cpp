/*
 * Splits containers into header and payload, and builds new ones around a sound. unwrap gives a
 * view, so the caller's bytes must outlive its result, while wrap returns a copy of its own.
 * headerFor chooses between two constants by the sound's first bytes, and both the short wrap and
 * replacementHeader rest on that choice.
 */
#include "formats/smf.h"

#include <algorithm>

namespace tamblet::smf {

Unwrapped unwrap(std::span<const std::uint8_t> container) {
    if (container.size() < kHeaderSize) throw TruncatedContainer();
    Unwrapped result;
    result.payload = container.subspan(kHeaderSize);
    if (!result.payload.empty()) result.kind = result.payload.front();
    return result;
}

std::string_view outputExtension(std::optional<std::uint8_t> kind) {
    return kind == kWaveKind ? ".wav" : ".mp3";
}

const Header& headerFor(std::span<const std::uint8_t> sound) {
    // MPEG audio starts with an ID3v2 tag or a frame's sync bits; anything else is headed as the WAVE it should be.
    const bool tag = sound.size() >= 3 && sound[0] == 'I' && sound[1] == 'D' && sound[2] == '3';
    const bool frame = sound.size() >= 2 && sound[0] == 0xFF && (sound[1] & 0xE0) == 0xE0;
    return tag || frame ? kMpegHeader : kWaveHeader;
}

Header replacementHeader(std::span<const std::uint8_t> original, std::optional<std::uint8_t> originalKind, std::span<const std::uint8_t> sound) {
    // headerFor returns one of the two constants by reference, so comparing addresses tells WAVE
    // from MPEG. An original without a kind never counts as the same.
    const bool sameKind = originalKind && (*originalKind == kWaveKind) == (&headerFor(sound) == &kWaveHeader);
    // The size test must come first, because the comparison and the copy below read from original
    // unchecked.
    if (original.size() < kHeaderSize || !std::equal(kWaveHeader.begin(), kWaveHeader.begin() + 4, original.begin()) || !sameKind)
        return headerFor(sound);
    Header header;
    std::copy_n(original.begin(), kHeaderSize, header.begin());
    return header;
}

std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> sound, const Header& header) {
    std::vector<std::uint8_t> container(kHeaderSize + sound.size());
    std::copy(header.begin(), header.end(), container.begin());
    std::copy(sound.begin(), sound.end(), container.begin() + kHeaderSize);
    return container;
}

std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> sound) { return wrap(sound, headerFor(sound)); }

}  // namespace tamblet::smf
