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
    std::uint64_t framesGiven() const { return given_.load(); }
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
        given_ += given;
        return static_cast<qint64>(given * frameBytes);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    PullSamples pull_;
    std::uint16_t channels_;
    std::vector<std::int16_t> block_;
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> given_{0};
};

QtAudioOut::QtAudioOut() : worker_(new QObject) {
    thread_.setObjectName(QStringLiteral("audio"));
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start(QThread::TimeCriticalPriority);
}

QtAudioOut::~QtAudioOut() {
    stop();
    thread_.quit();
    thread_.wait();
}

void QtAudioOut::onSinkThread(const std::function<void()>& work) const {
    QMetaObject::invokeMethod(worker_, work, Qt::BlockingQueuedConnection);
}

bool QtAudioOut::start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) {
    stop();
    bool started = false;
    onSinkThread([&] {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            whyNot = "no sound output device was found";
            return;
        }
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(sampleRate));
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            whyNot = "the sound device cannot play " + std::to_string(sampleRate) + " Hz with " + std::to_string(channels) + " channels";
            return;
        }
        sink_ = std::make_unique<QAudioSink>(device, format);
        // A quarter of a second queued: enough to ride out a busy moment of
        // the machine; Stop drops it at once. A shorter queue asked for is
        // kept to 100 ms: the sink reads once per 20 ms tick, and less than
        // that gaps now and then on a quiet machine.
        const std::uint32_t queued = queueMilliseconds_ == 0 ? sampleRate / 4 : sampleRate * std::max(100U, queueMilliseconds_) / 1000;
        sink_->setBufferSize(static_cast<qsizetype>(queued) * channels * 2);
        source_ = std::make_unique<Source>(std::move(pull), channels);
        source_->open(QIODevice::ReadOnly);
        sampleRate_ = sampleRate;
        sink_->start(source_.get());
        if (sink_->error() != QAudio::NoError) {
            whyNot = "the sound device refused to start";
            sink_.reset();
            source_.reset();
            return;
        }
        started = true;
    });
    return started;
}

void QtAudioOut::stop() {
    onSinkThread([this] {
        if (sink_) {
            sink_->stop();
            sink_.reset();
        }
        source_.reset();
    });
}

bool QtAudioOut::playing() const {
    bool playing = false;
    onSinkThread([&] {
        if (!sink_) return;
        const QAudio::State state = sink_->state();
        // Idle after the source ended: the sink has taken every frame, and
        // plays until the device has played the last of them.
        const std::uint64_t played = static_cast<std::uint64_t>(sink_->processedUSecs()) * sampleRate_ / 1000000;
        playing = state == QAudio::ActiveState ||
                  (state == QAudio::IdleState && (!source_->ended() || played < source_->framesGiven()));
    });
    return playing;
}

std::uint64_t QtAudioOut::framesPlayed() const {
    std::uint64_t frames = 0;
    onSinkThread([&] {
        if (sink_) frames = static_cast<std::uint64_t>(sink_->processedUSecs()) * sampleRate_ / 1000000;
    });
    return frames;
}

}  // namespace tamblet::ui
