#pragma once
// Decodes a sound ahead of the device on a thread of its own: the device's
// pull only copies samples that are ready, so a busy machine (the decoder
// waiting for a core or the disk) does not leave the device without sound.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_out.h"

namespace tamblet::ui {

class SoundFeed {
public:
    /// Starts decoding from decode, up to framesAhead frames before the device.
    SoundFeed(PullSamples decode, std::uint16_t channels, std::size_t framesAhead);
    /// Stops decoding; decode is not called again.
    ~SoundFeed();
    SoundFeed(const SoundFeed&) = delete;
    SoundFeed& operator=(const SoundFeed&) = delete;

    /// The device's pull: whole frames that are ready, waiting only while
    /// none are and the sound goes on; 0 once the sound has ended.
    std::size_t pull(std::span<std::int16_t> out);

private:
    void decodeAhead();

    PullSamples decode_;
    const std::size_t channels_;
    std::vector<std::int16_t> ring_;  // samples, read at read_, written at read_ + ready_
    std::size_t read_ = 0, ready_ = 0;
    bool ended_ = false, stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread decoder_;
};

}  // namespace tamblet::ui
