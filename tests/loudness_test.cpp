// Facts about the loudness meter: the broadcasters' test signals read what
// their documents say; real sounds read what libebur128 reads for them
// (integrated within 0.1 LU, true peak within 0.2 dB).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "audio/loudness.h"
#include "formats/sound_decoder.h"
#include "support/temp_folder.h"

#ifdef TAMBLET_LOUDNESS_ORACLE
#include <ebur128.h>
#endif

namespace tamblet::audio {
namespace {

// A piece of sine in every channel: amplitude in dBFS, length in seconds.
struct Tone {
    double dbfs;
    double seconds;
    double frequency = 1000;
    double phase = 0;
};

std::vector<float> tones(std::uint32_t rate, unsigned channels, const std::vector<Tone>& pieces) {
    std::vector<float> samples;
    for (const Tone& tone : pieces) {
        const double amplitude = tone.dbfs <= -200 ? 0 : std::pow(10.0, tone.dbfs / 20);
        const auto frames = static_cast<std::size_t>(std::llround(tone.seconds * rate));
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = amplitude * std::sin(2 * std::numbers::pi * tone.frequency * i / rate + tone.phase);
            for (unsigned c = 0; c < channels; ++c) samples.push_back(static_cast<float>(x));
        }
    }
    return samples;
}

Loudness measured(std::uint32_t rate, unsigned channels, const std::vector<float>& samples) {
    LoudnessMeter meter(rate, channels);
    // In uneven pieces, as a decoder hands them out.
    std::size_t at = 0;
    for (std::size_t piece = 7 * channels; at < samples.size(); piece = piece * 3 % (4096 * channels) + channels) {
        const std::size_t n = std::min(piece, samples.size() - at);
        meter.add(std::span<const float>(samples.data() + at, n));
        at += n;
    }
    return meter.result();
}

TEST(Loudness, TestSignalsReadTheirPublishedFigures) {
    struct Case {
        const char* what;
        std::uint32_t rate;
        unsigned channels;
        std::vector<Tone> pieces;
        double integrated;
        double truePeak;
    };
    const double half = 20 * std::log10(0.5);
    const std::vector<Case> cases = {
        {"1 kHz at -23 dBFS in both channels", 48000, 2, {{-23, 20}}, -23.0, -23.0},
        {"1 kHz at -33 dBFS in both channels", 48000, 2, {{-33, 20}}, -33.0, -33.0},
        {"the same at 44.1 kHz", 44100, 2, {{-23, 20}}, -23.0, -23.0},
        {"the same at 22.05 kHz", 22050, 2, {{-23, 20}}, -23.0, -23.0},
        {"200 Hz (the high pass takes 0.3 dB)", 48000, 1, {{-20, 3, 200}}, -23.97, -20.0},
        {"one channel counts once: -20 dBFS reads -23", 48000, 1, {{-20, 10}}, -23.0, -20.0},
        {"quiet parts 13 LU down are gated out", 48000, 2, {{-36, 10}, {-23, 20}, {-36, 10}}, -23.0, -23.0},
        // The three blocks at each edge hold a quarter, a half and three
        // quarters of the tone and pass the gates: 100/103 of its power.
        {"silence before and after is gated out", 48000, 2, {{-300, 5}, {-23, 10}, {-300, 5}}, -23.13, -23.0},
        // A quarter of the rate with the phase between samples: every sample
        // is at 0.707 of the wave's height, the true peak is the height.
        {"the peak between samples", 48000, 1, {{half, 2, 12000, std::numbers::pi / 4}}, std::nan(""), half},
    };
    for (const Case& c : cases) {
        const Loudness result = measured(c.rate, c.channels, tones(c.rate, c.channels, c.pieces));
        if (!std::isnan(c.integrated)) {
            EXPECT_NEAR(result.integrated, c.integrated, 0.1) << c.what;
        }
        EXPECT_NEAR(result.truePeak, c.truePeak, 0.2) << c.what;
        EXPECT_FALSE(result.wholeSoundAsOneBlock) << c.what;
    }
    const Loudness between = measured(48000, 1, tones(48000, 1, cases.back().pieces));
    EXPECT_NEAR(between.samplePeak, half - 3.01, 0.05);
}

TEST(Loudness, RatesBelowTheShelfsCornerStillMeasure) {
    // Below about 3.7 kHz the shelf's corner lies beyond what the rate holds.
    // The high pass is designed as the common meters design it (its gain in
    // the pass band grows as the rate falls: 0.05 dB at 22.05 kHz, 0.7 dB at 3 kHz).
    const double at48k = measured(48000, 1, tones(48000, 1, {{-20, 3, 200}})).integrated;
    for (const std::uint32_t rate : {3000u, 2000u}) {
        const Loudness low = measured(rate, 1, tones(rate, 1, {{-20, 3, 200}}));
        EXPECT_NEAR(low.integrated, at48k, 1.0) << rate;
        EXPECT_NEAR(low.truePeak, -20.0, 0.2) << rate;
    }
}

TEST(Loudness, SilenceAndSoundsShorterThanOneBlock) {
    const Loudness silence = measured(48000, 2, tones(48000, 2, {{-300, 3}}));
    EXPECT_TRUE(std::isinf(silence.integrated) && silence.integrated < 0);
    EXPECT_TRUE(std::isinf(silence.truePeak) && silence.truePeak < 0);

    const Loudness nothing = LoudnessMeter(22050, 1).result();
    EXPECT_TRUE(std::isinf(nothing.integrated));
    EXPECT_FALSE(nothing.wholeSoundAsOneBlock);

    // A 150 ms shot reads as loud as the same tone held, measured over its own length.
    const Loudness shot = measured(22050, 1, tones(22050, 1, {{-20, 0.15}}));
    EXPECT_TRUE(shot.wholeSoundAsOneBlock);
    EXPECT_NEAR(shot.integrated, -23.0, 0.3);
}

TEST(Loudness, SixteenBitSamplesReadLikeTheirFloats) {
    const std::vector<float> floats = tones(22050, 1, {{-12, 1.5, 440}});
    std::vector<std::int16_t> ints;
    for (const float x : floats) ints.push_back(static_cast<std::int16_t>(std::lround(x * 32767)));
    LoudnessMeter meter(22050, 1);
    meter.add(std::span<const std::int16_t>(ints));
    EXPECT_NEAR(meter.result().integrated, measured(22050, 1, floats).integrated, 0.01);
}

TEST(Loudness, APeakFloorFindsEveryTruePeakAboveItAndNoneBeyondThePeak) {
    // A quiet tone with one loud burst between samples (at fs/4, 45 degrees off: its true peak lies 3 dB over its samples).
    const std::vector<float> samples = tones(48000, 2, {{-30, 1.0}, {-6, 0.05, 12000, std::numbers::pi / 4}, {-30, 1.0}});
    const Loudness whole = measured(48000, 2, samples);
    ASSERT_NEAR(whole.truePeak, -6.0, 0.1);
    ASSERT_NEAR(whole.samplePeak, -9.0, 0.1);
    for (const double floor : {-40.0, -8.0, -6.5, -3.0, 0.0}) {
        LoudnessMeter meter(48000, 2, true, floor);
        meter.add(samples);
        const Loudness found = meter.result();
        EXPECT_EQ(found.integrated, whole.integrated) << floor;
        EXPECT_LE(found.truePeak, whole.truePeak) << floor;
        if (floor < whole.truePeak) {
            EXPECT_EQ(found.truePeak, whole.truePeak) << floor;
        } else {
            EXPECT_LE(found.truePeak, floor) << floor;
        }
    }
    EXPECT_GE(truePeakMargin(), 0.0);
}

TEST(Loudness, GainToMatch) {
    EXPECT_DOUBLE_EQ(gainToMatch(-18, -24), -6);
    EXPECT_DOUBLE_EQ(gainToMatch(-30, -20), 10);
    EXPECT_DOUBLE_EQ(gainToMatch(-INFINITY, -20), 0);
    EXPECT_DOUBLE_EQ(gainToMatch(-20, -INFINITY), 0);
}

#ifdef TAMBLET_LOUDNESS_ORACLE
// Real sounds, made by sox: noise, sweeps, plucks and shots at the game's
// rates, mono and stereo.
TEST(Loudness, RealSoundsReadWhatLibebur128Reads) {
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    const std::vector<std::string> makes = {
        "-r 22050 -c 1 sound.wav synth 3 pinknoise fade 0.2 3 0.5 gain -8",
        "-r 44100 -c 2 sound.wav synth 4 sine 50:15000 gain -3",
        "-r 48000 -c 2 sound.wav synth 2.5 pluck 220 pluck 330 gain -1",
        "-r 22050 -c 1 sound.wav synth 0.3 brownnoise gain -4",
        "-r 11025 -c 1 sound.wav synth 6 square 110 tremolo 3 80 gain -15",
        "-r 44100 -c 1 sound.wav synth 1 whitenoise gain -2 : synth 2 sine 800 gain -30",
        "-r 96000 -c 2 sound.wav synth 2 sine 3000:9000 gain -6",
    };
    for (const std::string& make : makes) {
        const testing::TempFolder folder;
        const std::string command = "cd '" + folder.path() + "' && sox -R -n -b 16 " + make + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << make;
        const std::vector<std::uint8_t> file = testing::readWholeFile(folder / "sound.wav");
        auto decoder = sound::openDecoder(
            [&file](std::uint64_t offset, std::span<std::uint8_t> into) {
                const std::size_t n = offset >= file.size() ? 0 : std::min<std::size_t>(into.size(), file.size() - offset);
                std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
                return n;
            },
            file.size());
        const std::uint32_t rate = decoder->format().sampleRate;
        const unsigned channels = decoder->format().channels;
        LoudnessMeter ours(rate, channels);
        ebur128_state* theirs = ebur128_init(channels, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        std::vector<std::int16_t> block(4096 * channels);
        while (const std::size_t frames = decoder->read(block)) {
            ours.add(std::span<const std::int16_t>(block.data(), frames * channels));
            ebur128_add_frames_short(theirs, block.data(), frames);
        }
        double integrated = 0, peak = 0;
        ebur128_loudness_global(theirs, &integrated);
        for (unsigned c = 0; c < channels; ++c) {
            double channelPeak = 0;
            ebur128_true_peak(theirs, c, &channelPeak);
            peak = std::max(peak, channelPeak);
        }
        ebur128_destroy(&theirs);
        const Loudness result = ours.result();
        if (std::isfinite(integrated)) {
            EXPECT_NEAR(result.integrated, integrated, 0.1) << make;
        }
        EXPECT_NEAR(result.truePeak, 20 * std::log10(peak), 0.2) << make;
    }
}
#endif

}  // namespace
}  // namespace tamblet::audio
