#pragma once
// An audio output for tests: it plays nothing, but pulls the sound when the
// test says so and keeps every sample it was given, so a test can hear what
// a listener would have heard, block by block.
#include <vector>

#include "platform/audio_out.h"

namespace tamblet::testing {

class RecordingAudioOut final : public AudioOut {
public:
    bool start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) override {
        if (!deviceReason.empty()) {
            whyNot = deviceReason;
            return false;
        }
        ++starts;
        rate = sampleRate;
        channelCount = channels;
        pull_ = std::move(pull);
        played = 0;
        heard.clear();
        playing_ = true;
        return true;
    }
    void stop() override {
        if (playing_) ++stops;
        playing_ = false;
        pull_ = nullptr;
    }
    bool playing() const override { return playing_; }
    std::uint64_t framesPlayed() const override { return played; }

    /// Plays up to frames more frames (as the device would ask for them); the end of the sound ends playing.
    void play(std::size_t frames) {
        std::vector<std::int16_t> block(frames * channelCount);
        while (playing_ && frames > 0) {
            const std::size_t given = pull_(std::span(block).first(frames * channelCount));
            if (given == 0) {
                playing_ = false;
                return;
            }
            heard.insert(heard.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(given * channelCount));
            played += given;
            frames -= given;
        }
    }

    std::string deviceReason;  // set: there is no device, and this is why
    int starts = 0, stops = 0;
    std::uint32_t rate = 0;
    std::uint16_t channelCount = 0;
    std::uint64_t played = 0;
    std::vector<std::int16_t> heard;

private:
    PullSamples pull_;
    bool playing_ = false;
};

}  // namespace tamblet::testing
