/*
 * Turns a decoded sound into the bytes of a WAVE or MP3 file in a chosen format, optionally as
 * loud as another sound. The target comes from an original's facts or from text. prepareSound then
 * brings the input to the target's rate and channels as float samples, and encodeSound applies the
 * gain and writes the file from them, so one prepared sound can be measured and encoded more than
 * once. Matching sits between the two: fade, measure, choose a gain under the peak ceiling,
 * encode, and for MP3 decode the result to correct what the encoder changed.
 */
#include "audio/sound_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "audio/mp3_encoder.h"
#include "audio/pcm_samples.h"
#include "audio/resampler.h"
#include "formats/adpcm.h"
#include "formats/pcm_wave.h"

namespace tamblet::audio {
namespace {

constexpr std::uint16_t kPcmTag = 1, kFloatTag = 3, kImaTag = 0x11;
// matchLoudness's ceiling for the true peak (dBTP) and bound on the gain (dB).
constexpr double kCeiling = -1.0, kMaxGain = 24.0;

// The ceiling for a target: 8-bit samples get room for their dither and
// rounding (up to 1.5 steps of 1/128, added after the gain is chosen).
double ceilingFor(const TargetFormat& target) {
    // -1.2 dB is 0.871 of full scale; 1.5 steps of 1/128 add 0.012, which gives 0.883 and stays
    // under the 0.891 of -1 dB.
    return target.encoding == Encoding::Pcm && target.bits == 8 ? kCeiling - 0.2 : kCeiling;
}
// The rates and channel counts a sound made here may have.
constexpr std::uint32_t kLowestRate = 1000, kHighestRate = 384000;
constexpr std::uint16_t kMostChannels = 8;

// The block grows with the rate: 22050 Hz mono gives 256 * 1 * 2 = 512 bytes, 44100 Hz stereo 256
// * 2 * 4 = 2048. Below 11025 Hz the integer division gives 0, and the lower bound of 1 keeps the
// block at 256 bytes per channel.
std::uint16_t imaBlockAlign(std::uint32_t rate, unsigned channels) {
    return static_cast<std::uint16_t>(256 * channels * std::max<std::uint32_t>(1, rate / 11025));
}

// The IMA ADPCM data of samples, and the samples held at full scale on the way.
std::vector<std::uint8_t> imaData(std::span<const float> samples, unsigned channels, std::uint16_t blockAlign, bool dither,
                                  float gain, std::uint64_t& clipped) {
    std::vector<std::int16_t> ints;
    ints.reserve(samples.size());
    // ADPCM encodes 16-bit samples: dithered like any reduction to 16 bits.
    std::vector<std::uint8_t> bytes;
    SampleWriter writer({16, false}, dither, gain);
    writer.append(samples, bytes);
    clipped = writer.clipped();
    // SampleWriter puts the low byte first, so each pair is joined again here. The cast brings the
    // sign back: FF FF is 65535 as a joined value and -1 as a sample.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        ints.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    std::vector<std::uint8_t> data;
    std::vector<int> steps(channels, 0);
    const std::size_t perBlock = sound::adpcm::imaFramesPerBlock(blockAlign, channels) * channels;
    // Every block whole: players that read whole blocks and ignore the fact
    // chunk would play what a short last block leaves undefined; silence
    // fills it instead (the fact chunk keeps the exact length).
    if (const std::size_t rest = ints.size() % perBlock; rest != 0) ints.resize(ints.size() + perBlock - rest, 0);
    // The padding has made the size a multiple of perBlock, so each span lies inside ints. With
    // 505 samples to a block, 1000 samples leave a rest of 495, get 10 zeros and make two blocks.
    for (std::size_t at = 0; at < ints.size(); at += perBlock)
        sound::adpcm::encodeImaBlock(std::span<const std::int16_t>(ints.data() + at, perBlock), channels, blockAlign, steps, data);
    return data;
}

// Searches by the words mp3ModeName gives, so the spelling is kept in one place. A name that
// matches none of them becomes joint stereo.
Mp3Mode mp3Mode(const std::string& name) {
    for (const Mp3Mode mode : {Mp3Mode::Stereo, Mp3Mode::JointStereo, Mp3Mode::DualChannel, Mp3Mode::Mono})
        if (mp3ModeName(mode) == name) return mode;
    return Mp3Mode::JointStereo;
}

// The MP3 target nearest to an existing MPEG sound. On failure the reason goes into whyNot and
// nothing is returned; on success whyNot is left as it was.
std::optional<TargetFormat> mp3Like(const sound::SoundFormat& mpeg, std::string& whyNot) {
    if (mpeg.layer != 3) {
        whyNot = mpeg.layer == 0 ? "its format is not known" : "writing MPEG layer " + std::to_string(mpeg.layer) + " is not supported";
        return std::nullopt;
    }
    const std::uint32_t rate = static_cast<std::uint32_t>(mpeg.sampleRate);
    const std::span<const unsigned> rates = mp3BitRates(rate);
    if (rates.empty()) {
        whyNot = "writing MP3 at " + std::to_string(rate) + " Hz is not supported";
        return std::nullopt;
    }
    const int wanted = mpeg.bitRate;
    // The original's rate need not be one the encoder offers, as with an average over varying
    // frames, so the nearest is taken. The values are compared as int because an unsigned
    // difference would wrap below zero. On a tie min_element keeps the first, lower one: at 44100
    // Hz, 144 lies 16 from both 128 and 160 and becomes 128.
    const unsigned bitRate = *std::min_element(rates.begin(), rates.end(), [wanted](unsigned a, unsigned b) {
        return std::abs(static_cast<int>(a) - wanted) < std::abs(static_cast<int>(b) - wanted);
    });
    TargetFormat target;
    target.sampleRate = rate;
    target.mode = mp3Mode(mpeg.channelMode);
    // The count follows from the mode, so the two cannot disagree when they reach encodeMp3.
    target.channels = target.mode == Mp3Mode::Mono ? 1 : 2;
    target.bits = 0;
    target.encoding = Encoding::Mp3;
    target.bitRate = static_cast<std::uint16_t>(bitRate);
    return target;
}

}  // namespace

// Finds the format that writes a sound like the original. MPEG sounds go to mp3Like; a WAVE needs
// a known format whose tag and bit width are among the pairs below, since a known tag with another
// width, such as 64-bit float, cannot be written here.
std::optional<TargetFormat> targetLike(const sound::SoundFacts& original, std::string& whyNot) {
    if (original.kind == sound::Kind::Mpeg) return mp3Like(sound::formatOf(original), whyNot);
    if (original.kind != sound::Kind::Wave || !original.wave.formatKnown) {
        whyNot = "its format is not known";
        return std::nullopt;
    }
    const sound::WaveFacts& w = original.wave;
    TargetFormat target{w.sampleRate, w.channels, w.bitsPerSample, Encoding::Pcm, 0};
    if (w.formatTag == kPcmTag && (w.bitsPerSample == 8 || w.bitsPerSample == 16 || w.bitsPerSample == 24 || w.bitsPerSample == 32))
        return target;
    if (w.formatTag == kFloatTag && w.bitsPerSample == 32) {
        target.encoding = Encoding::Float;
        return target;
    }
    if (w.formatTag == kImaTag && w.bitsPerSample == 4) {
        target.encoding = Encoding::ImaAdpcm;
        // Keeps the original's block size. prepareSound works one out from the rate and channels
        // when this is 0.
        target.blockAlign = w.blockAlign;
        return target;
    }
    whyNot = "writing " + sound::formatName(w.formatTag) + " " + std::to_string(w.bitsPerSample) + " bit is not supported";
    return std::nullopt;
}

std::optional<TargetFormat> parseTargetFormat(const std::string& text, std::string& whyNot) {
    // With no first colon, second becomes npos as well, so one test below covers text with too few
    // parts. Further colons stay in the last part, where they match no format: 22050:1:16:2 is
    // refused.
    const std::size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
    const auto number = [](const std::string& part, unsigned long highest) -> std::optional<unsigned long> {
        // Digits alone are let through, so no sign or space reaches stoul, and at most nine of
        // them, so the value fits even a 32-bit unsigned long and stoul cannot throw.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        const unsigned long value = std::stoul(part);
        return value >= 1 && value <= highest ? std::optional(value) : std::nullopt;
    };
    if (second != std::string::npos) {
        const auto rate = number(text.substr(0, first), kHighestRate);
        const auto channels = number(text.substr(first + 1, second - first - 1), kMostChannels);
        const std::string bits = text.substr(second + 1);
        TargetFormat target;
        if (rate && channels && *rate >= kLowestRate) {
            target.sampleRate = static_cast<std::uint32_t>(*rate);
            target.channels = static_cast<std::uint16_t>(*channels);
            if (bits == "8" || bits == "16" || bits == "24" || bits == "32") {
                target.bits = static_cast<std::uint16_t>(std::stoul(bits));
                return target;
            }
            if (bits == "float") {
                target.encoding = Encoding::Float, target.bits = 32;
                return target;
            }
            if (bits == "ima-adpcm") {
                target.encoding = Encoding::ImaAdpcm, target.bits = 4;
                return target;
            }
            // The rfind from position 0 tests whether the text starts with mp3-. The limit of 320
            // is a first bound; whether the sample rate has that bit rate is decided below.
            const auto kbps = bits.rfind("mp3-", 0) == 0 ? number(bits.substr(4), 320) : std::nullopt;
            if (kbps) {
                target.encoding = Encoding::Mp3, target.bits = 0, target.bitRate = static_cast<std::uint16_t>(*kbps);
                target.mode = target.channels == 1 ? Mp3Mode::Mono : Mp3Mode::JointStereo;
                // targetProblem has the last word on MP3: 44100:2:mp3-128 passes, while
                // 44100:2:mp3-100 and 48000:6:mp3-128 do not. Its own message is dropped, and the
                // general one below is given instead.
                if (targetProblem(target, target.sampleRate, target.channels).empty()) return target;
            }
        }
    }
    whyNot = text + ": not RATE:CHANNELS:BITS (as 22050:1:16; rate 1000 to 384000, 1 to 8 channels, bits 8, 16, 24, 32, float, "
                    "ima-adpcm or mp3-KBPS, an MP3's rate, 1 or 2 channels and a bit rate of its rate)";
    return std::nullopt;
}

// States a target in the terms used for existing sounds, so that both can be described in the same
// words.
sound::SoundFormat asSoundFormat(const TargetFormat& target) {
    sound::SoundFormat format;
    format.known = true;
    format.sampleRate = target.sampleRate;
    format.channels = target.channels;
    if (target.encoding == Encoding::Mp3) {
        format.kind = sound::Kind::Mpeg;
        format.layer = 3;
        // The rate alone decides the version: 44100 Hz is MPEG 1, 22050 Hz MPEG 2 and 11025 Hz
        // MPEG 2.5.
        format.mpegVersion = target.sampleRate >= 32000 ? "1" : target.sampleRate >= 16000 ? "2" : "2.5";
        format.firstBitRate = format.bitRate = target.bitRate;
        format.channelMode =
            mp3ModeName(target.channels == 1 ? Mp3Mode::Mono : target.mode == Mp3Mode::Mono ? Mp3Mode::JointStereo : target.mode);
        return format;
    }
    format.kind = sound::Kind::Wave;
    format.formatTag = target.encoding == Encoding::Float ? kFloatTag : target.encoding == Encoding::ImaAdpcm ? kImaTag : kPcmTag;
    format.bits = target.bits;
    return format;
}

std::string describeTarget(const TargetFormat& target) { return asSoundFormat(target).brief(); }

// Reads the input to its end and returns its samples in the target's rate and channel count, not
// yet scaled or rounded. Zeros in the wanted format are filled from the input, so later steps must
// use the returned format, not the one passed in.
PreparedSound prepareSound(sound::SoundDecoder& input, const TargetFormat& wanted) {
    const sound::PcmFormat& from = input.format();
    // A header's claim of 1 Hz would make a few kilobytes hours long at the target's rate.
    if (from.sampleRate < kLowestRate || from.sampleRate > kHighestRate)
        throw sound::DecodeError("its rate of " + std::to_string(from.sampleRate) + " Hz is no sound's (" + std::to_string(kLowestRate) +
                                 " to " + std::to_string(kHighestRate) + " Hz)");
    PreparedSound prepared;
    TargetFormat& target = prepared.format;
    target = wanted;
    if (target.sampleRate == 0) target.sampleRate = from.sampleRate;
    if (target.channels == 0) target.channels = from.channels;
    // Comes after the rate and channels are settled, because the block size is worked out from
    // both.
    if (target.encoding == Encoding::ImaAdpcm && target.blockAlign == 0)
        target.blockAlign = imaBlockAlign(target.sampleRate, target.channels);

    // Everything works in float, with every bit the input has.
    std::optional<Resampler> resampler;
    if (target.sampleRate != from.sampleRate) {
        // The precision the output can hold: 16-bit samples (and ADPCM, which starts from them) need no more
        // than 20 bits. MP3 takes the wide path too: the 20-bit one works in single precision, whose sums
        // the Linux and Windows builds round apart by a step, and the encoder turns such a step into frames
        // decided otherwise (thousands of steps apart once decoded); the wide path gives both the same samples.
        const bool wide = target.encoding == Encoding::Float || target.encoding == Encoding::Mp3 ||
                          (target.encoding == Encoding::Pcm && target.bits > 16);
        // The filter is made for the target's channel count because withChannels runs before it in
        // the loop below: a stereo input going to mono is filtered once, not twice.
        resampler.emplace(from.sampleRate, target.sampleRate, target.channels, wide ? 28u : 20u);
    }
    if (from.frames) {
        // The whole output at once: growing it step by step costs more than making it.
        const double frames = static_cast<double>(std::min<std::uint64_t>(*from.frames, std::uint64_t{1} << 28));
        // (The resampler asks for room beyond what it makes: a block's worth more.)
        prepared.samples.reserve(static_cast<std::size_t>(frames * target.sampleRate / from.sampleRate + 8192) * target.channels);
    }
    // One block of 8192 frames is used again for each read, so the input is never held whole at
    // its own rate and channel count.
    std::vector<float> block(std::size_t{8192} * from.channels);
    std::uint64_t read = 0;
    while (const std::size_t frames = input.readFloat(block)) {
        read += frames;
        const std::span<float> floats(block.data(), frames * from.channels);
        // Damage is silenced before mixing and filtering. Later, one NaN would spoil the average
        // of its frame's channels and, through the filter, the samples around it.
        for (float& x : floats)
            if (isDamagedSample(x)) x = 0, ++prepared.damaged;
        const std::vector<float> mixed = withChannels(floats, from.channels, target.channels);
        if (resampler)
            resampler->add(mixed, prepared.samples);
        else
            prepared.samples.insert(prepared.samples.end(), mixed.begin(), mixed.end());
    }
    // Without this the end of the sound, still held in the filter, would be missing.
    if (resampler) resampler->finish(prepared.samples);
    if (read < 2)
        throw sound::DecodeError(read == 0 ? "it holds no samples" : "it holds a single sample: too short to be a sound");
    // Unchanged samples, also where one channel is copied into several.
    prepared.exact = !resampler && (target.channels == from.channels || from.channels == 1) && !from.finerThan16Bits;
    return prepared;
}

// Reads the decoder from where it stands to its end, so a caller that needs the samples afterwards
// must open or rewind it again. The samples are taken as 16 bits.
Loudness measureLoudness(sound::SoundDecoder& decoder, bool truePeak) {
    const sound::PcmFormat& format = decoder.format();
    LoudnessMeter meter(format.sampleRate, format.channels, truePeak);
    std::vector<std::int16_t> block(std::size_t{8192} * std::max<unsigned>(1, format.channels));
    while (const std::size_t frames = decoder.read(block))
        meter.add(std::span<const std::int16_t>(block.data(), frames * format.channels));
    return meter.result();
}

// Takes its figures from matchedFigures, so the text shows the pair the gain was chosen by. An
// edit at -27 and an original at -23 read: loudness -27.0 LUFS, the original's -23.0 LUFS: gain
// +4.0 dB.
std::string describeMatch(const Loudness& edit, const Loudness& original, const LoudnessMatch& match) {
    const auto lufs = [](double value) {
        if (!std::isfinite(value)) return std::string("silent");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f LUFS", value);
        return std::string(text);
    };
    char gain[64];
    std::snprintf(gain, sizeof gain, "%+.1f dB", match.gain);
    const MatchedFigures figures = matchedFigures(edit, original);
    std::string text = "loudness " + lufs(figures.edit) + ", the original's " + lufs(figures.original) +
                       whichFigures(figures) + ": gain " + gain;
    // A smaller amount would print as 0.0 dB. The gain buffer can be used again here because text
    // already holds a copy of the first figure.
    if (match.heldBack > 0.05) {
        std::snprintf(gain, sizeof gain, " (%.1f dB held back to keep the true peak at -1 dBTP)", match.heldBack);
        text += gain;
    }
    if (const std::string warning = boundWarning(match); !warning.empty()) text += "; " + warning;
    return text;
}

// The sign turns round because beyondBound is gain that was left out, while the text says where
// the edit still stands. If 30 dB were needed and 24 allowed, beyondBound is 6 and the text says
// -6.0 LU: still too quiet by that much.
std::string boundWarning(const LoudnessMatch& match) {
    if (std::abs(match.beyondBound) < 0.05) return {};
    char text[64];
    std::snprintf(text, sizeof text, "capped: still %+.1f LU", -match.beyondBound);
    return text;
}

// Measures in up to two passes. The first skips the points between samples and assumes the worst
// for them; the second, slower one runs when that assumption would make the ceiling hold the gain
// back.
Loudness measurePrepared(const PreparedSound& sound, const Loudness& original) {
    // The points between samples are most of a meter's work, and an edit
    // made quieter, or with room to spare, never comes near the ceiling.
    LoudnessMeter quick(sound.format.sampleRate, sound.format.channels, false);
    quick.add(sound.samples);
    Loudness loudness = quick.result();
    loudness.truePeak = loudness.samplePeak + truePeakMargin();
    const LoudnessMatch bound = matchLoudness(loudness, original, ceilingFor(sound.format), kMaxGain);
    // Even the highest possible true peak leaves room for the gain, so the quick figures are
    // enough. Their truePeak is then an upper bound, not a measured value, and a later limitGain
    // with it errs towards less gain.
    if (bound.heldBack == 0) return loudness;
    // Only true peaks that the gain would lift above the ceiling matter.
    LoudnessMeter meter(sound.format.sampleRate, sound.format.channels, true, ceilingFor(sound.format) - bound.wanted);
    // With 6 dB wanted and a ceiling of -1, the floor is -7 dBTP: a peak below that ends below the
    // ceiling after the gain, so its exact height does not matter.
    meter.add(sound.samples);
    return meter.result();
}

// Writes the file for a prepared sound without changing it, so it can be called again with another
// gain. The gain is applied as given: keeping peaks under a ceiling is the caller's part, and what
// goes beyond full scale in integer or MP3 output is held there and counted in clipped.
ConvertedSound encodeSound(const PreparedSound& sound, double gainDb) {
    const TargetFormat& target = sound.format;
    const float gain = gainDb != 0 ? gainFactor(gainDb) : 1.0f;
    const std::span<const float> samples(sound.samples);
    ConvertedSound result;
    result.format = target;
    result.damaged = sound.damaged;
    // Counted before any block is padded, so it is the sound's real length.
    result.frames = samples.size() / target.channels;
    sound::WaveLayout layout;
    layout.channels = target.channels;
    layout.sampleRate = target.sampleRate;
    std::vector<std::uint8_t> data;
    if (target.encoding == Encoding::Mp3) {
        // The encoder takes float; what lies beyond full scale would only clip in every decoder.
        result.file = encodeMp3(samples, target.sampleRate, target.channels, target.bitRate, target.mode, gain, &result.clipped);
        return result;
    }
    if (target.encoding == Encoding::ImaAdpcm) {
        data = imaData(samples, target.channels, target.blockAlign, !(sound.exact && gainDb == 0), gain, result.clipped);
        const std::size_t perBlock = sound::adpcm::imaFramesPerBlock(target.blockAlign, target.channels);
        layout.formatTag = kImaTag;
        layout.bitsPerSample = 4;
        layout.blockAlign = target.blockAlign;
        // The product is taken in 64 bits because a high rate times a large block can pass 32. For
        // 22050 Hz and 512-byte blocks of 1017 frames it is 11289600 / 1017, rounded down to 11100
        // bytes per second.
        layout.byteRate = static_cast<std::uint32_t>(static_cast<std::uint64_t>(target.sampleRate) * target.blockAlign / perBlock);
        layout.withExtraSize = true;
        // The format chunk's extra field holds the frames per block, low byte first: 1017 is
        // stored as F9 03.
        layout.formatExtra = {static_cast<std::uint8_t>(perBlock & 0xFF), static_cast<std::uint8_t>(perBlock >> 8)};
        layout.factFrames = static_cast<std::uint32_t>(result.frames);
    } else {
        const SampleFormat format{target.encoding == Encoding::Float ? std::uint16_t{32} : target.bits,
                                  target.encoding == Encoding::Float};
        // Samples carried over unchanged are exact where the new width holds them: dither would only add noise.
        bool dither = !(sound.exact && gainDb == 0);
        // Exact 16-bit samples may still not fit 8 bits. There the step is 256 / 32768 = 1/128:
        // 0.5 is 64 whole steps and needs no dither, while 1/256 is half a step, and a single such
        // sample turns dither on for the whole sound.
        if (!dither && !format.isFloat && format.bits < 16) {
            const float step = std::ldexp(1.0f, 16 - format.bits) / 32768.0f;
            dither = std::any_of(samples.begin(), samples.end(), [step](float x) { return std::fmod(x, step) != 0.0f; });
        }
        SampleWriter writer(format, dither, gain);
        data.reserve(samples.size() * format.bits / 8);
        writer.append(samples, data);
        result.clipped = writer.clipped();
        layout.formatTag = format.isFloat ? kFloatTag : kPcmTag;
        layout.bitsPerSample = format.bits;
        // The bytes of one frame: 24-bit stereo gives 3 * 2 = 6.
        layout.blockAlign = static_cast<std::uint16_t>(format.bits / 8 * target.channels);
        layout.byteRate = target.sampleRate * layout.blockAlign;
        layout.withExtraSize = format.isFloat;
        if (format.isFloat) layout.factFrames = static_cast<std::uint32_t>(result.frames);
    }
    result.file = sound::waveFile(layout, data);
    return result;
}

// Encodes with the gain chosen and, for MP3, checks the loudness that comes back out of a decoder.
// It encodes at most twice, and match is changed to the gain of the file returned.
ConvertedSound encodeMatched(const PreparedSound& sound, const Loudness& edit, LoudnessMatch& match) {
    ConvertedSound result = encodeSound(sound, match.gain);
    if (sound.format.encoding != Encoding::Mp3 || !std::isfinite(edit.integrated)) return result;
    const auto decoder = sound::openDecoder(sound::readerOver(result.file), result.file.size());
    const double made = measureLoudness(*decoder, false).integrated;
    if (!std::isfinite(made)) return result;
    // What encoding cost: an edit at -27 LUFS with +4 dB should give -23, so a decoded -23.4 means
    // 0.4 dB lost.
    const double lost = edit.integrated + match.gain - made;
    // The loss is added to the gain wanted, not to the gain applied, so the ceiling still counts.
    // With 6 dB wanted and a true peak of -3 dBTP, the ceiling allows 2 dB for 6.4 just as for 6,
    // and the first file is kept.
    const LoudnessMatch again = limitGain(match.wanted + lost, edit.truePeak, kCeiling, kMaxGain);
    if (std::abs(again.gain - match.gain) < 0.05) return result;
    match = again;
    return encodeSound(sound, match.gain);
}

// Conversion with a fixed gain: nothing is measured, and no ceiling or bound limits gainDb.
ConvertedSound convertSound(sound::SoundDecoder& input, const TargetFormat& target, double gainDb) {
    return encodeSound(prepareSound(input, target), gainDb);
}

// Measures the original, if there is one, and leaves the rest to convertMatchingMeasured; a caller
// that already has the figures can call that directly. The original's decoder is read to its end.
std::optional<Conversion> convertMatching(sound::SoundDecoder& input, const TargetFormat& target,
                                          sound::SoundDecoder* loudnessOriginal, bool unlessAsLoud, const EdgeFade& fade) {
    if (loudnessOriginal == nullptr) return convertMatchingMeasured(input, target, nullptr, unlessAsLoud, fade);
    const Loudness theirs = measureLoudness(*loudnessOriginal, false);  // only its loudness counts
    return convertMatchingMeasured(input, target, &theirs, unlessAsLoud, fade);
}

std::optional<Conversion> convertMatchingMeasured(sound::SoundDecoder& input, const TargetFormat& target, const Loudness* original,
                                                  bool unlessAsLoud, const EdgeFade& fade) {
    PreparedSound prepared = prepareSound(input, target);
    // The faded samples are rounded without dither: the rest of the sound keeps its samples exactly.
    if (fade.any())
        fadeEdges(prepared.samples, prepared.format.channels, prepared.format.sampleRate, fade.milliseconds, fade.atStart, fade.atEnd);
    // With nothing to match, the sound is written at its own level, and unlessAsLoud plays no
    // part.
    if (original == nullptr) return Conversion{encodeSound(prepared), "", ""};
    const Loudness& theirs = *original;
    // The fade has been applied by now, so the loudness and peaks measured are those of the
    // samples that get encoded.
    const Loudness ours = measurePrepared(prepared, theirs);
    LoudnessMatch match = matchLoudness(ours, theirs, ceilingFor(prepared.format), kMaxGain);
    // No result means that no change is needed, not that something failed. The test looks at the
    // gain that would be applied, so an edit that the ceiling keeps from being lifted also ends
    // here.
    if (unlessAsLoud && std::abs(match.gain) < 0.05) return std::nullopt;
    // The order inside the braces matters: they are evaluated from left to right, and
    // encodeMatched may change match, so the description and the warning that follow speak of the
    // gain really used.
    Conversion made{encodeMatched(prepared, ours, match), describeMatch(ours, theirs, match), boundWarning(match)};
    return made;
}

// Returns what is wrong with a target in words for the user, or an empty string. A rate or channel
// count of 0 means the input's, so those pass the range checks; for MP3 the input's own values are
// put in their place and tested.
std::string targetProblem(const TargetFormat& target, std::uint32_t inputRate, std::uint16_t inputChannels) {
    // What a WAVE file's header can state and a player plays: no rate of 1 Hz
    // or 5 MHz, no 65535 channels (their block size overflows its field).
    if (target.sampleRate != 0 && (target.sampleRate < kLowestRate || target.sampleRate > kHighestRate))
        return "--rate " + std::to_string(target.sampleRate) + ": a sound has " + std::to_string(kLowestRate) + " to " +
               std::to_string(kHighestRate) + " samples per second";
    if (target.channels > kMostChannels)
        return "--channels " + std::to_string(target.channels) + ": a sound has 1 to " + std::to_string(kMostChannels) + " channels";
    if (target.encoding == Encoding::Mp3) {
        // An MP3 holds its rate and bit rate in every frame head: only the pairs MPEG allows.
        const std::uint32_t rate = target.sampleRate != 0 ? target.sampleRate : inputRate;
        const std::span<const unsigned> allowed = mp3BitRates(rate);
        if (allowed.empty())
            return "an MP3 cannot have " + std::to_string(rate) +
                   " Hz; give --rate 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000";
        // The message lists every bit rate the sample rate has, so the user can choose one without
        // looking it up.
        if (std::find(allowed.begin(), allowed.end(), target.bitRate) == allowed.end()) {
            std::string list;
            for (const unsigned kbps : allowed) list += (list.empty() ? "" : ", ") + std::to_string(kbps);
            return "an MP3 at " + std::to_string(rate) + " Hz cannot have " + std::to_string(target.bitRate) + " kbit/s; it has " + list;
        }
        const unsigned channels = target.channels != 0 ? target.channels : inputChannels;
        if (channels != 1 && channels != 2) return "an MP3 holds one or two channels, not " + std::to_string(channels);
    }
    if (target.encoding == Encoding::Pcm && target.bits != 8 && target.bits != 16 && target.bits != 24 && target.bits != 32)
        return "--bits " + std::to_string(target.bits) + ": PCM samples have 8, 16, 24 or 32 bits";
    return "";
}

}  // namespace tamblet::audio
