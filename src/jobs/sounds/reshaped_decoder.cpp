/*
 * Wraps a decoder so that its sound comes out at another rate and channel count. fill pulls blocks
 * from the inner decoder, changes the channels first and the rate second, and queues the result in
 * ready_; readFloat gives from that queue, and read turns the same floats into 16-bit samples.
 * ready_, readyAt_, innerEnded_ and the resampler describe one place in the sound, so seek resets
 * them together.
 */
#include "jobs/sounds/reshaped_decoder.h"

#include <algorithm>
#include <cmath>

#include "audio/pcm_samples.h"

namespace tamblet {

ReshapedDecoder::ReshapedDecoder(std::unique_ptr<sound::SoundDecoder> inner, std::uint32_t sampleRate, std::uint16_t channels)
    : inner_(std::move(inner)) {
    const sound::PcmFormat& from = inner_->format();
    // Zeros are refused first, because the rates and the channel count are divided by later.
    if (from.sampleRate == 0 || from.channels == 0 || sampleRate == 0 || channels == 0)
        throw sound::DecodeError("a sound of no rate or no channels");
    // Checked before any sound is read: a change of channels that cannot be made throws here.
    const std::vector<float> oneFrame(from.channels, 0.0f);
    // Called only for its exception; the result is dropped.
    audio::withChannels(oneFrame, from.channels, channels);
    format_.sampleRate = sampleRate;
    format_.channels = channels;
    format_.finerThan16Bits = from.finerThan16Bits;
    // The length scales with the rate, to the nearest frame: 1000 frames at 44100 Hz become 1088
    // at 48000 Hz.
    if (from.frames)
        format_.frames = static_cast<std::uint64_t>(std::llround(static_cast<double>(*from.frames) * sampleRate / from.sampleRate));
    // At an equal rate there is no resampler, and fill queues the mixed samples as they are.
    // Mixing comes first, so it is made for the new channel count.
    if (sampleRate != from.sampleRate) resampler_.emplace(from.sampleRate, sampleRate, channels, 20);
}

// Tops the queue up to the frames asked for or the inner sound's end. A block may bring more than
// needed; the surplus waits for the next read.
void ReshapedDecoder::fill(std::size_t frames) {
    const sound::PcmFormat& from = inner_->format();
    std::vector<float> block(std::size_t{2048} * from.channels);
    while (!innerEnded_ && (ready_.size() - readyAt_) < frames * format_.channels) {
        // Samples already given are dropped before more are added, or the queue would grow with
        // the whole sound.
        if (readyAt_ > 0) {
            ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(readyAt_));
            readyAt_ = 0;
        }
        const std::size_t got = inner_->readFloat(block);
        if (got == 0) {
            innerEnded_ = true;
            // finish adds what the resampler still holds; innerEnded_ keeps this to once until a
            // seek.
            if (resampler_) resampler_->finish(ready_);
            break;
        }
        const std::vector<float> mixed = audio::withChannels(std::span<const float>(block.data(), got * from.channels), from.channels, format_.channels);
        if (resampler_)
            resampler_->add(mixed, ready_);
        else
            ready_.insert(ready_.end(), mixed.begin(), mixed.end());
    }
}

std::size_t ReshapedDecoder::readFloat(std::span<float> out) {
    // Whole frames only: room for 7 floats of stereo takes 3 frames and leaves the last float
    // untouched.
    const std::size_t wanted = out.size() / format_.channels;
    fill(wanted);
    const std::size_t frames = std::min(wanted, (ready_.size() - readyAt_) / format_.channels);
    std::copy_n(ready_.begin() + static_cast<std::ptrdiff_t>(readyAt_), frames * format_.channels, out.begin());
    readyAt_ += frames * format_.channels;
    return frames;
}

std::size_t ReshapedDecoder::read(std::span<std::int16_t> out) {
    std::vector<float> floats(out.size());
    const std::size_t frames = readFloat(floats);
    // Full scale is 32768, so 0.5 becomes 16384 and 1.0 is clamped to 32767, as 32768 would not
    // fit.
    for (std::size_t i = 0; i < frames * format_.channels; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(floats[i] * 32768.0f, -32768.0f, 32767.0f)));
    return frames;
}

void ReshapedDecoder::seek(std::uint64_t frame) {
    const sound::PcmFormat& from = inner_->format();
    // Back to the inner rate, rounded down: frame 22050 at 22050 Hz is frame 44100 of a 44100 Hz
    // sound.
    inner_->seek(static_cast<std::uint64_t>(static_cast<double>(frame) * from.sampleRate / format_.sampleRate));
    ready_.clear();
    readyAt_ = 0;
    innerEnded_ = false;
    // A new resampler, so that nothing from before the jump sounds after it.
    if (resampler_) resampler_.emplace(from.sampleRate, format_.sampleRate, format_.channels, 20);
}

std::unique_ptr<sound::SoundDecoder> reshaped(std::unique_ptr<sound::SoundDecoder> inner, std::uint32_t sampleRate, std::uint16_t channels) {
    if (inner->format().sampleRate == sampleRate && inner->format().channels == channels) return inner;
    return std::make_unique<ReshapedDecoder>(std::move(inner), sampleRate, channels);
}

}  // namespace tamblet
