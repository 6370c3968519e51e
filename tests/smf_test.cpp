// Facts about the sound container: header, kind byte, unwrap and wrap.
#include <gtest/gtest.h>

#include <optional>

#include "formats/smf.h"

namespace tamblet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins a header and a payload without smf::wrap, so that unwrap is tested apart from it and can
// be given headers wrap would not write.
Bytes container(Bytes payload, Bytes header = Bytes(smf::kWaveHeader.begin(), smf::kWaveHeader.end())) {
    header.insert(header.end(), payload.begin(), payload.end());
    return header;
}

TEST(SmfContainer, HeaderIsFssmOneOne) {
    EXPECT_EQ(Bytes(smf::kWaveHeader.begin(), smf::kWaveHeader.end()),
              (Bytes{0x66, 0x73, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

TEST(SmfContainer, KindByteChoosesTheExtension) {
    struct Case {
        const char* what;
        Bytes payload;
        const char* extension;
    };
    // Only the first payload byte decides: 0x52, a capital R, gives .wav, even when it stands
    // alone, and any other byte or none gives .mp3.
    const Case cases[] = {
        {"RIFF wave", {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'}, ".wav"},
        {"lower-case r", {'r', 'i', 'f', 'f'}, ".mp3"},
        {"ID3 tag", {'I', 'D', '3', 0x03, 0x00}, ".mp3"},
        {"frame sync", {0xFF, 0xFB, 0x90, 0x64}, ".mp3"},
        {"anything else", {'O', 'g', 'g', 'S'}, ".mp3"},
        {"one byte R", {0x52}, ".wav"},
        {"empty payload", {}, ".mp3"},
    };
    for (const Case& c : cases) {
        const Bytes file = container(c.payload);
        const smf::Unwrapped unwrapped = smf::unwrap(file);
        EXPECT_EQ(smf::outputExtension(unwrapped.kind), c.extension) << c.what;
        EXPECT_EQ(Bytes(unwrapped.payload.begin(), unwrapped.payload.end()), c.payload) << c.what;
    }
}

TEST(SmfContainer, HeaderIsNotExamined) {
    // The twelve bytes are skipped unread, so even a header with the wrong letters gives the
    // payload and its kind.
    const Bytes file = container({'R', 'X'}, {'x', 'x', 'x', 'x', 9, 9, 9, 9, 7, 7, 7, 7});
    const smf::Unwrapped unwrapped = smf::unwrap(file);
    EXPECT_EQ(unwrapped.kind, std::optional<std::uint8_t>(0x52));
    EXPECT_EQ(Bytes(unwrapped.payload.begin(), unwrapped.payload.end()), (Bytes{'R', 'X'}));
}

TEST(SmfContainer, TwelveBytesGiveAnEmptyPayloadWithoutKind) {
    // Twelve bytes are the least that unwrap accepts. With no byte to take the kind from, it is
    // left unset rather than zero.
    const Bytes file = container({});
    const smf::Unwrapped unwrapped = smf::unwrap(file);
    EXPECT_FALSE(unwrapped.kind.has_value());
    EXPECT_TRUE(unwrapped.payload.empty());
}

TEST(SmfContainer, ShorterThanTheHeaderIsAnError) {
    // Eleven is the longest length still refused. The bytes are all R, so a kind taken from a file
    // this short would look like a WAVE.
    for (std::size_t size : {0u, 1u, 5u, 11u}) {
        const Bytes file(size, 0x52);
        EXPECT_THROW(smf::unwrap(file), smf::TruncatedContainer) << size << " bytes";
    }
}

TEST(SmfContainer, WrapPutsTheHeaderBeforeTheUnchangedSound) {
    // The sizes lie on both sides of the header's twelve bytes, with none and many besides.
    for (std::size_t size : {0u, 1u, 11u, 12u, 13u, 4096u}) {
        Bytes sound(size);
        // The steps of 7 run through all 256 values before they repeat (3, 10, 17 and on), so a
        // payload shifted by twelve bytes would not compare equal.
        for (std::size_t i = 0; i < size; ++i) sound[i] = static_cast<std::uint8_t>(i * 7 + 3);
        const Bytes wrapped = smf::wrap(sound);
        ASSERT_EQ(wrapped.size(), size + 12) << size;
        EXPECT_TRUE(std::equal(smf::kWaveHeader.begin(), smf::kWaveHeader.end(), wrapped.begin())) << size;
        const smf::Unwrapped back = smf::unwrap(wrapped);
        EXPECT_EQ(Bytes(back.payload.begin(), back.payload.end()), sound) << size;
    }
}

TEST(SmfContainer, EachContainerIsHeadedAsTheGameHeadsItsKind) {
    const Bytes wave = {'R', 'I', 'F', 'F'}, tagged = {'I', 'D', '3', 3}, frame = {0xFF, 0xFB, 0x90}, other = {'O', 'g', 'g'};
    const Bytes waveHeader(smf::kWaveHeader.begin(), smf::kWaveHeader.end()), mpegHeader(smf::kMpegHeader.begin(), smf::kMpegHeader.end());
    // It differs from the WAVE header only in its last word, 2 in place of 1.
    EXPECT_EQ(mpegHeader, (Bytes{0x66, 0x73, 0x73, 0x6D, 1, 0, 0, 0, 2, 0, 0, 0}));
    // The first has the container's letters but an unusual middle word; the second has ordinary
    // words behind the wrong letters.
    const Bytes ownWords = {0x66, 0x73, 0x73, 0x6D, 7, 0, 0, 0, 1, 0, 0, 0}, notAHeader = {'x', 'x', 'x', 'x', 1, 0, 0, 0, 1, 0, 0, 0};
    const struct {
        const char* what;
        Bytes original;                       // the replaced container's header, or none for a new sound
        std::optional<std::uint8_t> originalKind;
        Bytes sound, header;
    } cases[] = {
        {"a new WAVE", {}, std::nullopt, wave, waveHeader},
        {"a new MP3 with a tag", {}, std::nullopt, tagged, mpegHeader},
        {"a new MP3 without one", {}, std::nullopt, frame, mpegHeader},
        {"a new sound of neither kind", {}, std::nullopt, other, waveHeader},
        {"an MP3 for an MP3 original headed 1 2", mpegHeader, 0xFF, frame, mpegHeader},
        {"a WAVE for a WAVE original of other words", ownWords, 'R', wave, ownWords},
        {"a WAVE for an MP3 original", mpegHeader, 0xFF, wave, waveHeader},
        {"an MP3 for a WAVE original", ownWords, 'R', frame, mpegHeader},
        {"an original whose header is no container's", notAHeader, 'R', wave, waveHeader},
    };
    for (const auto& c : cases) {
        // The original's header is carried over when it starts with the container's letters and
        // both sounds are of one kind, which is how the 7 in ownWords survives. Otherwise the new
        // sound decides: MP3 gets the MPEG header, and the rest, even a sound of neither kind, the
        // WAVE one.
        const smf::Header header = smf::replacementHeader(c.original, c.originalKind, c.sound);
        EXPECT_EQ(Bytes(header.begin(), header.end()), c.header) << c.what;
        const Bytes wrapped = smf::wrap(c.sound);
        // wrap is not told of an original, so its header can be expected to agree only in the rows
        // for a new sound.
        if (c.original.empty()) {
            EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + 12), c.header) << c.what;
        }
    }
}

}  // namespace
}  // namespace tamblet
