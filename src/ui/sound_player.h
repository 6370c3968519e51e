#pragma once
// Plays one sound of a catalog at a time through an AudioOut: decoded half a
// second ahead of the device on a thread of its own, from any position, and
// telling where it is. Or an original and its edit as one: both decoded at
// once from the same moment (the edit in the original's rate and channels),
// one of them heard, and a switch to the other at the device with a short
// crossfade, without stopping it.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/sound_decoder.h"
#include "platform/audio_out.h"
#include "platform/file_system.h"
#include "ui/sound_feed.h"

namespace tamblet::ui {

// The crossfade of a switch, and the sound queued at the device while two
// play: a switch is heard within about this much more (a device that cannot
// keep so short a queue without gaps keeps its own least).
inline constexpr double kCrossfadeSeconds = 0.010;
inline constexpr unsigned kPairQueueMilliseconds = 40;

class SoundPlayer {
public:
    explicit SoundPlayer(AudioOut& out);
    ~SoundPlayer();

    /// Stops what plays and plays path (a container when its name says so)
    /// from frame. False with the reason when it cannot be decoded or played.
    bool play(FileSystem& fileSystem, const std::string& path, std::uint64_t frame, std::string& whyNot);
    /// Stops what plays and plays the original and its edit from seconds,
    /// the edit heard when hearEdit. False with the reason when either cannot
    /// be decoded or played (an edit whose channels cannot be made the
    /// original's: 6 into 2, say).
    bool playPair(FileSystem& originals, const std::string& originalPath, FileSystem& edits, const std::string& editPath,
                  double seconds, bool hearEdit, std::string& whyNot);
    /// While a pair plays: the other one is heard from the next block the device takes.
    void hear(bool edit) { hearEdit_.store(edit); }
    bool hearingEdit() const { return hearEdit_.load(); }
    bool pairPlaying() const { return pair_ != nullptr && playing(); }
    void stop();
    bool playing() const { return out_.playing(); }
    /// Where the sound is, in seconds; the length, when known (else 0); of a pair, the longer one's.
    double position() const;
    double length() const;

private:
    struct Pair;
    AudioOut& out_;
    mutable std::mutex mutex_;  // the decoder is pulled on the device's thread
    std::unique_ptr<sound::SoundDecoder> decoder_;
    std::unique_ptr<SoundFeed> feed_;  // decodes ahead of the device; touched only by play and stop
    std::unique_ptr<Pair> pair_;       // the two feeds and the mix of a pair
    std::atomic<bool> hearEdit_{false};
    std::uint64_t startFrame_ = 0;
    sound::PcmFormat format_;
    double pairLength_ = 0;
};

}  // namespace tamblet::ui
