#pragma once
// What a sound file is, read from its first bytes: a RIFF WAVE file (format,
// channels, rate, bits, data size, length) or an MPEG audio stream (version,
// layer, bit rate, rate, channel mode, length), or neither. Pure: the bytes
// come from the caller, so it works on a container's payload in place.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/read_at.h"

namespace tamblet::sound {

enum class Kind { Wave, Mpeg, Unknown };

struct WaveFacts {
    bool formatKnown = false;        // a fmt chunk was read
    std::uint16_t formatTag = 0;     // as stored; for extensible files the sub-format's tag
    bool extensible = false;         // format tag 0xFFFE
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint64_t dataSize = 0;      // as the data chunk states it
    std::uint64_t missingBytes = 0;  // of the stated data, beyond the end of the file
    bool streamed = false;           // the data size is a placeholder of a writer to a pipe
};

struct MpegFacts {
    std::string version;       // "1", "2" or "2.5"
    int layer = 0;             // 1, 2 or 3
    int bitRate = 0;           // kbit/s of the first frame
    int sampleRate = 0;
    std::string channelMode;   // "stereo", "joint stereo", "dual channel", "mono"
    std::uint64_t tagSize = 0;     // bytes of the ID3v2 tag in front, 0 without one
    std::uint64_t audioStart = 0;  // offset of the first frame
    std::string lengthHeader;      // "Xing", "Info", "VBRI" or "" when there is none
    int averageBitRate = 0;        // kbit/s over the sound's frames, when a length header counts them
};

struct SoundFacts {
    Kind kind = Kind::Unknown;
    WaveFacts wave;
    MpegFacts mpeg;
    std::optional<double> seconds;  // the playing time, when it can be told
    bool secondsEstimated = false;  // from the size and the first frame's bit rate only
    std::vector<std::uint8_t> firstBytes;  // up to four, for telling an unknown file
    std::string identified;                // what an unknown file is, when its bytes say so ("an Ogg stream")
    std::vector<std::string> problems;     // empty for a sound without fault

    bool healthy() const { return kind != Kind::Unknown && problems.empty(); }
};

// The facts of a sound of totalSize bytes, read through read: a few small
// windows (the chunk headers of a WAVE file, the first frame of an MPEG
// stream behind its tag), never the whole file.
SoundFacts examineSound(const ReadAt& read, std::uint64_t totalSize);

// The same, for the first bytes of a file of totalSize bytes held by the
// caller; what lies beyond head counts as unreadable.
SoundFacts examineSound(std::span<const std::uint8_t> head, std::uint64_t totalSize);

// Why a sound that examineSound recognised holds nothing to play ("" where
// it holds a sound): a WAVE whose data chunk holds no samples, or whose fmt
// chunk states 0 bits per sample for PCM or float.
std::string noSoundReason(const SoundFacts& facts);

// The format tag's name: "PCM", "IEEE float", "IMA ADPCM", ... or "format 0x0055".
std::string formatName(std::uint16_t formatTag);

// The encoding alone, for people: "PCM 16 bit, 44100 Hz, mono".
std::string describeFormat(const SoundFacts& facts);

// The facts in one line for people: "PCM 16 bit, 44100 Hz, mono, 1.250 s".
std::string describeFacts(const SoundFacts& facts);

// Bytes as "66 73 73 6D".
std::string hexBytes(std::span<const std::uint8_t> bytes);

}  // namespace tamblet::sound
