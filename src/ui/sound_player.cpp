#include "ui/sound_player.h"

#include <algorithm>
#include <cmath>

#include "jobs/sounds/reshaped_decoder.h"
#include "jobs/sounds/sound_source.h"

namespace tamblet::ui {
namespace {

// Decodes on the feed's thread; damage further in ends the sound where it is.
PullSamples decodingFrom(sound::SoundDecoder& decoder) {
    return [&decoder](std::span<std::int16_t> out) -> std::size_t {
        try {
            return decoder.read(out);
        } catch (const std::exception&) {
            return 0;
        }
    };
}

// Fills out with whole frames from feed until it is full or the sound ends.
std::size_t pullAll(SoundFeed& feed, std::span<std::int16_t> out, std::size_t channels) {
    std::size_t frames = 0;
    while (frames * channels < out.size()) {
        const std::size_t got = feed.pull(out.subspan(frames * channels));
        if (got == 0) break;
        frames += got;
    }
    return frames;
}

}  // namespace

// Both sounds decoded ahead, and the device's pull mixing them: the one
// heard at full level, the other silent, and between them, for the
// crossfade's length after a switch, each on its way.
struct SoundPlayer::Pair {
    std::unique_ptr<sound::SoundDecoder> original, edit;
    std::unique_ptr<SoundFeed> originalFeed, editFeed;
    std::vector<std::int16_t> a, b;  // one block of each, on the device's thread
    double editGain = 0;             // 0: the original heard, 1: the edit; moves by step per frame
    double step = 1;
    std::size_t channels = 1;
};

SoundPlayer::SoundPlayer(AudioOut& out) : out_(out) {}

SoundPlayer::~SoundPlayer() { stop(); }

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
        return decodingFrom(*decoder_)(out);
    };
    feed_ = std::make_unique<SoundFeed>(decode, format_.channels, format_.sampleRate / 2);
    const PullSamples pull = [feed = feed_.get()](std::span<std::int16_t> out) { return feed->pull(out); };
    out_.setQueueMilliseconds(0);
    if (!out_.start(format_.sampleRate, format_.channels, pull, whyNot)) {
        feed_.reset();
        const std::lock_guard lock(mutex_);
        decoder_.reset();
        return false;
    }
    return true;
}

bool SoundPlayer::playPair(FileSystem& originals, const std::string& originalPath, FileSystem& edits, const std::string& editPath,
                           double seconds, bool hearEdit, std::string& whyNot) {
    stop();
    auto pair = std::make_unique<Pair>();
    try {
        pair->original = openSound(originals, originalPath);
        const sound::PcmFormat& format = pair->original->format();
        pair->edit = reshaped(openSound(edits, editPath), format.sampleRate, format.channels);
        const auto frame = static_cast<std::uint64_t>(std::max(0.0, seconds) * format.sampleRate);
        if (frame > 0) pair->original->seek(frame), pair->edit->seek(frame);
        const sound::PcmFormat& editFormat = pair->edit->format();
        {
            const std::lock_guard lock(mutex_);
            format_ = format;
            startFrame_ = frame;
            pairLength_ = std::max(format.frames.value_or(0), editFormat.frames.value_or(0)) / static_cast<double>(format.sampleRate);
        }
    } catch (const std::exception& failure) {
        whyNot = failure.what();
        return false;
    }
    const sound::PcmFormat format = pair->original->format();
    pair->channels = format.channels;
    pair->step = 1.0 / std::max(1.0, kCrossfadeSeconds * format.sampleRate);
    pair->editGain = hearEdit ? 1 : 0;
    hearEdit_.store(hearEdit);
    pair->originalFeed = std::make_unique<SoundFeed>(decodingFrom(*pair->original), format.channels, format.sampleRate / 2);
    pair->editFeed = std::make_unique<SoundFeed>(decodingFrom(*pair->edit), format.channels, format.sampleRate / 2);
    const PullSamples pull = [this, mix = pair.get()](std::span<std::int16_t> out) -> std::size_t {
        const std::size_t channels = mix->channels;
        mix->a.resize(out.size());
        mix->b.resize(out.size());
        // What the original has ready (as a single sound gives it), and as much of the edit; after
        // the original's end, what the edit has ready.
        const std::size_t gotA = mix->originalFeed->pull(mix->a);
        const std::size_t gotB = gotA > 0 ? pullAll(*mix->editFeed, std::span(mix->b).first(gotA * channels), channels)
                                          : mix->editFeed->pull(mix->b);
        const std::size_t frames = std::max(gotA, gotB);
        // The shorter one is silent after its end.
        std::fill(mix->a.begin() + static_cast<std::ptrdiff_t>(gotA * channels), mix->a.begin() + static_cast<std::ptrdiff_t>(frames * channels), 0);
        std::fill(mix->b.begin() + static_cast<std::ptrdiff_t>(gotB * channels), mix->b.begin() + static_cast<std::ptrdiff_t>(frames * channels), 0);
        const double target = hearEdit_.load(std::memory_order_relaxed) ? 1 : 0;
        for (std::size_t frame = 0; frame < frames; ++frame) {
            if (mix->editGain != target)
                mix->editGain = target > mix->editGain ? std::min(target, mix->editGain + mix->step) : std::max(target, mix->editGain - mix->step);
            const double g = mix->editGain;
            for (std::size_t c = 0; c < channels; ++c) {
                const std::size_t i = frame * channels + c;
                out[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix->a[i] * (1 - g) + mix->b[i] * g, -32768.0, 32767.0)));
            }
        }
        return frames;
    };
    pair_ = std::move(pair);
    // A switch is heard as soon as the little queued before it has played.
    out_.setQueueMilliseconds(kPairQueueMilliseconds);
    const bool started = out_.start(format.sampleRate, format.channels, pull, whyNot);
    out_.setQueueMilliseconds(0);
    if (!started) {
        pair_.reset();
        return false;
    }
    return true;
}

void SoundPlayer::stop() {
    out_.stop();  // the device pulls no more from the feeds
    feed_.reset();
    pair_.reset();
    const std::lock_guard lock(mutex_);
    decoder_.reset();
    pairLength_ = 0;
}

double SoundPlayer::position() const {
    std::uint64_t startFrame = 0;
    std::uint32_t sampleRate = 0;
    {
        const std::lock_guard lock(mutex_);
        startFrame = startFrame_;
        sampleRate = format_.sampleRate;
    }
    if (sampleRate == 0) return 0;
    // Asked of the device without the lock: the device's thread may be
    // waiting in a pull for the decoder, which takes the lock to decode.
    return static_cast<double>(startFrame + out_.framesPlayed()) / sampleRate;
}

double SoundPlayer::length() const {
    const std::lock_guard lock(mutex_);
    if (pairLength_ > 0) return pairLength_;
    return format_.frames && format_.sampleRate ? static_cast<double>(*format_.frames) / format_.sampleRate : 0;
}

}  // namespace tamblet::ui
