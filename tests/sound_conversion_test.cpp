// Facts about making a sound like another: rates, channels and widths agree
// with sox's own conversion in length and level, nothing above the new
// Nyquist frequency gets through, IMA ADPCM we write decodes in sox as in our
// decoder, the same input always gives the same bytes, and the loudness
// match keeps its bounds. An MP3 we write decodes (in whichever decoder the
// platform has) to exactly the samples that went in, at their level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <tuple>

#include "audio/loudness.h"
#include "audio/pcm_samples.h"
#include "audio/sound_conversion.h"
#include "formats/adpcm.h"
#include "formats/pcm_wave.h"
#include "formats/sound_decoder.h"
#include "formats/sound_facts.h"
#include "support/temp_folder.h"

namespace tamblet::audio {
namespace {

using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

sound::ReadAt readerOf(const Bytes& bytes) {
    return [&bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
        const std::size_t n = offset >= bytes.size() ? 0 : std::min<std::size_t>(into.size(), bytes.size() - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
        return n;
    };
}

struct Decoded {
    std::uint32_t rate = 0;
    unsigned channels = 0;
    std::vector<double> samples;  // interleaved, full scale at ±1
    std::size_t frames() const { return samples.size() / channels; }
};

Decoded decode(const Bytes& wave) {
    auto decoder = sound::openDecoder(readerOf(wave), wave.size());
    Decoded result{decoder->format().sampleRate, decoder->format().channels, {}};
    std::vector<std::int16_t> block(4096 * result.channels);
    while (const std::size_t frames = decoder->read(block))
        for (std::size_t i = 0; i < frames * result.channels; ++i) result.samples.push_back(block[i] / 32768.0);
    return result;
}

// The level in dBFS of the sine at frequency in channel 0, from the middle of
// the sound (away from the filters' edges).
double toneLevel(const Decoded& sound, double frequency) {
    const std::size_t start = sound.frames() / 4, count = sound.frames() / 2;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = sound.samples[(start + i) * sound.channels];
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sound.rate;
        re += x * std::cos(phase);
        im += x * std::sin(phase);
    }
    const double amplitude = 2 * std::hypot(re, im) / static_cast<double>(count);
    return 20 * std::log10(amplitude);
}

bool soxPresent() { return std::system("command -v sox >/dev/null") == 0; }

void sox(const TempFolder& tmp, const std::string& arguments) {
    const std::string command = "cd '" + tmp.path() + "' && sox -R " + arguments + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
}

ConvertedSound convertFile(const Bytes& input, const TargetFormat& target, double gain = 0) {
    auto decoder = sound::openDecoder(readerOf(input), input.size());
    return convertSound(*decoder, target, gain);
}

TEST(SoundConversion, RatesChannelsAndWidthsAgreeWithSox) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* make;  // the input, as sox arguments
        TargetFormat target;
        const char* soxTarget;
    };
    const std::vector<Case> cases = {
        {"-r 48000 -c 2 -e floating-point -b 32 in.wav synth 0.6173 sine 1000 gain -6", {22050, 1, 16}, "-r 22050 -c 1 -b 16"},
        {"-r 44100 -c 2 -b 16 in.wav synth 0.5 sine 1000 gain -6", {22050, 1, 16}, "-r 22050 -c 1 -b 16"},
        {"-r 22050 -c 1 -b 16 in.wav synth 0.3331 sine 1000 gain -6", {44100, 2, 16}, "-r 44100 -c 2 -b 16"},
        {"-r 32000 -c 1 -b 24 in.wav synth 0.4 sine 1000 gain -6", {11025, 1, 8}, "-r 11025 -c 1 -b 8"},
        {"-r 22050 -c 2 -b 16 in.wav synth 0.25 sine 1000 gain -6", {22050, 1, 16}, "-c 1 -b 16"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        sox(tmp, std::string("-n ") + c.make);
        sox(tmp, std::string("-D in.wav ") + c.soxTarget + " theirs.wav");
        const Bytes input = testing::readWholeFile(tmp / "in.wav");
        const ConvertedSound ours = convertFile(input, c.target);
        const Decoded mine = decode(ours.file);
        const Decoded theirs = decode(testing::readWholeFile(tmp / "theirs.wav"));
        EXPECT_EQ(mine.rate, c.target.sampleRate) << c.make;
        EXPECT_EQ(mine.channels, c.target.channels) << c.make;
        EXPECT_EQ(mine.frames(), theirs.frames()) << c.make;
        EXPECT_EQ(ours.frames, mine.frames()) << c.make;
        EXPECT_NEAR(toneLevel(mine, 1000), -6.0, 0.1) << c.make;
        EXPECT_NEAR(toneLevel(mine, 1000), toneLevel(theirs, 1000), 0.1) << c.make;
        EXPECT_EQ(ours.clipped, 0u) << c.make;
    }
}

// A float WAVE made here, so that the same facts hold where sox is not at hand (under wine).
Bytes floatWave(std::uint32_t rate, unsigned channels, double seconds, const std::vector<std::pair<double, double>>& tones) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < frames; ++i) {
        double x = 0;
        for (const auto& [frequency, dbfs] : tones) x += std::pow(10.0, dbfs / 20) * std::sin(2 * std::numbers::pi * frequency * i / rate);
        const auto sample = static_cast<float>(x);
        std::uint32_t bits;
        std::memcpy(&bits, &sample, 4);
        for (unsigned c = 0; c < channels; ++c)
            for (int b = 0; b < 4; ++b) data.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
    }
    sound::WaveLayout layout;
    layout.formatTag = 3;
    layout.channels = static_cast<std::uint16_t>(channels);
    layout.sampleRate = rate;
    layout.bitsPerSample = 32;
    layout.blockAlign = static_cast<std::uint16_t>(4 * channels);
    layout.byteRate = rate * layout.blockAlign;
    layout.withExtraSize = true;
    return sound::waveFile(layout, data);
}

TEST(SoundConversion, ATonesFrequencyLevelAndLengthSurviveEveryChange) {
    // 48 kHz float stereo as editors export: 1 kHz at -6 dBFS and 15 kHz at -6 dBFS.
    const Bytes input = floatWave(48000, 2, 0.75, {{1000, -6}, {15000, -6}});
    for (const TargetFormat& target : {TargetFormat{22050, 1, 16}, TargetFormat{44100, 2, 24}, TargetFormat{11025, 1, 8},
                                       TargetFormat{22050, 1, 32, Encoding::Float}}) {
        const ConvertedSound converted = convertFile(input, target);
        const Decoded out = decode(converted.file);
        EXPECT_EQ(out.frames(), static_cast<std::size_t>(std::llround(0.75 * target.sampleRate))) << describeTarget(target);
        EXPECT_NEAR(toneLevel(out, 1000), -6.0, 0.1) << describeTarget(target);
        // 15 kHz is above the new Nyquist frequency: gone, not folded down.
        const double folded = target.sampleRate - 15000.0;
        // (8-bit dither noise alone reaches -75 dB in one bin: not looked at there.)
        if (target.sampleRate < 30000 && target.bits >= 16) {
            EXPECT_LT(toneLevel(out, folded), -80.0) << describeTarget(target);
        }
    }
}

TEST(SoundConversion, NothingAboveTheNewNyquistFrequencyGetsThrough) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    // 15 kHz would fold down to 7050 Hz at 22050 Hz; float output, so no dither hides it.
    sox(tmp, "-n -r 48000 -c 1 -e floating-point -b 32 in.wav synth 1 sine 15000 gain -1");
    const ConvertedSound ours = convertFile(testing::readWholeFile(tmp / "in.wav"), {22050, 1, 32, Encoding::Float});
    const Decoded out = decode(ours.file);
    EXPECT_LT(toneLevel(out, 22050 - 15000), -90.0);
}

TEST(SoundConversion, ImaAdpcmWeWriteDecodesInSoxAsInOurDecoder) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    for (const char* make : {"-r 22050 -c 1 -b 16 in.wav synth 0.7 sine 300:3000 gain -3",
                             "-r 44100 -c 2 -b 16 in.wav synth 0.31 sine 1000 gain -6"}) {
        TempFolder tmp;
        sox(tmp, std::string("-n ") + make);
        const Bytes input = testing::readWholeFile(tmp / "in.wav");
        const ConvertedSound ours = convertFile(input, {0, 0, 4, Encoding::ImaAdpcm});
        tmp.write("ours.wav", ours.file);
        sox(tmp, "-D ours.wav -t raw -e signed-integer -b 16 -L decoded.raw");
        const Bytes raw = testing::readWholeFile(tmp / "decoded.raw");
        const Decoded mine = decode(ours.file);
        const Decoded original = decode(input);
        // sox reads whole blocks, past the fact chunk's length (into the silence after the sound).
        ASSERT_GE(raw.size(), mine.samples.size() * 2) << make;
        EXPECT_EQ(mine.frames(), original.frames()) << make;  // the fact chunk gives the exact length
        double error = 0, signal = 0;
        for (std::size_t i = 0; i < mine.samples.size(); ++i) {
            const auto theirs = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
            ASSERT_EQ(std::lround(mine.samples[i] * 32768), theirs) << make << " sample " << i;
            error += std::pow(mine.samples[i] - original.samples[i], 2);
            signal += std::pow(original.samples[i], 2);
        }
        EXPECT_GT(10 * std::log10(signal / error), 20.0) << make;  // ADPCM's own noise, no worse
    }
}

TEST(SoundConversion, TheSameInputGivesTheSameBytesAndExactSamplesStayExact) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    sox(tmp, "-n -r 22050 -c 2 -b 16 in.wav synth 0.2 pinknoise gain -3");
    const Bytes input = testing::readWholeFile(tmp / "in.wav");
    EXPECT_EQ(convertFile(input, {11025, 1, 8}).file, convertFile(input, {11025, 1, 8}).file);
    // Nothing to change but the container of the samples: every sample as it was, no dither.
    const Decoded same = decode(convertFile(input, {22050, 2, 16}).file);
    EXPECT_EQ(same.samples, decode(input).samples);
}

TEST(SoundConversion, FloatBeyondFullScaleAndTwentyFourBitsSurviveWhole) {
    // A float edit 3 dB over full scale, brought down by 6 dB: nothing was clipped on the way.
    const ConvertedSound quieter = convertFile(floatWave(44100, 1, 0.5, {{1000, 3}}), {0, 0, 16}, -6);
    EXPECT_EQ(quieter.clipped, 0u);
    EXPECT_NEAR(toneLevel(decode(quieter.file), 1000), -3.0, 0.01);

    // Not a number is silence, infinity full scale.
    Bytes odd = floatWave(8000, 1, 4 / 8000.0, {{1000, 0}});
    const float specials[] = {NAN, INFINITY, -INFINITY, 0.25f};
    std::memcpy(odd.data() + odd.size() - sizeof specials, specials, sizeof specials);
    auto decoder = sound::openDecoder(readerOf(odd), odd.size());
    float read[4];
    ASSERT_EQ(decoder->readFloat(read), 4u);
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{0.0f, 1.0f, -1.0f, 0.25f}));

    // 24-bit samples to 24 bits: every bit kept (no detour through 16 bits, no dither).
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t value = (i * 7919 % 16777216) - 8388608;
        for (int b = 0; b < 3; ++b) data.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
    }
    sound::WaveLayout layout;
    layout.formatTag = 1, layout.channels = 1, layout.sampleRate = 48000, layout.bitsPerSample = 24;
    layout.blockAlign = 3, layout.byteRate = 3 * 48000;
    const Bytes input = sound::waveFile(layout, data);
    const ConvertedSound same = convertFile(input, {0, 0, 24});
    EXPECT_EQ(same.file, input);
}

TEST(SoundConversion, EveryEncodingCountsWhatItClipsAndNoDamageReachesAnEncoder) {
    const TargetFormat targets[] = {
        {0, 0, 8}, {0, 0, 16}, {0, 0, 24}, {0, 0, 4, Encoding::ImaAdpcm}, {44100, 1, 0, Encoding::Mp3, 0, 64, Mp3Mode::Mono},
        {22050, 1, 16},  // through the resampler
    };
    // A full-scale square 6 dB over: half its samples at least are held.
    Bytes square = floatWave(44100, 1, 0.2, {{1000, 0}});
    constexpr std::size_t kData = 46;  // floatWave's header
    for (std::size_t at = kData; at + 4 <= square.size(); at += 4) {
        float x;
        std::memcpy(&x, square.data() + at, 4);
        x = x >= 0 ? 2.0f : -2.0f;
        std::memcpy(square.data() + at, &x, 4);
    }
    // A damaged float file: samples near the largest float, which a resampler turns into infinity and NaN.
    Bytes damaged = floatWave(44100, 1, 0.2, {{1000, -6}});
    float huge = 3e38f;
    for (std::size_t at = kData + 1000; at + 4 <= damaged.size(); at += 400, huge = -huge) std::memcpy(damaged.data() + at, &huge, 4);
    for (const TargetFormat& target : targets) {
        const std::string what = describeTarget(target);
        const ConvertedSound held = convertFile(square, target);
        EXPECT_GT(held.clipped, held.frames / 2) << what;
        const ConvertedSound repaired = convertFile(damaged, target);
        EXPECT_GT(repaired.damaged, 10u) << what;
        const Decoded out = decode(repaired.file);
        EXPECT_TRUE(std::all_of(out.samples.begin(), out.samples.end(), [](double x) { return std::abs(x) <= 1.0; })) << what;
        EXPECT_NEAR(toneLevel(out, 1000), -6.0, 1.0) << what;
    }
}

TEST(SoundConversion, ImaAdpcmBlocksAreWholeWithSilenceAfterTheSound) {
    for (const auto& [rate, channels, seconds] : {std::tuple{22050u, 1u, 0.3}, std::tuple{44100u, 2u, 0.31}, std::tuple{11025u, 1u, 0.001}}) {
        const std::string what = std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels, " + std::to_string(seconds) + " s";
        const Bytes input = floatWave(rate, channels, seconds, {{440, -3}});
        const ConvertedSound ours = convertFile(input, {0, 0, 4, Encoding::ImaAdpcm});
        const sound::SoundFacts facts = sound::examineSound(ours.file, ours.file.size());
        ASSERT_GT(facts.wave.blockAlign, 0u) << what;
        EXPECT_EQ(facts.wave.dataSize % facts.wave.blockAlign, 0u) << what;
        EXPECT_EQ(decode(ours.file).frames(), decode(input).frames()) << what;  // the fact chunk keeps the length
        // Decoded block by block, as players that ignore the fact chunk do: after the end, silence.
        const std::size_t perBlock = sound::adpcm::imaFramesPerBlock(facts.wave.blockAlign, channels);
        const std::span<const std::uint8_t> last(ours.file.data() + ours.file.size() - facts.wave.blockAlign, facts.wave.blockAlign);
        std::vector<std::int16_t> block(perBlock * channels);
        ASSERT_EQ(sound::adpcm::decodeImaBlock(last, channels, perBlock, block), perBlock) << what;
        const std::size_t endWithin = (ours.frames - (facts.wave.dataSize / facts.wave.blockAlign - 1) * perBlock);
        ASSERT_LE(endWithin, perBlock) << what;
        for (std::size_t i = (endWithin + 100) * channels; i < block.size(); ++i)
            ASSERT_LT(std::abs(block[i]), 64) << what << ", frame " << i / channels << " of the last block";
    }
}

TEST(SoundConversion, AShortShotIsMatchedAlikeWhateverSilenceFollowsIt) {
    // The original: a 150 ms shot at -12 dBFS. The edits: the same shot 10 dB louder, with silence after it.
    const Bytes original = floatWave(22050, 1, 0.15, {{1000, -12}});
    for (const double tail : {0.0, 0.3, 1.0}) {
        Bytes edit = floatWave(22050, 1, 0.15 + tail, {{1000, -2}});
        const std::size_t shotEnd = 46 + static_cast<std::size_t>(std::llround(0.15 * 22050)) * 4;
        std::fill(edit.begin() + static_cast<std::ptrdiff_t>(shotEnd), edit.end(), 0);
        auto input = sound::openDecoder(readerOf(edit), edit.size());
        auto theirs = sound::openDecoder(readerOf(original), original.size());
        const std::optional<Conversion> made = convertMatching(*input, {0, 0, 16}, theirs.get());
        ASSERT_TRUE(made) << tail;
        const Decoded out = decode(made->sound.file), before = decode(original);
        double energy = 0, originalEnergy = 0;
        for (const double x : out.samples) energy += x * x;
        for (const double x : before.samples) originalEnergy += x * x;
        EXPECT_NEAR(10 * std::log10(energy / originalEnergy), 0.0, 0.5) << "tail " << tail << " s: " << made->loudness;
    }
}

TEST(SoundConversion, OneChannelCopiedIntoTwoKeepsEverySampleAndEightBitsStayBelowTheCeiling) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 4000; ++i) {
        const auto value = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
        data.push_back(static_cast<std::uint8_t>(value & 0xFF)), data.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    sound::WaveLayout layout;
    layout.formatTag = 1, layout.channels = 1, layout.sampleRate = 22050, layout.bitsPerSample = 16;
    layout.blockAlign = 2, layout.byteRate = 44100;
    const Bytes mono = sound::waveFile(layout, data);
    const Decoded in = decode(mono), out = decode(convertFile(mono, {0, 2, 16}).file);
    ASSERT_EQ(out.frames(), in.frames());
    for (std::size_t i = 0; i < in.frames(); ++i) {
        ASSERT_EQ(out.samples[2 * i], in.samples[i]) << i;
        ASSERT_EQ(out.samples[2 * i + 1], in.samples[i]) << i;
    }

    // Matched up to the true peak's ceiling in 8 bits: the dither added after the gain stays below it too.
    const Bytes quiet = floatWave(22050, 1, 1, {{1000, -30}}), loud = floatWave(22050, 1, 1, {{1000, 0}, {3000, -3}});
    auto input = sound::openDecoder(readerOf(quiet), quiet.size());
    auto theirs = sound::openDecoder(readerOf(loud), loud.size());
    const std::optional<Conversion> made = convertMatching(*input, {0, 0, 8}, theirs.get());
    ASSERT_TRUE(made);
    const Decoded eight = decode(made->sound.file);
    LoudnessMeter meter(eight.rate, eight.channels);
    std::vector<float> floats(eight.samples.begin(), eight.samples.end());
    meter.add(floats);
    EXPECT_LE(meter.result().truePeak, -1.0) << made->loudness;
}

TEST(SoundConversion, ChannelsAreAveragedOrCopied) {
    const std::vector<float> stereo = {0.5f, -0.5f, 1.0f, 0.0f};
    EXPECT_EQ(withChannels(stereo, 2, 1), (std::vector<float>{0.0f, 0.5f}));
    EXPECT_EQ(withChannels(std::vector<float>{0.25f, 0.5f}, 1, 2), (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f}));
    EXPECT_THROW(withChannels(std::vector<float>(12, 0.0f), 6, 2), ChannelError);
}

TEST(SoundConversion, TheLoudnessMatchKeepsItsBounds) {
    struct Case {
        double edit, editPeak, original;
        double wanted, gain, heldBack;
    };
    const std::vector<Case> cases = {
        {-14, -3, -20, -6, -6, 0},       // quieter: the peak only falls
        {-30, -12, -20, 10, 10, 0},      // louder, room enough below -1 dBTP
        {-30, -6, -20, 10, 5, 5},        // louder, held at -1 dBTP
        {-60, -40, -10, 24, 24, 0},      // never more than 24 dB
        {-5, -0.5, -40, -24, -24, 0},    // nor less
        {-20, 0, -20, 0, -1, 1},         // already above the ceiling: brought down to it
    };
    for (const Case& c : cases) {
        const LoudnessMatch match = matchLoudness({c.edit, false, c.editPeak, c.editPeak}, {c.original, false, -10, -10});
        EXPECT_DOUBLE_EQ(match.wanted, c.wanted) << c.edit << " to " << c.original;
        EXPECT_DOUBLE_EQ(match.gain, c.gain) << c.edit << " to " << c.original;
        EXPECT_DOUBLE_EQ(match.heldBack, c.heldBack) << c.edit << " to " << c.original;
    }
    // Beyond the bound: what is left unmatched is kept, and said.
    const LoudnessMatch capped = matchLoudness({-5, false, -0.5, -0.5}, {-40, false, -10, -10});
    EXPECT_DOUBLE_EQ(capped.beyondBound, -11);
    EXPECT_EQ(boundWarning(capped), "capped: still +11.0 LU");
    EXPECT_EQ(boundWarning(matchLoudness({-14, false, -3, -3}, {-20, false, -10, -10})), "");
    const LoudnessMatch silent = matchLoudness({-INFINITY, false, -INFINITY, -INFINITY}, {-20, false, -3, -3});
    EXPECT_EQ(silent.gain, 0);
}

TEST(SoundConversion, Mp3WeWriteDecodesToExactlyTheSamplesThatWentIn) {
    const Bytes input = floatWave(48000, 2, 29629 / 48000.0, {{1000, -6}});
    const auto mp3 = [](std::uint32_t rate, std::uint16_t channels, std::uint16_t kbps, Mp3Mode mode) {
        TargetFormat target{rate, channels, 0, Encoding::Mp3};
        target.bitRate = kbps;
        target.mode = mode;
        return target;
    };
    const std::vector<TargetFormat> targets = {
        mp3(44100, 2, 128, Mp3Mode::JointStereo), mp3(48000, 2, 192, Mp3Mode::Stereo),
        mp3(22050, 1, 64, Mp3Mode::Mono),
        // Frames too small for the length header at a constant rate.
        mp3(22050, 1, 32, Mp3Mode::Mono), mp3(44100, 2, 48, Mp3Mode::JointStereo), mp3(11025, 1, 16, Mp3Mode::Mono),
    };
    for (const TargetFormat& target : targets) {
        const std::string what = describeTarget(target);
        auto decoder = sound::openDecoder(readerOf(input), input.size());
        const PreparedSound prepared = prepareSound(*decoder, target);
        const ConvertedSound ours = encodeSound(prepared);
        const sound::SoundFacts facts = sound::examineSound(ours.file, ours.file.size());
        EXPECT_EQ(sound::formatOf(facts).brief(), what);
        EXPECT_TRUE(facts.mpeg.lengthHeader == "Info" || facts.mpeg.lengthHeader == "Xing") << what;
        // The encoder's delay and padding are stated and trimmed: the same length, and in step with the input.
        const Decoded out = decode(ours.file);
        ASSERT_EQ(out.frames(), ours.frames) << what;
        ASSERT_EQ(out.frames(), prepared.samples.size() / target.channels) << what;
        const auto errorAt = [&](long lag) {
            double error = 0;
            for (std::size_t i = 2 * target.channels; i + 2 * target.channels < out.samples.size(); ++i)
                error += std::pow(out.samples[i] - prepared.samples[static_cast<std::size_t>(static_cast<long>(i) + lag * target.channels)], 2);
            return error;
        };
        for (const long lag : {-2L, -1L, 1L, 2L}) EXPECT_LT(errorAt(0), errorAt(lag)) << what << ", " << lag << " samples off";
        // The encoder's own loss on a pure tone: about 0.5 dB at 128 kbit/s, as through its command-line front end.
        EXPECT_NEAR(toneLevel(out, 1000), -6.0, 1.0) << what;
    }
    // The same input, the same bytes.
    const auto encoded = [&] {
        auto decoder = sound::openDecoder(readerOf(input), input.size());
        return convertSound(*decoder, targets[0]).file;
    };
    EXPECT_EQ(encoded(), encoded());
}

TEST(SoundConversion, FormatsLikeAnOriginal) {
    sound::SoundFacts facts;
    facts.kind = sound::Kind::Wave;
    facts.wave.formatKnown = true;
    facts.wave.formatTag = 0x11;
    facts.wave.sampleRate = 22050;
    facts.wave.channels = 1;
    facts.wave.bitsPerSample = 4;
    facts.wave.blockAlign = 512;
    std::string whyNot;
    const std::optional<TargetFormat> ima = targetLike(facts, whyNot);
    ASSERT_TRUE(ima);
    EXPECT_EQ(ima->encoding, Encoding::ImaAdpcm);
    EXPECT_EQ(ima->blockAlign, 512);
    EXPECT_EQ(describeTarget(*ima), "22050 Hz IMA ADPCM mono");
    facts.wave.formatTag = 2;  // Microsoft ADPCM: read, not written
    EXPECT_FALSE(targetLike(facts, whyNot));
    EXPECT_EQ(whyNot, "writing MS ADPCM 4 bit is not supported");

    struct Mpeg {
        int layer, bitRate, sampleRate;
        const char* mode;
        const char* lengthHeader;
        int averageBitRate;
        const char* like;  // or the reason it cannot be made
    };
    for (const Mpeg& m : std::vector<Mpeg>{
             {3, 128, 44100, "joint stereo", "", 0, "MP3 128 kbit/s 44100 Hz joint stereo"},
             {3, 64, 22050, "mono", "Info", 64, "MP3 64 kbit/s 22050 Hz mono"},
             {3, 32, 44100, "stereo", "Xing", 151, "MP3 160 kbit/s 44100 Hz stereo"},  // variable: its average
             {3, 128, 44100, "dual channel", "", 0, "MP3 128 kbit/s 44100 Hz dual channel"},
             {2, 192, 44100, "stereo", "", 0, "writing MPEG layer 2 is not supported"},
         }) {
        sound::SoundFacts mpeg;
        mpeg.kind = sound::Kind::Mpeg;
        mpeg.mpeg = {"1", m.layer, m.bitRate, m.sampleRate, m.mode, 0, 0, m.lengthHeader, m.averageBitRate};
        whyNot.clear();
        const std::optional<TargetFormat> like = targetLike(mpeg, whyNot);
        EXPECT_EQ(like ? describeTarget(*like) : whyNot, m.like);
    }
    const struct {
        const char* text;
        const char* target;  // "" when refused
    } parsed[] = {
        {"22050:1:16", "22050 Hz 16 bit mono"},
        {"44100:2:float", "44100 Hz float stereo"},
        {"22050:1:ima-adpcm", "22050 Hz IMA ADPCM mono"},
        {"44100:2:mp3-128", "MP3 128 kbit/s 44100 Hz joint stereo"},
        {"22050:1:mp3-64", "MP3 64 kbit/s 22050 Hz mono"},
        {"22050:1:mp3-192", ""},  // above MPEG 2's highest
        {"44100:6:mp3-128", ""},
        {"44000:2:mp3-128", ""},
        {"22050:1", ""},
    };
    for (const auto& p : parsed) {
        const std::optional<TargetFormat> target = parseTargetFormat(p.text, whyNot);
        EXPECT_EQ(target ? describeTarget(*target) : "", p.target) << p.text;
    }
}

}  // namespace
}  // namespace tamblet::audio
