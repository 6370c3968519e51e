#pragma once
// Playback straight through the sound server (PulseAudio, or PipeWire's
// server for its clients): a stream whose whole latency, queue and device
// together, is what the player asks for, kept by the server. An A/B switch
// is heard after that much and no more, from the first switch on (Qt's sink
// leaves the server to pick its own latency, a second or two at a stream's
// start). The server asks for each block on a thread of the client library's
// own, so a busy window never leaves the device without sound.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_out.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace tamblet::ui {

class PulseAudioOut final : public AudioOut {
public:
    /// Connects to the sound server; connected() says whether it answered.
    PulseAudioOut();
    ~PulseAudioOut() override;
    PulseAudioOut(const PulseAudioOut&) = delete;
    PulseAudioOut& operator=(const PulseAudioOut&) = delete;

    /// False when no sound server answered (another device is to be used).
    bool connected() const { return context_ != nullptr; }
    bool start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) override;
    void stop() override;
    bool playing() const override;
    std::uint64_t framesPlayed() const override;

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWritable(pa_stream* stream, std::size_t bytes, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    void write(std::size_t bytes);
    void stopLocked();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    PullSamples pull_;           // called on the client library's thread, its lock held
    std::size_t frameBytes_ = 0;
    std::uint32_t sampleRate_ = 0;
    bool ended_ = false;         // pull gave nothing more: the stream is drained
    bool drained_ = false;       // and the server has played it to its end
    std::uint64_t written_ = 0;  // frames given to the server
    mutable std::uint64_t played_ = 0;  // the most framesPlayed has said
};

}  // namespace tamblet::ui
