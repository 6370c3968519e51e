#pragma once
// Plays one sound of a catalog at a time through an AudioOut: decoded half a
// second ahead of the device on a thread of its own, from any position, and
// telling where it is.
#include <memory>
#include <mutex>
#include <string>

#include "formats/sound_decoder.h"
#include "platform/audio_out.h"
#include "platform/file_system.h"
#include "ui/sound_feed.h"

namespace tamblet::ui {

class SoundPlayer {
public:
    explicit SoundPlayer(AudioOut& out) : out_(out) {}
    ~SoundPlayer() { stop(); }

    /// Stops what plays and plays path (a container when its name says so)
    /// from frame. False with the reason when it cannot be decoded or played.
    bool play(FileSystem& fileSystem, const std::string& path, std::uint64_t frame, std::string& whyNot);
    void stop();
    bool playing() const { return out_.playing(); }
    /// Where the sound is, in seconds; the length, when known (else 0).
    double position() const;
    double length() const;

private:
    AudioOut& out_;
    mutable std::mutex mutex_;  // the decoder is pulled on the device's thread
    std::unique_ptr<sound::SoundDecoder> decoder_;
    std::unique_ptr<SoundFeed> feed_;  // decodes ahead of the device; touched only by play and stop
    std::uint64_t startFrame_ = 0;
    sound::PcmFormat format_;
    std::string failure_;
};

}  // namespace tamblet::ui
