#include "audio/pcm_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tamblet::audio {

std::vector<float> withChannels(std::span<const float> frames, unsigned from, unsigned to) {
    if (from == to) return {frames.begin(), frames.end()};
    std::vector<float> out;
    const std::size_t count = from == 0 ? 0 : frames.size() / from;
    if (to == 1) {
        out.reserve(count);
        for (std::size_t f = 0; f < count; ++f) {
            float sum = 0;
            for (unsigned c = 0; c < from; ++c) sum += frames[f * from + c];
            out.push_back(sum / static_cast<float>(from));
        }
    } else if (from == 1) {
        out.reserve(count * to);
        for (std::size_t f = 0; f < count; ++f) out.insert(out.end(), to, frames[f]);
    } else {
        throw ChannelError(std::to_string(from) + " channels cannot be made " + std::to_string(to) +
                           " (only to mono, or from mono)");
    }
    return out;
}

SampleWriter::SampleWriter(SampleFormat format, bool dither, float gain)
    : format_(format), dither_(dither && !format.isFloat && format.bits <= 16), gain_(gain) {}

// Uniform in [-0.5, 0.5) of a step, from a 32-bit xorshift.
float SampleWriter::noise() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) * (1.0f / 4294967296.0f) - 0.5f;
}

// To the nearest integer, ties to even, as nearbyint rounds by default, but
// without a library call per sample: a sum with 1.5 * 2^52 has no fraction
// bits left, so the addition itself rounds (SSE arithmetic: no wider
// intermediate, and without fast-math the compiler keeps both steps).
// For |value| < 2^51.
double nearestInteger(double value) {
    constexpr double kShift = 6755399441055744.0;
    return (value + kShift) - kShift;
}

void SampleWriter::append(std::span<const float> samples, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    if (format_.isFloat) {
        out.resize(start + samples.size() * 4);
        std::uint8_t* to = out.data() + start;
        for (const float sample : samples) {
            const float value = sample * gain_;
            std::uint32_t bits;
            std::memcpy(&bits, &value, 4);
            for (int i = 0; i < 4; ++i) *to++ = static_cast<std::uint8_t>(bits >> (8 * i));
        }
        return;
    }
    const int bytes = format_.bits / 8;
    const double scale = std::ldexp(1.0, format_.bits - 1);  // 128, 32768, 8388608, 2147483648
    const double highest = scale - 1, lowest = -scale;
    out.resize(start + samples.size() * static_cast<std::size_t>(bytes));
    std::uint8_t* to = out.data() + start;
    for (const float sample : samples) {
        double value = static_cast<double>(sample * gain_) * scale;
        if (value > highest + 0.5 || value < lowest - 0.5) ++clipped_;
        if (dither_) value += noise() + noise();
        value = std::clamp(nearestInteger(std::clamp(value, lowest - 1, highest + 1)), lowest, highest);
        auto integer = static_cast<std::int64_t>(value);
        if (format_.bits == 8) integer += 128;  // 8-bit WAVE samples are unsigned
        for (int i = 0; i < bytes; ++i) *to++ = static_cast<std::uint8_t>(integer >> (8 * i));
    }
}

float gainFactor(double decibels) { return static_cast<float>(std::pow(10.0, decibels / 20)); }

}  // namespace tamblet::audio
