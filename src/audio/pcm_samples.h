#pragma once
// Float frames (full scale at ±1) made into another channel count, and into
// the integer or float samples a WAVE file stores.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tamblet::audio {

class ChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// To one channel: the average of all; from one: copied into each; the same
// count: as it is. Throws ChannelError for any other change ("6 channels
// cannot be made 2").
std::vector<float> withChannels(std::span<const float> frames, unsigned from, unsigned to);

// A sample this far beyond full scale (60 dB), or no number at all, is
// damage, not sound: a conversion makes it silent, a measurement leaves it
// out, and both count it.
inline constexpr float kDamagedBeyond = 1000.0f;
inline bool isDamagedSample(float sample) { return !(sample <= kDamagedBeyond && sample >= -kDamagedBeyond); }

struct SampleFormat {
    std::uint16_t bits = 16;  // 8 (unsigned, as WAVE stores it), 16, 24, 32
    bool isFloat = false;     // 32-bit IEEE float
};

// Writes samples in a WAVE file's byte order. With dither, integer samples of
// 16 bits or fewer get triangular dither of one step before rounding, from a
// generator with a fixed seed, so that the same input always gives the same
// bytes on every system. Values beyond full scale are held at it. Each
// sample is multiplied by gain first.
class SampleWriter {
public:
    SampleWriter(SampleFormat format, bool dither, float gain = 1.0f);
    void append(std::span<const float> samples, std::vector<std::uint8_t>& out);
    // How many samples were beyond full scale and held there.
    std::uint64_t clipped() const { return clipped_; }

private:
    float noise();
    SampleFormat format_;
    bool dither_;
    std::uint32_t state_ = 0x9E3779B9u;
    std::uint64_t clipped_ = 0;
    float gain_;
};

// Gain in dB as a factor.
float gainFactor(double decibels);

}  // namespace tamblet::audio
