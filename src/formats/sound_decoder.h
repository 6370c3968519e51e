#pragma once
// Turns a sound file (RIFF WAVE or an MPEG audio stream) into interleaved
// 16-bit PCM frames, a block at a time: the bytes are read through ReadAt a
// few kilobytes at a time, so a sound is never held whole for playing it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "formats/sound_facts.h"

namespace tamblet::sound {

// A sound that cannot be decoded, and why ("IMA ADPCM with 3 bits per sample
// is not supported", "its data chunk is missing").
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PcmFormat {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::optional<std::uint64_t> frames;  // the length in frames, when known before decoding
    bool framesExact = false;             // frames is the exact count, not an estimate
    // The samples hold more than 16 bits (24- or 32-bit PCM, float): readFloat
    // gives them whole, read rounds them.
    bool finerThan16Bits = false;
};

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    virtual const PcmFormat& format() const = 0;
    /// Fills out with whole frames of interleaved samples from where the last
    /// read or seek left off; out must hold at least one frame. Returns the
    /// number of frames given, 0 at the end of the sound. Throws DecodeError
    /// for damage found on the way, FileError when the bytes cannot be read.
    virtual std::size_t read(std::span<std::int16_t> out) = 0;
    /// The same as float, full scale at +-1: every bit of samples finer than
    /// 16 bits, and float samples beyond full scale as they are (not a number
    /// as 0, infinity as full scale). By default read's samples, scaled.
    virtual std::size_t readFloat(std::span<float> out);
    /// Continues from frame (the end when beyond it).
    virtual void seek(std::uint64_t frame) = 0;
};

// A decoder for the sound file of size bytes that read gives: WAVE when it
// starts with "RIFF", MPEG audio otherwise. Throws DecodeError when it is
// neither or uses an encoding this program cannot decode.
std::unique_ptr<SoundDecoder> openDecoder(ReadAt read, std::uint64_t size);

// A decoder of the sound in file from start on (a container's after its
// header); the file must outlive it. Throws as openDecoder does.
std::unique_ptr<SoundDecoder> decoderOver(InputFile& file, std::uint64_t start = 0);
// The same, keeping file open for as long as the decoder lives.
std::unique_ptr<SoundDecoder> decoderOwning(std::unique_ptr<InputFile> file, std::uint64_t start = 0);

}  // namespace tamblet::sound
