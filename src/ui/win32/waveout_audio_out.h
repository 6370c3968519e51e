#pragma once
// Playback through waveOut: a thread of its own keeps a few buffers queued,
// each filled from the decoder as the device gives one back.
#include <windows.h>
// After windows.h, which it needs; the lean windows.h leaves it out.
#include <mmsystem.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_out.h"

namespace tamblet::ui::win32 {

class WaveOutAudioOut final : public AudioOut {
public:
    WaveOutAudioOut() = default;
    ~WaveOutAudioOut() override { stop(); }
    bool start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) override;
    void stop() override;
    bool playing() const override { return device_ != nullptr && !finished_.load(); }
    std::uint64_t framesPlayed() const override;

private:
    static constexpr int kBuffers = 8;
    void feed();
    bool fill(WAVEHDR& header);  // false: the sound has ended

    HWAVEOUT device_ = nullptr;
    HANDLE done_ = nullptr;  // set by the device as it gives a buffer back
    PullSamples pull_;
    std::uint16_t channels_ = 0;
    std::vector<std::int16_t> samples_[kBuffers];
    WAVEHDR headers_[kBuffers]{};
    std::thread feeder_;
    std::atomic<bool> stopping_{false}, finished_{false};
    mutable std::mutex deviceMutex_;
};

}  // namespace tamblet::ui::win32
