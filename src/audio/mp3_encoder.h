#pragma once
// MPEG audio layer III encoding of a whole sound at a constant bit rate, with
// the header frame that states the encoder's delay and padding, so decoders
// that read it give back exactly the samples that went in.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamblet::audio {

class Mp3Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Mp3Mode { Stereo, JointStereo, DualChannel, Mono };

// "stereo", "joint stereo", "dual channel", "mono": the words the frame
// headers' facts use.
std::string mp3ModeName(Mp3Mode mode);

// The layer III bit rates (kbit/s) a sample rate allows; empty for a rate
// MPEG audio does not have.
std::span<const unsigned> mp3BitRates(std::uint32_t sampleRate);

// The MP3 stream of interleaved float samples (full scale at +-1) of one or
// two channels at sampleRate, bitRate kbit/s, in mode (mono for one channel).
// Each sample is multiplied by gain on the way and held at full scale where
// it goes beyond (every decoder would clip it), counted in clipped; no copy
// of the samples is made. Throws Mp3Error with the encoder's reason.
std::vector<std::uint8_t> encodeMp3(std::span<const float> samples, std::uint32_t sampleRate, unsigned channels,
                                    unsigned bitRate, Mp3Mode mode, float gain = 1.0f, std::uint64_t* clipped = nullptr);

}  // namespace tamblet::audio
