// Facts about reading what a sound is from its first bytes: WAVE and MPEG
// heads built here, a container's header, and real files made by encoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>

#include "formats/container_facts.h"
#include "formats/smf.h"
#include "formats/sound_facts.h"
#include "support/temp_folder.h"

namespace tamblet::sound {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Numbers are stored little-endian, as RIFF lays them out. The casts keep the low eight bits of
// each shift, so put16 of 0x0161 appends 61 01.
void put16(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(Bytes& b, std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}); }
void putText(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }

// The stated size leaves the pad byte out: a body of 7 bytes states 7 but takes 16 bytes with its
// id, size and pad. A reader that steps over just the stated 7 looks for the next id one byte too
// early.
Bytes chunk(const char* id, const Bytes& body) {
    Bytes b;
    putText(b, id);
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) b.push_back(0);  // the pad byte
    return b;
}

Bytes fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, unsigned subTag = 0) {
    Bytes b;
    // Bytes per sample are rounded up before the channels multiply them: 24 bits and 6 channels
    // give 18, 4 bits and one channel give 1. For ADPCM the byte rate that follows from this says
    // nothing true about the length.
    const unsigned align = channels * ((bits + 7) / 8);
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * align);
    put16(b, align);
    put16(b, bits);
    // The extensible form adds 24 bytes, 40 in all: the extension's size (22), the valid bits, an
    // empty channel mask and a 16-byte GUID. Only the GUID's first two bytes are filled, and they
    // carry the real format tag.
    if (tag == 0xFFFE) {
        put16(b, 22);
        put16(b, bits);
        put32(b, 0);
        put16(b, subTag);
        b.insert(b.end(), 14, 0);
    }
    return b;
}

// A RIFF WAVE file of the given chunks; dataSize states the data chunk's size, fill its bytes present.
Bytes wave(const std::vector<Bytes>& chunks) {
    Bytes body;
    putText(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes file;
    putText(file, "RIFF");
    // The RIFF size counts the form name and the chunks but not the eight bytes of id and size
    // before them.
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Unlike chunk(), this lets the stated size differ from the bytes that follow, which is how
// truncated and streamed files are built. It adds no pad byte, so an odd count belongs last in a
// file.
Bytes dataChunk(std::uint32_t stated, std::size_t present) {
    Bytes b;
    putText(b, "data");
    put32(b, stated);
    b.insert(b.end(), present, 0);
    return b;
}

// An MPEG frame header of MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo, then zeros.
Bytes mpegFrame(std::size_t size = 417, std::uint8_t versionLayer = 0xFB, std::uint8_t rates = 0x90, std::uint8_t mode = 0x40) {
    // Only the first four bytes are a header; a larger size adds zeros, not further frames. The
    // default 417 is the frame length at these rates: 144 * 128000 / 44100, rounded down. A size
    // below 4 would cut the header itself.
    Bytes b = {0xFF, versionLayer, rates, mode};
    b.resize(size, 0);
    return b;
}

Bytes id3(std::size_t bodySize, bool footer = false) {
    Bytes b = {'I', 'D', '3', 4, 0, std::uint8_t(footer ? 0x10 : 0)};
    // ID3v2 sizes hold seven bits per byte, highest first, so that no size byte has its top bit
    // set. 10000 is 78 * 128 + 16 and is written 0, 0, 78, 16.
    for (int shift = 21; shift >= 0; shift -= 7) b.push_back(std::uint8_t((bodySize >> shift) & 0x7F));
    // The size written above counts neither the 10-byte header nor the 10-byte footer, so id3(100,
    // true) is 120 bytes long.
    b.resize(b.size() + bodySize + (footer ? 10 : 0), 0);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The whole file is handed over as its own head. The second argument is the full file size, which
// matters where the head is shorter, as in EncodedFiles::make.
SoundFacts examine(const Bytes& bytes) { return examineSound(bytes, bytes.size()); }

TEST(SoundFacts, WaveHeads) {
    struct Case {
        const char* what;
        Bytes file;
        std::string facts;  // describeFacts
        std::vector<std::string> problems;
    };
    const Bytes oddList = chunk("LIST", Bytes(7, 'x'));  // 7 bytes and a pad byte
    // Lengths come from data bytes over byte rate: 96000 / (48000 * 4) is 0.500 s. The ADPCM case
    // must use its fact chunk, 0x5622 = 22050 samples or 1.000 s, since 11100 / 22050 would give
    // 0.503 s. Truncated data counts the 2000 bytes present, 0.250 s, not the 8000 stated. The two
    // huge stated sizes mean a length never filled in, so they are no problem and give no length.
    const Case cases[] = {
        {"PCM", wave({chunk("fmt ", fmt(1, 2, 44100, 16)), dataChunk(44100 * 4, 44100 * 4)}),
         "PCM 16 bit, 44100 Hz, stereo, 1.000 s", {}},
        {"float, chunks before fmt of odd size", wave({oddList, chunk("fmt ", fmt(3, 1, 48000, 32)), dataChunk(96000, 96000)}),
         "IEEE float 32 bit, 48000 Hz, mono, 0.500 s", {}},
        {"extensible PCM", wave({chunk("fmt ", fmt(0xFFFE, 6, 48000, 24, 1)), dataChunk(48000 * 18, 48000 * 18)}),
         "extensible PCM 24 bit, 48000 Hz, 6 channels, 1.000 s", {}},
        {"ADPCM told by its fact chunk",
         wave({chunk("fmt ", fmt(0x11, 1, 22050, 4)), chunk("fact", {0x22, 0x56, 0, 0}), dataChunk(11100, 11100)}),
         "IMA ADPCM 4 bit, 22050 Hz, mono, 1.000 s", {}},
        {"another format by number", wave({chunk("fmt ", fmt(0x0161, 2, 44100, 16)), dataChunk(176400, 176400)}),
         "format 0x0161 16 bit, 44100 Hz, stereo, 1.000 s", {}},
        {"truncated data", wave({chunk("fmt ", fmt(1, 1, 8000, 8)), dataChunk(8000, 2000)}),
         "PCM 8 bit, 8000 Hz, mono, 0.250 s", {"truncated: its data chunk reaches 6000 bytes past the end of the file"}},
        {"written to a pipe", wave({chunk("fmt ", fmt(1, 1, 8000, 8)), dataChunk(0xFFFFFFFF, 2000)}),
         "PCM 8 bit, 8000 Hz, mono, length unknown (streamed)", {}},
        {"written to a pipe, another writer", wave({chunk("fmt ", fmt(1, 1, 8000, 8)), dataChunk(0x7FFFF000, 2000)}),
         "PCM 8 bit, 8000 Hz, mono, length unknown (streamed)", {}},
        {"no data chunk", wave({chunk("fmt ", fmt(1, 1, 8000, 8))}), "PCM 8 bit, 8000 Hz, mono",
         {"it has no data chunk"}},
        {"no fmt chunk", wave({dataChunk(10, 10)}), "", {"it has no fmt chunk"}},
        {"zero rate", wave({chunk("fmt ", fmt(1, 1, 0, 8)), dataChunk(10, 10)}), "PCM 8 bit, 0 Hz, mono",
         {"its fmt chunk states 1 channels at 0 Hz"}},
    };
    for (const Case& c : cases) {
        const SoundFacts facts = examine(c.file);
        // A broken WAVE is still recognised as one: the kind holds even without a fmt chunk, where
        // the description is empty.
        EXPECT_EQ(facts.kind, Kind::Wave) << c.what;
        EXPECT_EQ(describeFacts(facts), c.facts) << c.what;
        EXPECT_EQ(facts.problems, c.problems) << c.what;
    }
}

TEST(SoundFacts, MpegHeads) {
    // A Xing header of MPEG 1 stereo stands 36 bytes into the frame; VBRI always 36.
    Bytes xing = mpegFrame();
    // The count of 12 is given because the literal contains zero bytes. After the name come flags
    // of 1, saying a frame count follows, and the big-endian count: 100 * 1152 samples / 44100 Hz
    // is 2.612 s.
    std::memcpy(&xing[36], "Xing\0\0\0\x01\0\0\0\x64", 12);  // 100 frames
    Bytes vbri = mpegFrame(417, 0xF3, 0x80, 0xC0);           // MPEG 2, 64 kbit/s, 22050 Hz, mono
    std::memcpy(&vbri[36], "VBRI", 4);
    // The frame count is big-endian in bytes 14 to 17 of the VBRI header, so this sets its lowest
    // byte. An MPEG 2 layer III frame holds 576 samples: 50 * 576 / 22050 is 1.306 s.
    vbri[36 + 17] = 50;  // 50 frames
    struct Case {
        const char* what;
        Bytes file;
        std::string facts;
        std::uint64_t audioStart;
    };
    // Estimates divide the bytes after the tag by the bit rate: 16000 * 8 / 128000 is 1.000 s.
    // Counting the 10010-byte tag as sound would give 1.626 s. The start at 127 is 10 + 100 + 10
    // for header, body and footer, plus 7 zeros of padding. The same rate byte 0x90 means 128
    // kbit/s in layer III but 160 in layer II, hence 0.800 s.
    const Case cases[] = {
        {"plain frames: an estimate", mpegFrame(16000), "MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo, 1.000 s (estimated)", 0},
        {"small ID3v2 tag", id3(20) + mpegFrame(16000), "MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo, 1.000 s (estimated)", 30},
        {"ID3v2 tag larger than a read", id3(10000) + mpegFrame(16000), "MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo, 1.000 s (estimated)", 10010},
        {"ID3v2 tag with footer and padding", id3(100, true) + Bytes(7, 0) + mpegFrame(), "MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo, 0.026 s (estimated)", 127},
        {"Xing", xing, "MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo, Xing header, 2.612 s", 0},
        {"VBRI", vbri, "MPEG 2 layer III, 64 kbit/s, 22050 Hz, mono, VBRI header, 1.306 s", 0},
        {"layer II", mpegFrame(16000, 0xFD, 0x90), "MPEG 1 layer II, 160 kbit/s, 44100 Hz, joint stereo, 0.800 s (estimated)", 0},
    };
    for (const Case& c : cases) {
        const SoundFacts facts = examine(c.file);
        EXPECT_EQ(facts.kind, Kind::Mpeg) << c.what;
        EXPECT_EQ(describeFacts(facts), c.facts) << c.what;
        EXPECT_EQ(facts.mpeg.audioStart, c.audioStart) << c.what;
        EXPECT_TRUE(facts.problems.empty()) << c.what;
    }
}

TEST(SoundFacts, TagsEndingAnywhereNearTheFirstWindowsEnd) {
    // Read as a file is read, in windows: a tag that ends in the last bytes of
    // the first one must not cut the first frame, nor its length header, short.
    Bytes xing = mpegFrame();
    std::memcpy(&xing[36], "Xing\0\0\0\x01\0\0\0\x64", 12);  // 100 frames
    // The range straddles offset 4096. The Xing fields used here end 48 bytes into the frame, so a
    // frame starting at 4060 has them on both sides of that offset.
    for (std::size_t tagEnd = 3890; tagEnd <= 4110; ++tagEnd) {
        for (std::size_t padding : {std::size_t{0}, std::size_t{7}}) {
            // The 16000 bytes after the Xing frame tell the two ways of finding a length apart:
            // should the header be missed, the text would read 1.026 s (estimated) instead of
            // 2.612 s.
            const Bytes file = id3(tagEnd - 10) + Bytes(padding, 0) + xing + mpegFrame(16000);
            const ReadAt read = [&file](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
                // This test must come before the subtraction, which is unsigned and would wrap for
                // an offset past the end. A read that reaches the end returns the shorter count.
                if (offset >= file.size()) return 0;
                const std::size_t n = std::min<std::size_t>(into.size(), file.size() - offset);
                std::memcpy(into.data(), file.data() + offset, n);
                return n;
            };
            const SoundFacts facts = examineSound(read, file.size());
            const std::string what = "tag ending at " + std::to_string(tagEnd) + ", padding " + std::to_string(padding);
            EXPECT_EQ(describeFacts(facts), "MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo, Xing header, 2.612 s") << what;
            EXPECT_EQ(facts.mpeg.audioStart, tagEnd + padding) << what;
            EXPECT_TRUE(facts.problems.empty()) << what;
        }
    }
}

TEST(SoundFacts, NeitherWaveNorMpeg) {
    // Four bytes of FF have the frame sync bits set, so the sync alone must not pass for MPEG.
    // "hi" counts as text, but with bytes 0 and 1 after it the start is shown in hex.
    const std::pair<Bytes, std::string> cases[] = {
        {{'O', 'g', 'g', 'S', 0, 2}, "not a WAVE or MPEG audio file: an Ogg stream"},
        {{'f', 'L', 'a', 'C', 0, 0, 0, 34}, "not a WAVE or MPEG audio file: a FLAC file"},
        {{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAVE or MPEG audio file: a RIFF file of form \"AVI \", not WAVE"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "not a WAVE or MPEG audio file: it starts with FF FF FF FF"},  // reserved bit rate
        {{'h', 'i'}, "not a WAVE or MPEG audio file: text"},
        {{'h', 'i', 0, 1}, "not a WAVE or MPEG audio file: it starts with 68 69 00 01"},
        {{}, "the sound is empty"},
        {id3(50), "no MPEG audio frame follows its ID3v2 tag"},
    };
    for (const auto& [bytes, problem] : cases) {
        const SoundFacts facts = examine(bytes);
        EXPECT_FALSE(facts.healthy()) << problem;
        // The whole list is compared, so a second problem beside the expected one fails too.
        EXPECT_EQ(facts.problems, std::vector<std::string>{problem});
    }
}

TEST(ContainerFacts, HeaderIsTheGamesOrSaidWhatItHolds) {
    const Bytes sound = wave({chunk("fmt ", fmt(1, 1, 8000, 8)), dataChunk(8000, 8000)});
    const auto examineBytes = [](const Bytes& bytes) {
        // Offsets count from the container's first byte, header included, and the size passed is
        // the container's as well.
        return smf::examineContainer(
            [&bytes](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
                if (offset >= bytes.size()) return 0;
                const std::size_t n = std::min<std::size_t>(into.size(), bytes.size() - offset);
                std::memcpy(into.data(), bytes.data() + offset, n);
                return n;
            },
            bytes.size());
    };
    const smf::ContainerFacts good = examineBytes(smf::wrap(sound));
    EXPECT_TRUE(good.gameHeader && good.healthy());
    EXPECT_EQ(good.payload.kind, Kind::Wave);

    Bytes other = smf::wrap(sound);
    // One changed byte is enough to make the header foreign; it shows as the 02 in the message,
    // which prints all twelve bytes.
    other[4] = 2;
    EXPECT_EQ(examineBytes(other).problems,
              std::vector<std::string>{"its header is not the game's: 66 73 73 6D 02 00 00 00 01 00 00 00"});
    EXPECT_EQ(examineBytes({1, 2, 3}).problems, std::vector<std::string>{"the file is shorter than the 12-byte container header"});
    // The header is good here and the payload is empty: the payload's problem appears among the
    // container's own.
    EXPECT_EQ(examineBytes(smf::wrap({})).problems, std::vector<std::string>{"the sound is empty"});
}

// Real files from real encoders: the facts agree with what the encoder was told.
class EncodedFiles : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the encoders are run on Linux, through its shell";
#else
        // The status is nonzero when either program is missing. A skip in SetUp keeps the test
        // body from running.
        if (std::system("command -v sox >/dev/null && command -v lame >/dev/null") != 0) GTEST_SKIP() << "sox and lame are needed";
#endif
    }
    SoundFacts make(const std::string& command, const std::string& name) {
        const std::string full = "cd '" + tmp.path() + "' && " + command + " >/dev/null 2>&1";
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns one.
        EXPECT_EQ(std::system(full.c_str()), 0) << command;
        const Bytes bytes = testing::readWholeFile(tmp / name);
        // Only the first 4096 bytes are examined, with the true file size beside them, so lengths
        // must follow from the head and that size. The min keeps first() within a shorter file.
        return examineSound(std::span(bytes).first(std::min<std::size_t>(bytes.size(), 4096)), bytes.size());
    }
    testing::TempFolder tmp;
};

TEST_F(EncodedFiles, FactsAndLengthsAgreeWithTheEncoder) {
    struct Case {
        std::string command, file;
        std::string expected;  // describeFacts without the length
        double seconds;
    };
    // The commands share one folder, so each writes file names of its own. The last MP3 is made
    // without a length header and is estimated from its size; at 12 s the 1 percent allowed is
    // 0.12 s, more than four frames of 1152 samples.
    const Case cases[] = {
        {"sox -n -r 22050 -c 1 -b 16 a.wav synth 1.5 sine 440", "a.wav", "PCM 16 bit, 22050 Hz, mono", 1.5},
        {"sox -n -r 44100 -c 2 -b 24 b.wav synth 0.75 sine 300", "b.wav", "extensible PCM 24 bit, 44100 Hz, stereo", 0.75},
        {"sox -n -r 48000 -c 2 -e floating-point -b 32 f.wav synth 2 sine 300", "f.wav", "IEEE float 32 bit, 48000 Hz, stereo", 2},
        {"sox -n -r 8000 -c 1 -e u-law u.wav synth 3 sine 300", "u.wav", "mu-law 8 bit, 8000 Hz, mono", 3},
        {"sox -n -r 44100 -c 2 s.wav synth 1.25 sine 300 && lame --quiet -b 128 s.wav c.mp3", "c.mp3",
         "MPEG 1 layer III, 128 kbit/s, 44100 Hz, joint stereo, Info header", 1.25},
        {"sox -n -r 22050 -c 1 m.wav synth 1.5 sine 300 && lame --quiet -V 4 m.wav v.mp3", "v.mp3",
         "MPEG 2 layer III, 64 kbit/s, 22050 Hz, mono, Xing header", 1.5},
        {"sox -n -r 44100 -c 2 l.wav synth 12 sine 300 && lame --quiet -t -b 160 l.wav e.mp3", "e.mp3",
         "MPEG 1 layer III, 160 kbit/s, 44100 Hz, joint stereo", 12},
    };
    for (const Case& c : cases) {
        const SoundFacts facts = make(c.command, c.file);
        EXPECT_TRUE(facts.healthy()) << c.file;
        // Only the start is compared, as the length text follows it; the seconds are checked as a
        // number below.
        EXPECT_EQ(describeFacts(facts).substr(0, c.expected.size()), c.expected) << describeFacts(facts);
        // ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(facts.seconds.has_value()) << c.file;
        EXPECT_NEAR(*facts.seconds, c.seconds, c.seconds * 0.01) << c.file;
    }
}

}  // namespace
}  // namespace tamblet::sound
