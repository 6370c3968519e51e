#pragma once
// Playback through Qt Multimedia: an audio sink that pulls its blocks from
// the decoder as the device wants them.
#include <QAudioSink>
#include <QIODevice>
#include <atomic>
#include <memory>

#include "platform/audio_out.h"

namespace tamblet::ui {

class QtAudioOut final : public AudioOut {
public:
    QtAudioOut();
    ~QtAudioOut() override;
    bool start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) override;
    void stop() override;
    bool playing() const override;
    std::uint64_t framesPlayed() const override;

private:
    class Source;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<Source> source_;
    std::uint32_t sampleRate_ = 0;
};

}  // namespace tamblet::ui
