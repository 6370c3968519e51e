#include "ui/qt/qt_audio_out.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>
#include <vector>

namespace tamblet::ui {

// What the sink reads: blocks pulled from the decoder, whole frames at a time.
class QtAudioOut::Source final : public QIODevice {
public:
    Source(PullSamples pull, std::uint16_t channels) : pull_(std::move(pull)), channels_(channels) {}
    bool ended() const { return ended_.load(); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return ended_ ? 0 : 64 * 1024; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const std::size_t frameBytes = sizeof(std::int16_t) * channels_;
        const std::size_t frames = static_cast<std::size_t>(maxSize) / frameBytes;
        if (ended_ || frames == 0) return 0;
        block_.resize(frames * channels_);
        const std::size_t given = pull_(block_);
        if (given == 0) {
            ended_ = true;
            return 0;
        }
        std::memcpy(data, block_.data(), given * frameBytes);
        return static_cast<qint64>(given * frameBytes);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    PullSamples pull_;
    std::uint16_t channels_;
    std::vector<std::int16_t> block_;
    std::atomic<bool> ended_{false};
};

QtAudioOut::QtAudioOut() = default;
QtAudioOut::~QtAudioOut() { stop(); }

bool QtAudioOut::start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        whyNot = "no sound output device was found";
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(sampleRate));
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        whyNot = "the sound device cannot play " + std::to_string(sampleRate) + " Hz with " + std::to_string(channels) + " channels";
        return false;
    }
    sink_ = std::make_unique<QAudioSink>(device, format);
    // A tenth of a second of buffer: the sound starts at once and Stop is heard at once.
    sink_->setBufferSize(static_cast<qsizetype>(sampleRate / 10) * channels * 2);
    source_ = std::make_unique<Source>(std::move(pull), channels);
    source_->open(QIODevice::ReadOnly);
    sampleRate_ = sampleRate;
    sink_->start(source_.get());
    if (sink_->error() != QAudio::NoError) {
        whyNot = "the sound device refused to start";
        stop();
        return false;
    }
    return true;
}

void QtAudioOut::stop() {
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
    source_.reset();
}

bool QtAudioOut::playing() const {
    if (!sink_) return false;
    const QAudio::State state = sink_->state();
    // Idle after the source ended: every frame has gone out.
    return state == QAudio::ActiveState || (state == QAudio::IdleState && !source_->ended());
}

std::uint64_t QtAudioOut::framesPlayed() const {
    if (!sink_) return 0;
    return static_cast<std::uint64_t>(sink_->processedUSecs()) * sampleRate_ / 1000000;
}

}  // namespace tamblet::ui
