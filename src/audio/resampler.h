#pragma once
// Changes the sample rate of interleaved float frames with a steep, linear
// phase filter (nothing above the lower of the two Nyquist frequencies gets
// through), a block at a time.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tamblet::audio {

class ResampleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Resampler {
public:
    /// Precision in bits: 28 keeps what 24-bit and float samples hold (the
    /// stop band 168 dB down); 20 is beyond any 16-bit sample (120 dB) and
    /// takes half the time. The pass band is the same. Throws ResampleError
    /// (the library's reason) when it cannot be made.
    Resampler(std::uint32_t fromRate, std::uint32_t toRate, unsigned channels, unsigned precision = 28);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    /// Appends to out the frames made from in (whole frames); the filter's
    /// delay holds some back until finish.
    void add(std::span<const float> in, std::vector<float>& out);
    /// Appends the frames still held back; the output then has the input's
    /// length at the new rate.
    void finish(std::vector<float>& out);

private:
    void run(const float* in, std::size_t frames, std::vector<float>& out);
    void* resampler_;
    unsigned channels_;
    double ratio_;
};

}  // namespace tamblet::audio
