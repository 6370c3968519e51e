#include "ui/sound_feed.h"

#include <algorithm>
#include <chrono>

namespace tamblet::ui {
namespace {

constexpr std::size_t kBlockFrames = 2048;  // decoded at a time: small enough to start at once

}  // namespace

SoundFeed::SoundFeed(PullSamples decode, std::uint16_t channels, std::size_t framesAhead)
    : decode_(std::move(decode)), channels_(channels), ring_(std::max(framesAhead, 2 * kBlockFrames) * channels) {
    decoder_ = std::thread([this] { decodeAhead(); });
}

SoundFeed::~SoundFeed() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    decoder_.join();
}

void SoundFeed::decodeAhead() {
    std::vector<std::int16_t> block(kBlockFrames * channels_);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || ring_.size() - ready_ >= block.size(); });
            if (stopping_) return;
        }
        // Decoded outside the lock: the device copies what is ready meanwhile.
        const std::size_t frames = decode_(block);
        const std::lock_guard lock(mutex_);
        if (frames == 0) {
            ended_ = true;
            changed_.notify_all();
            return;
        }
        std::size_t at = (read_ + ready_) % ring_.size();
        for (std::size_t i = 0; i < frames * channels_; ++i) {
            ring_[at] = block[i];
            if (++at == ring_.size()) at = 0;
        }
        ready_ += frames * channels_;
        changed_.notify_all();
    }
}

std::size_t SoundFeed::pull(std::span<std::int16_t> out) {
    std::unique_lock lock(mutex_);
    // The first block of a sound, or a decoder fallen behind: wait for it (the
    // decoder always moves on: to more samples or to the end).
    changed_.wait(lock, [&] { return ready_ > 0 || ended_ || stopping_; });
    const std::size_t frames = std::min(ready_, out.size()) / channels_;
    const std::size_t samples = frames * channels_;
    for (std::size_t i = 0; i < samples; ++i) {
        out[i] = ring_[read_];
        if (++read_ == ring_.size()) read_ = 0;
    }
    ready_ -= samples;
    if (samples > 0) changed_.notify_all();
    return frames;
}

}  // namespace tamblet::ui
