// Facts about the checks of an edit against its original, on made sounds:
// each fault found where it is and nowhere else, and the fade that takes a
// click away and leaves every other sample as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "audio/edit_checks.h"

namespace tamblet::audio {
namespace {

constexpr std::uint32_t kRate = 22050;

// A mono 440 Hz tone of seconds at level, starting at phase; with fades, it
// rises from and falls to silence over 10 ms.
std::vector<float> tone(double seconds, double level = 0.5, bool fades = true, double phase = 0, double offset = 0) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    const std::size_t fade = kRate / 100;
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double gain = 1;
        if (fades) gain = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(frames - 1 - i) / fade});
        const double value = level * gain * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / kRate + phase) + offset;
        samples[i] = static_cast<float>(std::clamp(value, -1.0, 1.0));
    }
    return samples;
}

SoundShape shapeOf(const std::vector<float>& samples) {
    ShapeMeter meter(kRate, 1);
    meter.add(samples);
    return meter.result();
}

std::vector<std::string> checksOf(const std::vector<EditFinding>& findings) {
    std::vector<std::string> checks;
    for (const EditFinding& finding : findings) checks.push_back(finding.check);
    return checks;
}

TEST(EditChecks, EachFaultIsFoundAndACleanEditPasses) {
    const std::vector<float> original = tone(1.0);
    std::vector<float> cutAtTheEnd = tone(1.0, 0.5, false, 0);
    cutAtTheEnd.resize(cutAtTheEnd.size() - 12);  // ends part way up a wave
    const struct {
        const char* what;
        std::vector<float> edit;
        std::optional<std::vector<float>> original;
        std::vector<std::string> expected;
    } cases[] = {
        {"clean, a little louder", tone(1.0, 0.7), original, {}},
        {"clipped", tone(1.0, 1.6), original, {"clipping"}},
        {"starting at the top of a wave", tone(1.0, 0.5, false, std::numbers::pi / 2), original, {"click-start", "click-end"}},
        {"cut at the end", cutAtTheEnd, original, {"click-end"}},
        {"an offset", tone(1.0, 0.3, true, 0, 0.02), original, {"dc-offset"}},
        {"half as long again", tone(1.5), original, {"length"}},
        {"a third shorter", tone(0.66), original, {"length"}},
        {"within the length allowed", tone(1.15), original, {}},
        {"abrupt where the original is abrupt too", tone(1.0, 0.5, false, std::numbers::pi / 2),
         tone(1.0, 0.5, false, std::numbers::pi / 2), {}},
        {"alone: ends judged, length not", tone(3.0, 0.5, false, std::numbers::pi / 2), std::nullopt, {"click-start", "click-end"}},
        {"silence", std::vector<float>(kRate, 0.0f), original, {}},
        {"damaged: samples far beyond full scale and no numbers", [] {
             std::vector<float> samples = tone(1.0);
             samples[kRate / 2] = 3e37f, samples[kRate / 2 + 1] = -2e35f, samples[kRate / 3] = std::nanf("");
             return samples;
         }(), original, {"damaged"}},
    };
    for (const auto& c : cases) {
        const SoundShape edit = shapeOf(c.edit);
        const std::optional<SoundShape> theirs = c.original ? std::optional(shapeOf(*c.original)) : std::nullopt;
        const std::vector<EditFinding> found = checkEdit(edit, theirs ? &*theirs : nullptr);
        EXPECT_EQ(checksOf(found), c.expected) << c.what << ": " << findingsText(found);
    }
    // A damaged sound's figures stay within physical bounds: its damaged samples are left out, and counted.
    std::vector<float> damaged = tone(1.0);
    damaged[100] = 3e37f, damaged[200] = std::numeric_limits<float>::infinity();
    const SoundShape broken = shapeOf(damaged), whole = shapeOf(tone(1.0));
    EXPECT_EQ(broken.damaged, 2u);
    EXPECT_NEAR(broken.loudness.integrated, whole.loudness.integrated, 0.1);
    EXPECT_LT(std::abs(broken.dcOffset), 0.01);
    EXPECT_LE(broken.loudness.truePeak, 0.0);
    // The words a person reads, and the share allowed.
    const SoundShape original1s = shapeOf(original);
    EXPECT_EQ(findingsText(checkEdit(shapeOf(tone(1.5)), &original1s)), "50 % longer than the original (1.500 s, the original 1.000 s)");
    EXPECT_TRUE(checkEdit(shapeOf(tone(1.5)), &original1s, CheckLimits{0.6}).empty());
    EXPECT_EQ(findingsBrief(checkEdit(shapeOf(tone(1.0, 1.6, false, std::numbers::pi / 2)), &original1s)), "clip, click start, click end");
}

TEST(EditChecks, TheFadeTakesTheClickAwayAndLeavesEveryOtherSample) {
    const std::vector<float> abrupt = tone(1.0, 0.5, false, std::numbers::pi / 2);
    std::vector<float> faded = abrupt;
    fadeEdges(faded, 1, kRate, 5, true, true);
    const std::size_t fade = kRate * 5 / 1000;  // 110 frames
    EXPECT_EQ(faded.front(), 0.0f);
    EXPECT_EQ(faded.back(), 0.0f);
    EXPECT_TRUE(std::equal(faded.begin() + fade, faded.end() - fade, abrupt.begin() + fade));
    for (std::size_t i = 1; i < fade; ++i) EXPECT_LE(std::abs(faded[i]), std::abs(abrupt[i])) << i;
    const SoundShape original = shapeOf(tone(1.0));
    EXPECT_TRUE(checkEdit(shapeOf(faded), &original).empty()) << findingsText(checkEdit(shapeOf(faded), &original));

    // One end only, in stereo; a sound shorter than the fades is faded over half its length each.
    std::vector<float> stereo = {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f};
    fadeEdges(stereo, 2, kRate, 5, false, true);
    EXPECT_EQ(stereo, (std::vector<float>{0.5f, -0.5f, 0.5f, -0.5f, 0.25f, -0.25f, 0.0f, -0.0f}));
}

}  // namespace
}  // namespace tamblet::audio
