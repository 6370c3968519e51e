#pragma once
// Playback through Qt Multimedia: an audio sink that pulls its blocks as the
// device wants them, on a thread of its own: a busy window (a long list
// filled, a waveform drawn) never leaves the device without sound.
#include <QAudioSink>
#include <QIODevice>
#include <QThread>
#include <functional>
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
    // Runs work on the sink's thread and waits for it.
    void onSinkThread(const std::function<void()>& work) const;

    QThread thread_;
    QObject* worker_;  // lives on thread_: what the work is run through
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<Source> source_;
    std::uint32_t sampleRate_ = 0;
};

}  // namespace tamblet::ui
