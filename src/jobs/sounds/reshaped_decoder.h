#pragma once
// Another decoder's sound at another rate and channel count, a block at a
// time: an edit played in its original's format, so that the two can be
// heard in turn through one device without stopping it.
#include <memory>
#include <optional>
#include <vector>

#include "audio/resampler.h"
#include "formats/sound_decoder.h"

namespace tamblet {

class ReshapedDecoder final : public sound::SoundDecoder {
public:
    /// Throws audio::ChannelError where the channels cannot be made so (to
    /// one: the average; from one: copied; else only the same count), and
    /// audio::ResampleError.
    ReshapedDecoder(std::unique_ptr<sound::SoundDecoder> inner, std::uint32_t sampleRate, std::uint16_t channels);
    const sound::PcmFormat& format() const override { return format_; }
    std::size_t read(std::span<std::int16_t> out) override;
    std::size_t readFloat(std::span<float> out) override;
    /// frame at the new rate.
    void seek(std::uint64_t frame) override;

private:
    void fill(std::size_t frames);

    std::unique_ptr<sound::SoundDecoder> inner_;
    sound::PcmFormat format_;
    std::optional<audio::Resampler> resampler_;
    std::vector<float> ready_;  // made, not yet given
    std::size_t readyAt_ = 0;
    bool innerEnded_ = false;
};

// A decoder of inner's sound as sampleRate and channels: inner itself where
// it is so already.
std::unique_ptr<sound::SoundDecoder> reshaped(std::unique_ptr<sound::SoundDecoder> inner, std::uint32_t sampleRate, std::uint16_t channels);

}  // namespace tamblet
