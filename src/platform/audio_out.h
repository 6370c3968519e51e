#pragma once
// The seam for playing sound: each toolkit plays through its own device
// (Qt Multimedia's audio sink, Win32's waveOut); tests record what would be
// heard. The sound is pulled a block at a time from the caller, so a long
// sound is never decoded whole.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tamblet {

// Fills out with whole frames of interleaved 16-bit samples and returns how
// many it gave; 0 when the sound has ended. Called on the device's thread.
using PullSamples = std::function<std::size_t(std::span<std::int16_t> out)>;

class AudioOut {
public:
    virtual ~AudioOut() = default;
    /// Starts playing from pull at the rate and channels given, after
    /// stopping what was playing. False, with the reason in whyNot, when no
    /// device can play it (none present, the format refused).
    virtual bool start(std::uint32_t sampleRate, std::uint16_t channels, PullSamples pull, std::string& whyNot) = 0;
    /// How much sound is queued ahead of the listener from the next start on,
    /// in milliseconds (0: the device's usual quarter of a second or more).
    /// Less lets a change of what is pulled be heard sooner, at more risk of
    /// a gap on a busy machine.
    virtual void setQueueMilliseconds(unsigned milliseconds) { queueMilliseconds_ = milliseconds; }
    /// Stops at once; pull is not called again.
    virtual void stop() = 0;
    /// True from start until stop or until every frame pulled has been played.
    virtual bool playing() const = 0;
    /// Frames played since start (what the listener has heard so far).
    virtual std::uint64_t framesPlayed() const = 0;

protected:
    unsigned queueMilliseconds_ = 0;
};

}  // namespace tamblet
