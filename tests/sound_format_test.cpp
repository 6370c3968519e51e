// A sound's format as a value: which formats a conversion or the game treat
// alike, and the words each rendering gives, for WAVE and MPEG alike.
#include <gtest/gtest.h>

#include "audio/sound_conversion.h"
#include "formats/sound_format.h"

namespace tamblet::sound {
namespace {

// Setting known matters: a format with only its kind set does not count as the same encoding even
// as itself, as the unknown WAVE case below shows.
SoundFormat wave(std::uint16_t tag, std::uint16_t bits, std::uint32_t rate, std::uint16_t channels, bool extensible = false) {
    SoundFormat format;
    format.kind = Kind::Wave, format.known = true;
    format.formatTag = tag, format.bits = bits, format.sampleRate = rate, format.channels = channels, format.extensible = extensible;
    return format;
}

SoundFormat mpeg(int layer, int bitRate, std::uint32_t rate, std::string mode) {
    SoundFormat format;
    format.kind = Kind::Mpeg, format.known = true;
    // Rates from 32000 Hz up belong to MPEG 1, and the 22050 Hz used here to MPEG 2, so callers
    // need not state the version.
    format.mpegVersion = rate >= 32000 ? "1" : "2";
    // Both bit rates start equal, as in a file of constant rate; a test that needs a variable one
    // changes firstBitRate afterwards.
    format.layer = layer, format.firstBitRate = format.bitRate = bitRate, format.sampleRate = rate;
    // This must read mode before the next statement moves it away.
    format.channels = mode == "mono" ? 1 : 2;
    format.channelMode = std::move(mode);
    return format;
}

TEST(SoundFormat, TellsWhichFormatsAConversionAndTheGameTreatAlike) {
    SoundFormat unknownWave;
    unknownWave.kind = Kind::Wave;
    // The two questions are independent, and the cases hold each answer without the other. An
    // extensible header keeps the encoding but does not play alike; an MP3 at 192 instead of 128
    // kbit/s plays alike but is another encoding. Float of 64 and 32 bits counts as one encoding,
    // while PCM of 16 and 8 bits does not.
    const struct {
        const char* what;
        SoundFormat a, b;
        bool sameEncoding, playsLike;
    } cases[] = {
        {"identical PCM", wave(1, 16, 22050, 1), wave(1, 16, 22050, 1), true, true},
        {"another width", wave(1, 16, 22050, 1), wave(1, 8, 22050, 1), false, false},
        {"another rate", wave(1, 16, 22050, 1), wave(1, 16, 44100, 1), false, false},
        {"another channel count", wave(1, 16, 22050, 1), wave(1, 16, 22050, 2), false, false},
        {"an extensible header", wave(1, 16, 22050, 1, true), wave(1, 16, 22050, 1), true, false},
        {"float of 64 bits as float", wave(3, 64, 48000, 2), wave(3, 32, 48000, 2), true, false},
        {"IMA ADPCM", wave(0x11, 4, 22050, 1), wave(0x11, 4, 22050, 1), true, true},
        {"PCM against IMA ADPCM", wave(1, 16, 22050, 1), wave(0x11, 4, 22050, 1), false, false},
        {"an MP3's bit rate", mpeg(3, 128, 44100, "stereo"), mpeg(3, 192, 44100, "stereo"), false, true},
        {"joint stereo against stereo", mpeg(3, 128, 44100, "joint stereo"), mpeg(3, 128, 44100, "stereo"), false, true},
        {"MP3 mono against stereo", mpeg(3, 64, 22050, "mono"), mpeg(3, 64, 22050, "stereo"), false, false},
        {"MPEG layer II against III", mpeg(2, 128, 44100, "stereo"), mpeg(3, 128, 44100, "stereo"), false, false},
        {"WAVE against MPEG", wave(1, 16, 44100, 2), mpeg(3, 128, 44100, "stereo"), false, false},
        {"two WAVEs of unknown format", unknownWave, unknownWave, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.sameEncoding(c.b), c.sameEncoding) << c.what;
        // Asked the other way round, the answer must be the same.
        EXPECT_EQ(c.b.sameEncoding(c.a), c.sameEncoding) << c.what;
        EXPECT_EQ(c.a.playsLike(c.b), c.playsLike) << c.what;
        // The played() words must be equal exactly when playsLike says so. A change to one without
        // the other fails here, for example if played() began to name the bit rate.
        EXPECT_EQ(c.a.played() == c.b.played(), c.playsLike) << c.what;
    }
}

TEST(SoundFormat, RendersEachFormatInTheWordsOfItsUse) {
    SoundFormat variable = mpeg(3, 160, 44100, "joint stereo");
    // Now the two rates differ, which shows who reads which: describe() gives the first frame's 32
    // kbit/s, brief() gives 160, and played() names no bit rate and turns joint stereo into
    // stereo.
    variable.firstBitRate = 32;  // the length header's frame
    const struct {
        SoundFormat format;
        // Each string is named after the method it is compared with; kind belongs to
        // kindAndEncoding().
        const char *describe, *brief, *played, *kind;
    } cases[] = {
        {wave(1, 16, 22050, 1), "PCM 16 bit, 22050 Hz, mono", "22050 Hz 16 bit mono", "PCM 16 bit, 22050 Hz, mono", "WAVE PCM"},
        {wave(3, 32, 48000, 6, true), "extensible IEEE float 32 bit, 48000 Hz, 6 channels", "48000 Hz float 6 channels",
         "extensible IEEE float 32 bit, 48000 Hz, 6 channels", "WAVE ext. IEEE float"},
        {wave(0x11, 4, 22050, 2), "IMA ADPCM 4 bit, 22050 Hz, stereo", "22050 Hz IMA ADPCM stereo", "IMA ADPCM 4 bit, 22050 Hz, stereo",
         "WAVE IMA ADPCM"},
        {variable, "MPEG 1 layer III, 32 kbit/s, 44100 Hz, joint stereo", "MP3 160 kbit/s 44100 Hz joint stereo",
         "MPEG layer III, 44100 Hz, stereo", "MP3"},
        {mpeg(2, 128, 44100, "mono"), "MPEG 1 layer II, 128 kbit/s, 44100 Hz, mono", "MP3 128 kbit/s 44100 Hz mono",
         "MPEG layer II, 44100 Hz, mono", "MPEG"},
        {SoundFormat{}, "", "unknown format", "no sound", "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.format.describe(), c.describe);
        EXPECT_EQ(c.format.brief(), c.brief);
        EXPECT_EQ(c.format.played(), c.played);
        EXPECT_EQ(c.format.kindAndEncoding(), c.kind);
    }
}

TEST(SoundFormat, AConversionTargetIsTheFormatItsSoundWillHave) {
    using audio::Encoding;
    // An MP3 target leaves its bits at 0 and gives a bit rate and mode instead. One channel
    // outweighs the mode: the 22050 Hz target asks for joint stereo, yet its format is mono.
    const struct {
        audio::TargetFormat target;
        SoundFormat format;
    } cases[] = {
        {{22050, 1, 16, Encoding::Pcm}, wave(1, 16, 22050, 1)},
        {{44100, 2, 32, Encoding::Float}, wave(3, 32, 44100, 2)},
        {{22050, 1, 4, Encoding::ImaAdpcm}, wave(0x11, 4, 22050, 1)},
        {{44100, 2, 0, Encoding::Mp3, 0, 128, audio::Mp3Mode::JointStereo}, mpeg(3, 128, 44100, "joint stereo")},
        {{22050, 1, 0, Encoding::Mp3, 0, 64, audio::Mp3Mode::JointStereo}, mpeg(3, 64, 22050, "mono")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audio::asSoundFormat(c.target), c.format) << c.format.brief();
        // The text is compared with the expected format's brief(), not with the converted
        // target's, so an error in asSoundFormat cannot hide on both sides.
        EXPECT_EQ(audio::describeTarget(c.target), c.format.brief());
    }
}

}  // namespace
}  // namespace tamblet::sound
