// MP3 through LAME's library: samples handed over per channel, the stream
// collected in memory, and the header frame written last over the first
// frame LAME reserved for it, when the whole length is known.
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <memory>

#include "audio/mp3_encoder.h"

namespace tamblet::audio {
namespace {

constexpr std::array<unsigned, 14> kMpeg1Rates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<unsigned, 14> kMpeg2Rates{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// MPEG 2.5 allows MPEG 2's list; LAME takes it only up to 64 kbit/s.
constexpr std::array<unsigned, 8> kMpeg25Rates{8, 16, 24, 32, 40, 48, 56, 64};

struct Closer {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

void quiet(const char*, va_list) {}

MPEG_mode lameMode(Mp3Mode mode) {
    switch (mode) {
    case Mp3Mode::Mono: return MONO;
    case Mp3Mode::Stereo: return STEREO;
    case Mp3Mode::DualChannel: return DUAL_CHANNEL;
    case Mp3Mode::JointStereo: break;
    }
    return JOINT_STEREO;
}

// The stream, or nothing when the header frame did not fit.
std::vector<std::uint8_t> encodeWith(std::span<const float> samples, std::uint32_t sampleRate, unsigned channels, unsigned bitRate,
                                     Mp3Mode mode, bool heldAverage, float gain, std::uint64_t& clipped) {
    const std::unique_ptr<lame_global_flags, Closer> lame(lame_init());
    if (!lame) throw Mp3Error("the MP3 encoder cannot start");
    lame_global_flags* flags = lame.get();
    lame_set_errorf(flags, quiet);
    lame_set_debugf(flags, quiet);
    lame_set_msgf(flags, quiet);
    lame_set_num_channels(flags, static_cast<int>(channels));
    // The samples come at the rate wanted: the encoder must not resample them again.
    lame_set_in_samplerate(flags, static_cast<int>(sampleRate));
    lame_set_out_samplerate(flags, static_cast<int>(sampleRate));
    if (heldAverage) {
        lame_set_VBR(flags, vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(flags, static_cast<int>(bitRate));
        lame_set_VBR_min_bitrate_kbps(flags, static_cast<int>(bitRate));
        lame_set_VBR_max_bitrate_kbps(flags, static_cast<int>(bitRate));
        lame_set_VBR_hard_min(flags, 1);
    } else {
        lame_set_VBR(flags, vbr_off);
        lame_set_brate(flags, static_cast<int>(bitRate));
    }
    lame_set_mode(flags, lameMode(mode));
    lame_set_quality(flags, 2);  // the slow, careful psychoacoustics: a game's short sounds take no time
    lame_set_bWriteVbrTag(flags, 1);
    lame_set_write_id3tag_automatic(flags, 0);
    if (lame_init_params(flags) < 0) throw Mp3Error("the MP3 encoder refuses these settings");

    const std::size_t frames = samples.size() / channels;
    std::vector<float> left, right;
    std::vector<std::uint8_t> stream;
    constexpr std::size_t kStep = 1152 * 64;
    std::vector<std::uint8_t> buffer(kStep * 5 / 4 + 7200);
    for (std::size_t at = 0; at < frames; at += kStep) {
        const std::size_t n = std::min(kStep, frames - at);
        left.resize(n);
        right.resize(n);
        const auto held = [&](float x) {
            x *= gain;
            if (std::abs(x) > 1.0f) x = std::copysign(1.0f, x), ++clipped;
            return x;
        };
        for (std::size_t i = 0; i < n; ++i) {
            left[i] = held(samples[(at + i) * channels]);
            right[i] = channels == 1 ? left[i] : held(samples[(at + i) * channels + channels - 1]);
        }
        const int made = lame_encode_buffer_ieee_float(flags, left.data(), right.data(), static_cast<int>(n), buffer.data(),
                                                       static_cast<int>(buffer.size()));
        if (made < 0) throw Mp3Error("the MP3 encoder failed (" + std::to_string(made) + ")");
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + made);
    }
    const int rest = lame_encode_flush(flags, buffer.data(), static_cast<int>(buffer.size()));
    if (rest < 0) throw Mp3Error("the MP3 encoder failed at the end (" + std::to_string(rest) + ")");
    stream.insert(stream.end(), buffer.begin(), buffer.begin() + rest);

    // The header frame with the length, delay and padding, over the place kept for it.
    const std::size_t tagSize = lame_get_lametag_frame(flags, buffer.data(), buffer.size());
    if (tagSize == 0 || tagSize > stream.size()) return {};
    std::copy_n(buffer.begin(), tagSize, stream.begin());
    return stream;
}

}  // namespace

std::string mp3ModeName(Mp3Mode mode) {
    switch (mode) {
    case Mp3Mode::Mono: return "mono";
    case Mp3Mode::Stereo: return "stereo";
    case Mp3Mode::DualChannel: return "dual channel";
    case Mp3Mode::JointStereo: break;
    }
    return "joint stereo";
}

std::span<const unsigned> mp3BitRates(std::uint32_t sampleRate) {
    switch (sampleRate) {
    case 32000: case 44100: case 48000: return kMpeg1Rates;
    case 16000: case 22050: case 24000: return kMpeg2Rates;
    case 8000: case 11025: case 12000: return kMpeg25Rates;
    default: return {};
    }
}

std::vector<std::uint8_t> encodeMp3(std::span<const float> samples, std::uint32_t sampleRate, unsigned channels,
                                    unsigned bitRate, Mp3Mode mode, float gain, std::uint64_t* clipped) {
    if (channels != 1 && channels != 2) throw Mp3Error("an MP3 holds one or two channels, not " + std::to_string(channels));
    const std::span<const unsigned> rates = mp3BitRates(sampleRate);
    if (rates.empty()) throw Mp3Error("MP3 has no rate of " + std::to_string(sampleRate) + " Hz");
    if (std::find(rates.begin(), rates.end(), bitRate) == rates.end())
        throw Mp3Error("MP3 at " + std::to_string(sampleRate) + " Hz has no bit rate of " + std::to_string(bitRate) + " kbit/s");
    if (channels == 1) mode = Mp3Mode::Mono;
    else if (mode == Mp3Mode::Mono) mode = Mp3Mode::JointStereo;

    // A constant rate puts the header in a frame of that rate, too small for
    // it below about 56 kbit/s (MPEG 1) or 48 (MPEG 2): then every sound frame
    // is held at the rate by the average-rate mode, whose header frame is larger.
    std::uint64_t held = 0;
    std::vector<std::uint8_t> stream = encodeWith(samples, sampleRate, channels, bitRate, mode, false, gain, held);
    if (stream.empty()) stream = encodeWith(samples, sampleRate, channels, bitRate, mode, true, gain, held = 0);
    if (clipped != nullptr) *clipped = held;
    if (stream.empty()) throw Mp3Error("the MP3 encoder gave no header frame for " + std::to_string(bitRate) + " kbit/s");
    return stream;
}

}  // namespace tamblet::audio
