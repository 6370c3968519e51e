#pragma once
// A sound's format as one value (encoding, width, rate, channels; an MPEG
// stream's layer, bit rate and channel mode), without its length: compared
// as a value and rendered in the few ways people and files read it.
#include <cstdint>
#include <string>

#include "formats/sound_facts.h"

namespace tamblet::sound {

struct SoundFormat {
    Kind kind = Kind::Unknown;
    bool known = false;  // the kind's fields were read: a WAVE's fmt chunk, an MPEG stream's first frame

    // WAVE
    std::uint16_t formatTag = 0;  // as stored; for extensible files the sub-format's tag
    bool extensible = false;
    std::uint16_t bits = 0;       // bits per sample, 0 where the encoding has none

    // MPEG
    std::string mpegVersion;      // "1", "2" or "2.5"
    int layer = 0;
    int firstBitRate = 0;         // kbit/s of the first frame
    int bitRate = 0;              // kbit/s of the sound: a variable rate's average where a length header counts it
    std::string channelMode;      // "stereo", "joint stereo", "dual channel", "mono"

    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;   // an MPEG stream's: 1 in mono, else 2

    bool operator==(const SoundFormat&) const = default;

    // The same samples, rate and channels: a conversion from one to the
    // other changes nothing (an extensible header and a WAVE's float width
    // aside; an MP3's bit rate and channel mode count).
    bool sameEncoding(const SoundFormat& other) const;
    // The game plays the two alike: the same encoding, width, rate and
    // channels, an MPEG stream's bit rate and stereo kind aside.
    bool playsLike(const SoundFormat& other) const;

    // "PCM 16 bit, 44100 Hz, mono", "MPEG 1 layer III, 128 kbit/s, 44100 Hz,
    // joint stereo"; "" when not known.
    std::string describe() const;
    // "44100 Hz 16 bit mono", "22050 Hz IMA ADPCM mono", "MP3 128 kbit/s 44100
    // Hz joint stereo": the words conversions use; "unknown format".
    std::string brief() const;
    // What the game plays, for telling two formats apart: "PCM 16 bit, 22050
    // Hz, mono", "MPEG layer III, 44100 Hz, stereo", "WAVE of unknown format".
    std::string played() const;
    // The kind of file: "WAVE", "MP3", "MPEG" (layers I and II), "unknown".
    std::string kindName() const;
    // The kind with the WAVE's encoding: "WAVE PCM", "WAVE ext. IMA ADPCM", "MP3".
    std::string kindAndEncoding() const;
};

// The format the facts tell.
SoundFormat formatOf(const SoundFacts& facts);

// "mono", "stereo", "6 channels".
std::string channelWords(unsigned channels);

// Why the game's engine is unlikely to play a sound of this format (float,
// 24 or 32 bit, extensible, above 48000 Hz), or "".
std::string unlikelyToPlay(const SoundFormat& format);

// The same as a warning: "PCM 16 bit, 96000 Hz, mono: the game is unlikely to
// play rates above 48000 Hz", or "".
std::string playWarning(const SoundFormat& format);

}  // namespace tamblet::sound
