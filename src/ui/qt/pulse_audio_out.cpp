#include "ui/qt/pulse_audio_out.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace tamblet::ui {
namespace {

// The whole latency of a single sound, where nobody waits for a switch: a
// quarter of a second rides out a busy machine.
constexpr unsigned kUsualQueueMilliseconds = 250;

// The lock of the client library's thread, held for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

}  // namespace

PulseAudioOut::PulseAudioOut() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_set_name(loop_, "sound server");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return;
    }
    const LoopLock lock(loop_);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tamblet");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "tamblet");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Tamblet", properties);
    pa_proplist_free(properties);
    if (context_ == nullptr) return;
    pa_context_set_state_callback(context_, &PulseAudioOut::onContextState, this);
    // No server started for us: without one, the toolkit's own device plays.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return;
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            pa_threaded_mainloop_wait(loop_);
        }
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

PulseAudioOut::~PulseAudioOut() {
    if (loop_ == nullptr) return;
    {
        const LoopLock lock(loop_);
        stopLocked();
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void PulseAudioOut::onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseAudioOut*>(self)->loop_, 0);
}

void PulseAudioOut::onStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseAudioOut*>(self)->loop_, 0);
}

void PulseAudioOut::onWritable(pa_stream* stream, std::size_t bytes, void* self) {
    auto* out = static_cast<PulseAudioOut*>(self);
    if (stream == out->stream_) out->write(bytes);
}

void PulseAudioOut::onDrained(pa_stream* stream, int, void* self) {
    auto* out = static_cast<PulseAudioOut*>(self);
    if (stream == out->stream_) out->drained_ = true;
}

bool PulseAudioOut::start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) {
    if (loop_ == nullptr || context_ == nullptr) {
        whyNot = "no sound server answered";
        return false;
    }
    const LoopLock lock(loop_);
    stopLocked();
    if (channels == 0 || channels > PA_CHANNELS_MAX || sampleRate == 0 || sampleRate > PA_RATE_MAX) {
        whyNot = "the sound server cannot play " + std::to_string(sampleRate) + " Hz with " + std::to_string(channels) + " channels";
        return false;
    }
    // 16-bit little-endian samples at the rate and channels asked for.
    const pa_sample_spec samples{PA_SAMPLE_S16LE, sampleRate, static_cast<std::uint8_t>(channels)};
    stream_ = pa_stream_new(context_, "Tamblet", &samples, nullptr);
    if (stream_ == nullptr) {
        whyNot = std::string("the sound server refused the sound: ") + pa_strerror(pa_context_errno(context_));
        return false;
    }
    pull_ = std::move(pull);
    frameBytes_ = pa_frame_size(&samples);
    sampleRate_ = sampleRate;
    ended_ = false;
    drained_ = false;
    written_ = 0;
    played_ = 0;
    // The whole latency asked for, the device's included (ADJUST_LATENCY):
    // the server asks for a quarter of it at a time.
    const unsigned milliseconds = queueMilliseconds_ == 0 ? kUsualQueueMilliseconds : queueMilliseconds_;
    const auto length = static_cast<std::uint32_t>(pa_usec_to_bytes(pa_usec_t{milliseconds} * 1000, &samples));
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = length;
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = std::max<std::uint32_t>(static_cast<std::uint32_t>(frameBytes_), length / 4 / frameBytes_ * frameBytes_);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    pa_stream_set_state_callback(stream_, &PulseAudioOut::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseAudioOut::onWritable, this);
    // The clock between the server's reports is interpolated; it may step
    // back when a report comes (see framesPlayed).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_NOT_MONOTONIC);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) >= 0) {
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(state)) break;
            pa_threaded_mainloop_wait(loop_);
        }
    }
    whyNot = std::string("the sound server refused the sound: ") + pa_strerror(pa_context_errno(context_));
    stopLocked();
    return false;
}

// On the client library's thread: as many whole frames as the server asked
// for, written into its own memory; at the sound's end the stream is drained
// (which also starts a sound shorter than the queue).
void PulseAudioOut::write(std::size_t bytes) {
    while (bytes >= frameBytes_ && !ended_) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
        const std::size_t frames = std::min(size, bytes) / frameBytes_;
        const std::size_t given =
            frames == 0 ? 0 : pull_(std::span(static_cast<std::int16_t*>(data), frames * frameBytes_ / sizeof(std::int16_t)));
        if (given == 0) {
            pa_stream_cancel_write(stream_);
            ended_ = true;
            pa_operation* drain = pa_stream_drain(stream_, &PulseAudioOut::onDrained, this);
            if (drain != nullptr) pa_operation_unref(drain);
            return;
        }
        pa_stream_write(stream_, data, given * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE);
        written_ += given;
        bytes -= given * frameBytes_;
    }
}

void PulseAudioOut::stop() {
    if (loop_ == nullptr) return;
    const LoopLock lock(loop_);
    stopLocked();
}

// Whatever is queued is dropped at once, and pull is not called again (the
// library calls back only under the lock held here).
void PulseAudioOut::stopLocked() {
    if (stream_ == nullptr) return;
    pa_stream* stream = stream_;
    stream_ = nullptr;  // a drain answered later finds it gone
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    pull_ = nullptr;
}

bool PulseAudioOut::playing() const {
    if (loop_ == nullptr) return false;
    const LoopLock lock(loop_);
    // A stream the server dropped (it stopped, the device went) plays no more.
    return stream_ != nullptr && !drained_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
}

std::uint64_t PulseAudioOut::framesPlayed() const {
    if (loop_ == nullptr) return 0;
    const LoopLock lock(loop_);
    if (stream_ == nullptr) return 0;
    if (drained_) return written_;
    // The interpolated clock runs on while the device has not yet taken the
    // stream (an idle device may first finish a long block of its own): it
    // never counts more than was written, nor steps back.
    pa_usec_t time = 0;
    if (pa_stream_get_time(stream_, &time) < 0) return played_;
    played_ = std::max(played_, std::min(written_, time * sampleRate_ / 1000000));
    return played_;
}

}  // namespace tamblet::ui
