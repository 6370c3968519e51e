/*
 * Converts one block at a time between 4-bit ADPCM codes and interleaved 16-bit samples: IMA in
 * both directions, Microsoft by decoding alone. A block's header sets up the state of each
 * channel, and each following nibble moves that state on to give the next sample. The IMA encoder
 * runs the decoder's own state step, so both sides round alike. When decoding, the block's bytes,
 * the frame limit and the output's size all bound the frame count. The step indexes between
 * encoded blocks belong to the caller.
 */
#include "formats/adpcm.h"

#include <algorithm>
#include <cstdint>

#include "formats/little_endian.h"

namespace tamblet::sound::adpcm {
namespace {

// The last index is 88, which is why an index is clamped to 0..88 before it is used here.
constexpr std::array<int, 89> kImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the nibble's low three bits, so the sign plays no part: small moves lower the step
// index by one, larger ones raise it by two to eight.
constexpr std::array<int, 8> kImaIndexChange = {-1, -1, -1, -1, 2, 4, 6, 8};
// Factors in 256ths, indexed by the raw nibble: entry 8 (the value -8) triples the step, while 230
// shrinks it. The step's cap of 1 << 20 keeps the product with 768 inside an int.
constexpr std::array<int, 16> kMsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                               768, 614, 512, 409, 307, 230, 230, 230};

std::int16_t clamp16(int value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }
int signed16(const std::uint8_t* p) { return static_cast<std::int16_t>(le16(p)); }

struct ImaChannel {
    int predictor = 0;
    int index = 0;
    // With step 7, nibble 7 adds 0 + 1 + 3 + 7 = 11 and raises the index by 8; nibble 15 subtracts
    // the same 11.
    std::int16_t next(unsigned nibble) {
        const int step = kImaSteps[static_cast<std::size_t>(index)];
        int difference = step >> 3;
        if (nibble & 1) difference += step >> 2;
        if (nibble & 2) difference += step >> 1;
        if (nibble & 4) difference += step;
        if (nibble & 8) difference = -difference;
        predictor = clamp16(predictor + difference);
        index = std::clamp(index + kImaIndexChange[nibble & 7], 0, 88);
        return static_cast<std::int16_t>(predictor);
    }
};

}  // namespace

// One frame comes from the header and each later byte holds two samples: 256 bytes in mono give 1
// + 252 * 2 = 505.
std::size_t imaFramesPerBlock(std::size_t blockAlign, unsigned channels) {
    const std::size_t header = 4u * channels;
    return blockAlign < header ? 0 : 1 + (blockAlign - header) * 2 / channels;
}

// This header holds two samples per channel, so 256 bytes in mono give 2 + 249 * 2 = 500.
std::size_t msFramesPerBlock(std::size_t blockAlign, unsigned channels) {
    const std::size_t header = 7u * channels;
    return blockAlign < header ? 0 : 2 + (blockAlign - header) * 2 / channels;
}

std::size_t decodeImaBlock(std::span<const std::uint8_t> block, unsigned channels, std::size_t maxFrames,
                           std::span<std::int16_t> out) {
    const std::size_t header = 4u * channels;
    if (channels == 0 || block.size() < header || maxFrames == 0) return 0;
    // After the header, each channel in turn gives four bytes: eight samples, low nibble first.
    const std::size_t groups = (block.size() - header) / header;
    // Bytes that do not fill a group for all channels are left out: a 14-byte mono block has two
    // whole groups and gives at most 17 frames.
    const std::size_t frames = std::min({maxFrames, 1 + groups * 8, out.size() / channels});
    for (unsigned c = 0; c < channels; ++c) {
        // The index byte comes from the file and may lie beyond the step table, hence the clamp.
        ImaChannel state{signed16(&block[4 * c]), std::clamp<int>(block[4 * c + 2], 0, 88)};
        out[c] = static_cast<std::int16_t>(state.predictor);
        for (std::size_t i = 0; i + 1 < frames; ++i) {
            const std::size_t group = i / 8, within = i % 8;
            // A group is as long as the header, four bytes per channel: in stereo, i = 9 of
            // channel 1 lies in byte 8 + 8 + 4 + 0 = 20, high nibble.
            const std::uint8_t byte = block[header + group * header + 4 * c + within / 2];
            out[(i + 1) * channels + c] = state.next(within % 2 == 0 ? byte & 0x0F : byte >> 4);
        }
    }
    return frames;
}

void encodeImaBlock(std::span<const std::int16_t> frames, unsigned channels, std::size_t blockAlign,
                    std::span<int> stepIndexes, std::vector<std::uint8_t>& out) {
    const std::size_t header = 4u * channels;
    const std::size_t count = channels == 0 ? 0 : std::min(frames.size() / channels, imaFramesPerBlock(blockAlign, channels));
    if (count == 0) return;
    // The frames after the first, rounded up to eights: 9 frames need one group, 10 need two. A
    // single frame is handled apart because count - 2 would wrap.
    const std::size_t groups = count == 1 ? 0 : (count - 2) / 8 + 1;
    const std::size_t start = out.size();
    out.resize(start + header + groups * header, 0);
    // Taken after the resize, which may move the buffer. The new bytes must be zero because the
    // nibbles are ORed in.
    std::uint8_t* block = out.data() + start;
    for (unsigned c = 0; c < channels; ++c) {
        const std::int16_t first = frames[c];
        block[4 * c] = static_cast<std::uint8_t>(first & 0xFF);
        block[4 * c + 1] = static_cast<std::uint8_t>((first >> 8) & 0xFF);
        block[4 * c + 2] = static_cast<std::uint8_t>(std::clamp(stepIndexes[c], 0, 88));
        ImaChannel state{first, std::clamp(stepIndexes[c], 0, 88)};
        for (std::size_t i = 0; i < groups * 8; ++i) {
            // Past the last frame the group is filled with the last sample.
            const int sample = frames[std::min(i + 1, count - 1) * channels + c];
            int difference = sample - state.predictor;
            unsigned nibble = 0;
            if (difference < 0) nibble = 8, difference = -difference;
            int step = kImaSteps[static_cast<std::size_t>(state.index)];
            // Takes the step, its half and its quarter off in turn: a difference of 10 at step 7
            // sets bits 4 and 2, from which next() rebuilds 0 + 3 + 7 = 10.
            for (unsigned bit = 4; bit != 0; bit >>= 1, step >>= 1)
                if (difference >= step) nibble |= bit, difference -= step;
            state.next(nibble);  // the decoder's own arithmetic keeps both sides in step
            const std::size_t group = i / 8, within = i % 8;
            std::uint8_t& byte = block[header + group * header + 4 * c + within / 2];
            byte |= static_cast<std::uint8_t>(within % 2 == 0 ? nibble : nibble << 4);
        }
        stepIndexes[c] = state.index;
    }
}

std::size_t decodeMsBlock(std::span<const std::uint8_t> block, unsigned channels,
                          std::span<const std::array<std::int16_t, 2>> coefficients, std::size_t maxFrames,
                          std::span<std::int16_t> out) {
    // Seven bytes per channel, grouped by field: the choice bytes of all channels, then their
    // steps, newer samples and older samples.
    const std::size_t header = 7u * channels;
    if (channels == 0 || block.size() < header || coefficients.empty() || maxFrames == 0) return 0;
    struct State { int c1, c2, delta, sample1, sample2; };
    std::array<State, 8> states{};
    if (channels > states.size()) return 0;
    for (unsigned c = 0; c < channels; ++c) {
        // A choice beyond the table takes the last pair.
        const std::size_t choice = std::min<std::size_t>(block[c], coefficients.size() - 1);
        states[c] = {coefficients[choice][0], coefficients[choice][1], signed16(&block[channels + 2 * c]),
                     signed16(&block[3 * channels + 2 * c]), signed16(&block[5 * channels + 2 * c])};
    }
    const std::size_t frames = std::min({maxFrames, 2 + (block.size() - header) * 2 / channels, out.size() / channels});
    // The header's older sample comes first.
    for (unsigned c = 0; c < channels; ++c) {
        out[c] = static_cast<std::int16_t>(states[c].sample2);
        if (frames > 1) out[channels + c] = static_cast<std::int16_t>(states[c].sample1);
    }
    // Then one nibble per sample, high nibble first, the channels taking turns.
    for (std::size_t n = 0; n < (frames - std::min<std::size_t>(frames, 2)) * channels; ++n) {
        const std::uint8_t byte = block[header + n / 2];
        const unsigned nibble = n % 2 == 0 ? byte >> 4 : byte & 0x0F;
        // With samples 100 and 50, the pair 512, -256 and a step of 16, nibble 15 means -1: (51200
        // - 12800) >> 8 = 150, less 16, gives 134.
        State& s = states[n % channels];
        // The file's own coefficients may be any 16-bit pair: wide enough for the extremes, then clipped.
        const std::int64_t predicted = ((std::int64_t{s.sample1} * s.c1 + std::int64_t{s.sample2} * s.c2) >> 8) +
                                       std::int64_t{static_cast<int>(nibble ^ 8) - 8} * s.delta;
        s.sample2 = s.sample1;
        s.sample1 = static_cast<int>(std::clamp<std::int64_t>(predicted, -32768, 32767));
        // Damaged blocks could grow the step without end: held where no real one goes.
        s.delta = std::clamp(kMsAdaptation[nibble] * s.delta / 256, 16, 1 << 20);
        out[2 * channels + n] = static_cast<std::int16_t>(s.sample1);
    }
    return frames;
}

}  // namespace tamblet::sound::adpcm
