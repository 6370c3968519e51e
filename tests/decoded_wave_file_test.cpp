// Facts about a decoded sound written as a WAVE file while it is read: the
// bytes are those of the whole decode, in any read sizes, and a sound that
// does not keep to the length it states is evened out and said to be so.
#include <gtest/gtest.h>

#include "formats/pcm_wave.h"
#include "jobs/sounds/decoded_wave_file.h"

namespace tamblet {
namespace {

// Gives frames frames (of two channels: frame i is {i, -i}) while stating another length.
class CountingDecoder final : public sound::SoundDecoder {
public:
    CountingDecoder(std::uint64_t given, std::uint64_t stated) : given_(given) { format_ = {8000, 2, stated, true}; }
    const sound::PcmFormat& format() const override { return format_; }
    std::size_t read(std::span<std::int16_t> out) override {
        const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() / 2, given_ - at_));
        for (std::size_t i = 0; i < frames; ++i) {
            out[2 * i] = static_cast<std::int16_t>(at_ + i);
            out[2 * i + 1] = static_cast<std::int16_t>(-static_cast<int>(at_ + i));
        }
        at_ += frames;
        return frames;
    }
    void seek(std::uint64_t frame) override { at_ = std::min(frame, given_); }

private:
    sound::PcmFormat format_;
    std::uint64_t given_, at_ = 0;
};

std::vector<std::uint8_t> expectedWave(std::uint64_t frames, std::uint64_t real) {
    std::vector<std::uint8_t> bytes = sound::pcm16WaveHeader(8000, 2, frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::int16_t pair[2] = {static_cast<std::int16_t>(i < real ? i : 0), static_cast<std::int16_t>(i < real ? -static_cast<int>(i) : 0)};
        sound::appendSamples(bytes, pair);
    }
    return bytes;
}

TEST(DecodedWaveFile, GivesTheWholeDecodeInAnyReadSizesAndEvensOutAWrongLength) {
    const struct { std::uint64_t given, stated, missing; bool cut; } cases[] = {
        {20000, 20000, 0, false},
        {0, 0, 0, false},
        {15000, 20000, 5000, false},  // ends early: silence
        {25000, 20000, 0, true},      // runs on: cut
    };
    for (const auto& c : cases) {
        for (const std::size_t readSize : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(c.given) + " of " + std::to_string(c.stated) + ", reads of " + std::to_string(readSize));
            DecodedWaveFile file(std::make_unique<CountingDecoder>(c.given, c.stated), "a.mp3");
            const std::vector<std::uint8_t> expected = expectedWave(c.stated, c.given);
            ASSERT_EQ(file.size(), expected.size());
            std::vector<std::uint8_t> read(expected.size()), block(readSize);
            for (std::uint64_t at = 0; at < file.size();) {
                const std::size_t got = file.readAt(at, block);
                ASSERT_GT(got, 0u);
                std::copy_n(block.begin(), got, read.begin() + static_cast<std::ptrdiff_t>(at));
                at += got;
            }
            EXPECT_TRUE(read == expected);
            EXPECT_EQ(file.framesMissing(), c.missing);
            EXPECT_EQ(file.cut(), c.cut);
            // Back to an earlier place: decoded again from the start.
            std::vector<std::uint8_t> again(std::min<std::size_t>(100, expected.size() - 44));
            if (!again.empty()) {
                EXPECT_EQ(file.readAt(44, again), again.size());
                EXPECT_TRUE(std::equal(again.begin(), again.end(), expected.begin() + 44));
            }
        }
    }
}

}  // namespace
}  // namespace tamblet
