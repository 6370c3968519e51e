#include "ui/sound_player.h"

#include "jobs/sounds/sound_source.h"

namespace tamblet::ui {

bool SoundPlayer::play(FileSystem& fileSystem, const std::string& path, std::uint64_t frame, std::string& whyNot) {
    stop();
    std::unique_ptr<sound::SoundDecoder> decoder;
    try {
        decoder = openSound(fileSystem, path);
        if (frame > 0) decoder->seek(frame);
    } catch (const std::exception& failure) {
        whyNot = failure.what();
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        format_ = decoder->format();
        decoder_ = std::move(decoder);
        startFrame_ = frame;
    }
    const PullSamples decode = [this](std::span<std::int16_t> out) -> std::size_t {
        const std::lock_guard lock(mutex_);
        if (!decoder_) return 0;
        try {
            return decoder_->read(out);
        } catch (const std::exception&) {
            return 0;  // damage further in ends the sound where it is
        }
    };
    feed_ = std::make_unique<SoundFeed>(decode, format_.channels, format_.sampleRate / 2);
    const PullSamples pull = [feed = feed_.get()](std::span<std::int16_t> out) { return feed->pull(out); };
    if (!out_.start(format_.sampleRate, format_.channels, pull, whyNot)) {
        feed_.reset();
        const std::lock_guard lock(mutex_);
        decoder_.reset();
        return false;
    }
    return true;
}

void SoundPlayer::stop() {
    out_.stop();  // the device pulls no more from the feed
    feed_.reset();
    const std::lock_guard lock(mutex_);
    decoder_.reset();
}

double SoundPlayer::position() const {
    const std::lock_guard lock(mutex_);
    if (format_.sampleRate == 0) return 0;
    return static_cast<double>(startFrame_ + out_.framesPlayed()) / format_.sampleRate;
}

double SoundPlayer::length() const {
    const std::lock_guard lock(mutex_);
    return format_.frames && format_.sampleRate ? static_cast<double>(*format_.frames) / format_.sampleRate : 0;
}

}  // namespace tamblet::ui
