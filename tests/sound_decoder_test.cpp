// Facts about decoding sounds to 16-bit PCM: every WAVE encoding gives the
// samples sox gives for it, MPEG the samples mpg123 gives, wherever the sound
// lives; damaged sounds give reasons, never crashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "formats/adpcm.h"
#include "formats/sga.h"
#include "formats/smf.h"
#include "formats/sound_decoder.h"
#include "jobs/sounds/sound_source.h"
#include "jobs/archives/archive_file_system.h"
#include "support/wave_fixture.h"
#include "support/memory_file_system.h"
#include "support/sga_writer.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TempFolder;

// The lambda holds the bytes by reference, so the vector must outlive every decoder that reads
// through it; a temporary here would leave the reader dangling. A read that crosses the end gives
// only the bytes that are left, and one at or past the end gives 0.
sound::ReadAt readerOf(const Bytes& bytes) {
    return [&bytes](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        if (offset >= bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), bytes.size() - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
        return n;
    };
}

// Every sample the decoder gives, read in blocks of an odd size so blocks
// never line up with the format's own.
std::vector<std::int16_t> decodeAll(sound::SoundDecoder& decoder, std::size_t framesPerRead = 333) {
    // read() counts frames while the block holds interleaved samples, so both the block size and
    // the copied length are multiplied by the channel count: 333 stereo frames need 666 samples.
    std::vector<std::int16_t> samples, block(framesPerRead * decoder.format().channels);
    // A short block is not the end of the sound; only a read of 0 frames ends the loop.
    while (const std::size_t frames = decoder.read(block))
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(frames * decoder.format().channels));
    return samples;
}

// Joins each pair of bytes low byte first, whatever the byte order of the host: 0x00 0x80 becomes
// 0x8000, which is -32768. An odd last byte is dropped by the division.
std::vector<std::int16_t> samplesOf(const Bytes& raw) {
    std::vector<std::int16_t> samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    return samples;
}

// The tools are chained with &&, so the shell gives 0 only when all three are found. Tests that
// make their sounds with them skip otherwise.
bool toolsPresent() { return std::system("command -v sox >/dev/null && command -v lame >/dev/null && command -v mpg123 >/dev/null") == 0; }

// ASSERT_EQ can only be used in a function that returns void, and it leaves only this function:
// the test is marked as failed, but the caller goes on. The stderr redirect covers just the last
// command of a chain such as sox && lame.
void run(const TempFolder& folder, const std::string& command) {
    const std::string full = "cd '" + folder.path() + "' && " + command + " 2>/dev/null";
    ASSERT_EQ(std::system(full.c_str()), 0) << command;
}

struct Made {
    std::string make;       // makes "in.*" in the folder
    std::string name;       // the file made
    std::uint32_t rate;
    std::uint16_t channels;
};

// The sound, our samples of it, and the reference tool's samples of it.
struct Decoded {
    Bytes file;
    std::vector<std::int16_t> ours, reference;
    sound::PcmFormat format;
};

// Makes the sound, has the reference tool decode it, then decodes the same bytes with our decoder.
// The file's bytes are kept in the result so that a test can open further decoders on them later.
Decoded decodeBothWays(const Made& made) {
    TempFolder folder;
    Decoded result;
    run(folder, made.make);
    // The reference tool is chosen by the extension of the made file, so an entry in kMadeSounds
    // that makes MPEG must be named .mp3.
    const bool mpeg = made.name.ends_with(".mp3");
    // sox without dither: plain rounding, which is what a player should give too.
    run(folder, mpeg ? "mpg123 -q -s " + made.name + " > reference.raw"
                     : "sox -D " + made.name + " -t raw -e signed-integer -b 16 -L reference.raw");
    result.file = testing::readWholeFile(folder / made.name);
    result.reference = samplesOf(testing::readWholeFile(folder / "reference.raw"));
    // The reader points into result.file, which therefore has to be filled before this line and
    // left alone until decodeAll is done.
    auto decoder = sound::openDecoder(readerOf(result.file), result.file.size());
    result.format = decoder->format();
    result.ours = decodeAll(*decoder);
    return result;
}

// Odd lengths, noise near full scale: every rounding and every short last block shows.
const std::vector<Made> kMadeSounds = {
    {"sox -n -r 11025 -c 1 -b 8 -e unsigned-integer in.wav synth 0.1237 whitenoise", "in.wav", 11025, 1},
    {"sox -n -r 22050 -c 2 -b 16 in.wav synth 0.2011 whitenoise", "in.wav", 22050, 2},
    {"sox -n -r 44100 -c 1 -b 24 in.wav synth 0.0513 whitenoise", "in.wav", 44100, 1},
    {"sox -n -r 48000 -c 2 -b 32 in.wav synth 0.0417 whitenoise", "in.wav", 48000, 2},
    {"sox -n -r 44100 -c 1 -e floating-point -b 32 in.wav synth 0.0613 sine 440 gain 2", "in.wav", 44100, 1},
    {"sox -n -r 32000 -c 2 -e floating-point -b 64 in.wav synth 0.0777 whitenoise", "in.wav", 32000, 2},
    {"sox -n -r 8000 -c 1 -e a-law in.wav synth 0.3001 whitenoise", "in.wav", 8000, 1},
    {"sox -n -r 8000 -c 2 -e u-law in.wav synth 0.2999 whitenoise", "in.wav", 8000, 2},
    {"sox -n -r 22050 -c 1 -e ima-adpcm in.wav synth 0.3013 sine 300:3000", "in.wav", 22050, 1},
    {"sox -n -r 44100 -c 2 -e ima-adpcm in.wav synth 0.2017 whitenoise", "in.wav", 44100, 2},
    {"sox -n -r 22050 -c 1 -e ms-adpcm in.wav synth 0.3013 sine 300:3000", "in.wav", 22050, 1},
    {"sox -n -r 44100 -c 2 -e ms-adpcm in.wav synth 0.2017 whitenoise", "in.wav", 44100, 2},
    {"sox -n -r 44100 -c 2 s.wav synth 1.2345 sine 300 && lame --quiet -b 128 s.wav in.mp3", "in.mp3", 44100, 2},
    {"sox -n -r 22050 -c 1 s.wav synth 0.777 whitenoise && lame --quiet -V 4 s.wav in.mp3", "in.mp3", 22050, 1},
    {"sox -n -r 44100 -c 2 s.wav synth 0.5 sine 300 && lame --quiet -t -b 160 s.wav in.mp3", "in.mp3", 44100, 2},
    {"sox -n -r 32000 -c 2 s.wav synth 0.5 sine 300 && lame --quiet --id3v2-only --tt Rifle s.wav in.mp3", "in.mp3", 32000, 2},
};

TEST(SoundDecoder, GivesTheSamplesOfTheReferenceDecoderForEveryEncoding) {
    if (!toolsPresent()) GTEST_SKIP() << "sox, lame and mpg123 are needed";
    for (const Made& made : kMadeSounds) {
        SCOPED_TRACE(made.make);
        const Decoded decoded = decodeBothWays(made);
        EXPECT_EQ(decoded.format.sampleRate, made.rate);
        EXPECT_EQ(decoded.format.channels, made.channels);
        // An assertion that stops the test, because the next line dereferences the frame count.
        ASSERT_TRUE(decoded.format.frames && decoded.format.framesExact);
        EXPECT_EQ(*decoded.format.frames * made.channels, decoded.ours.size());
        // An ADPCM file's fact chunk counts the frames of the sound; sox decodes
        // its last block whole, the encoder's padding included. We end at the count.
        const bool adpcm = made.make.find("adpcm") != std::string::npos;
        // For ADPCM the min() turns the equality into "ours is not longer than the reference"; for
        // the other encodings the lengths must match exactly. The lines below depend on it: the
        // unsigned subtraction cannot wrap, and mismatch(), which is given no end for the
        // reference, cannot run past it.
        ASSERT_EQ(decoded.ours.size(), adpcm ? std::min(decoded.ours.size(), decoded.reference.size()) : decoded.reference.size());
        if (adpcm) {
            EXPECT_LT(decoded.reference.size() - decoded.ours.size(), 2048u * made.channels);  // less than a block
        }
        const auto firstDifference = std::mismatch(decoded.ours.begin(), decoded.ours.end(), decoded.reference.begin());
        // The message is only evaluated on failure, so the iterators are not dereferenced when
        // they stand at the end.
        EXPECT_TRUE(firstDifference.first == decoded.ours.end())
            << "sample " << (firstDifference.first - decoded.ours.begin()) << ": " << *firstDifference.first << " against "
            << *firstDifference.second;
    }
}

TEST(SoundDecoder, ContinuesFromAnyFrameItIsSentTo) {
    if (!toolsPresent()) GTEST_SKIP() << "sox, lame and mpg123 are needed";
    // These are positions in kMadeSounds, so an entry inserted before them shifts what is tested
    // here and in the tests below that pick sounds the same way.
    for (const std::size_t which : {1u, 9u, 11u, 12u}) {  // PCM, both ADPCMs, MPEG
        const Made& made = kMadeSounds[which];
        SCOPED_TRACE(made.make);
        const Decoded decoded = decodeBothWays(made);
        auto decoder = sound::openDecoder(readerOf(decoded.file), decoded.file.size());
        // Covers the start, a frame inside the sound, the last three frames and a place past the
        // end. One decoder serves them all and has been read to its end before each later seek, so
        // going to 1017 is a jump backwards.
        for (const std::uint64_t frame : {std::uint64_t{0}, std::uint64_t{1017}, *decoded.format.frames - 3, *decoded.format.frames + 10}) {
            decoder->seek(frame);
            const std::vector<std::int16_t> rest = decodeAll(*decoder, 100);
            // Frames become samples here: frame 1017 of a stereo sound starts at sample 2034. Past
            // the end the position is held at the size, so the decoder is expected to give
            // nothing.
            const std::size_t from = std::min<std::size_t>(frame * made.channels, decoded.ours.size());
            // With both ends given, equal() also compares the lengths, so a decoder that stops
            // early or runs on fails too.
            EXPECT_TRUE(std::equal(rest.begin(), rest.end(), decoded.ours.begin() + static_cast<std::ptrdiff_t>(from), decoded.ours.end()))
                << "from frame " << frame;
        }
    }
}

TEST(SoundDecoder, ReadsAContainerAndAnArchiveMemberInPlace) {
    if (!toolsPresent()) GTEST_SKIP() << "sox, lame and mpg123 are needed";
    for (const std::size_t which : {9u, 12u}) {
        const Decoded decoded = decodeBothWays(kMadeSounds[which]);
        // The expected samples come from the bare file, so the container, alone or inside an
        // archive, must not change a single sample.
        const Bytes container = smf::wrap(decoded.file);
        testing::MemoryFileSystem disk;
        disk.addFile("C:\\sounds\\rifle.SMF", container);
        EXPECT_EQ(decodeAll(*openSound(disk, "C:\\sounds\\rifle.SMF")), decoded.ours);

        // The same container is now nested one level deeper, and its path is the archive's path
        // followed by the member's.
        disk.addFile("C:\\a.sga", testing::makeArchive({{"sound\\rifle.smf", container, true}}));
        const auto archive = openArchives(disk, {"C:\\a.sga"});
        EXPECT_EQ(decodeAll(*openSound(*archive, "C:\\a.sga\\sound\\rifle.smf")), decoded.ours);
    }
}

#ifdef _WIN32
// The Windows build decodes MP3 through the system's codec; scripts/test makes
// MP3 files and libmpg123's decode of each on Linux for this comparison.
TEST(SoundDecoder, TheSystemsMp3DecoderAgreesWithLibmpg123) {
    const char* folder = std::getenv("TAMBLET_MP3_REFERENCE");
    if (folder == nullptr) GTEST_SKIP() << "TAMBLET_MP3_REFERENCE names no folder of MP3 files and their reference decodes";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder))) {
        if (entry.path().extension() != ".mp3") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes mp3 = testing::readWholeFile(entry.path().string());
        std::filesystem::path referencePath = entry.path();
        // The reference stands beside its sound: a.mp3 is compared with a-reference.wav.
        referencePath.replace_filename(entry.path().stem().string() + "-reference.wav");
        const Bytes reference = testing::readWholeFile(referencePath.string());
        // The first 44 bytes are skipped below as the WAVE header, so the file must be longer than
        // that for the iterator to be valid and samples to remain.
        ASSERT_GT(reference.size(), 44u);
        auto decoder = sound::openDecoder(readerOf(mp3), mp3.size());
        const std::vector<std::int16_t> ours = decodeAll(*decoder);
        const std::vector<std::int16_t> theirs = samplesOf(Bytes(reference.begin() + 44, reference.end()));
        // The loop below indexes both vectors with one counter, so unequal lengths must stop the
        // test first.
        ASSERT_EQ(ours.size(), theirs.size());
        EXPECT_EQ(*decoder->format().frames * decoder->format().channels, ours.size());
        int largest = 0;
        // The samples are promoted to int before the subtraction, so even -32768 against 32767
        // gives 65535 without overflow.
        for (std::size_t i = 0; i < ours.size(); ++i) largest = std::max(largest, std::abs(ours[i] - theirs[i]));
        // Both are mpg123's algorithm; their synthesis filters round differently (2 LSB at most).
        EXPECT_LE(largest, 2);
        ++compared;
    }
    // Keeps a folder that is empty or lacks a file from passing unnoticed; the number must follow
    // the count of MP3 files supplied.
    EXPECT_EQ(compared, 3);
}
#endif

// A WAVE file of one fmt chunk (fields as given) and a data chunk.
Bytes waveWith(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::size_t dataBytes) {
    return testing::waveFile({tag, channels, rate, bits, false}, Bytes(dataBytes, 0x11));
}

TEST(SoundDecoder, MsAdpcmWithTheExtremeCoefficientsOfItsOwnTableIsClippedNotOverflowed) {
    // One mono block: predictor 0, delta 16, both samples -32768, then nibbles of 0.
    const std::vector<std::uint8_t> block = {0, 16, 0, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00};
    // A table of a single pair, which predictor 0 in the block selects.
    const std::array<std::array<std::int16_t, 2>, 1> extreme = {{{-32768, -32768}}};
    std::vector<std::int16_t> out(8);
    // The 7 header bytes carry two samples and the 2 bytes after them four nibbles, so 6 frames
    // come out although there is room for 8.
    ASSERT_EQ(sound::adpcm::decodeMsBlock(block, 1, extreme, 8, out), 6u);
    // (-32768 * -32768 * 2) >> 8 is far beyond 16 bits: the sample is held at the top.
    EXPECT_EQ(out[2], 32767);
    // The clipped 32767, not the raw sum, must be the history for this sample: the products then
    // differ by 32768, and 32768 >> 8 is 128. The sum before it was 2147483648, one more than a
    // signed 32-bit integer holds.
    EXPECT_EQ(out[3], 128) << "(32767 * -32768 + -32768 * -32768) >> 8";
}

TEST(SoundDecoder, SaysWhyASoundCannotBeDecoded) {
    Bytes noData = waveWith(1, 1, 8000, 16, 0);
    // Keeps the 12-byte RIFF header and the 24-byte fmt chunk, and cuts off the header of the
    // empty data chunk.
    noData.resize(36);
    const struct { Bytes bytes; std::string reason; } cases[] = {
        {waveWith(0x55, 2, 44100, 0, 100), "MPEG layer III is not supported"},
        {waveWith(1, 1, 8000, 40, 100), "PCM with 40 bits per sample is not supported"},
        {waveWith(3, 1, 8000, 16, 100), "IEEE float with 16 bits per sample is not supported"},
        {waveWith(1, 0, 8000, 16, 100), "0 channels are not supported"},
        {waveWith(1, 1, 0, 16, 100), "its sample rate is 0"},
        {waveWith(0x11, 1, 8000, 4, 100), "its ADPCM blocks of 0 bytes are too short"},
        {noData, "it has no data chunk"},
        {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "it has no fmt chunk"},
        {Bytes(), "it is empty"},
#ifdef _WIN32
        {Bytes(3000, 0x00), "no MPEG layer III frame was found in it"},
#else
        {Bytes(3000, 0x00), "no MPEG audio frame was found in it"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            sound::openDecoder(readerOf(c.bytes), c.bytes.size());
            ADD_FAILURE() << "decoded";
        } catch (const sound::DecodeError& e) {
            // The reason is a std::string, so the whole text is compared, not pointers; rewording
            // a message in the decoder means changing it here.
            EXPECT_EQ(e.what(), c.reason);
        }
    }
    testing::MemoryFileSystem disk;
    disk.addFile("C:\\short.smf", Bytes{'f', 's', 's'});
    // Three bytes are too few for a container; only the type of the error is checked, not its
    // words.
    EXPECT_THROW(openSound(disk, "C:\\short.smf"), sound::DecodeError);
}

TEST(SoundDecoder, DamagedSoundsGiveReasonsNotCrashes) {
    if (!toolsPresent()) GTEST_SKIP() << "sox, lame and mpg123 are needed";
    std::vector<Bytes> originals;
    for (const std::size_t which : {1u, 9u, 11u, 12u}) originals.push_back(decodeBothWays(kMadeSounds[which]).file);
    // A fixed seed repeats the same random numbers on each run, so a round named in a failure can
    // be run again.
    std::mt19937 random(2026);
    for (int round = 0; round < 600; ++round) {
        Bytes bytes = originals[static_cast<std::size_t>(round) % originals.size()];
        for (int change = 0; change < 1 + round % 8; ++change) {
            // Odd rounds damage only the first 64 bytes, where a WAVE file keeps its header
            // fields; even rounds may hit any byte.
            const std::size_t at = random() % std::min<std::size_t>(bytes.size(), round % 2 ? 64 : bytes.size());
            bytes[at] = static_cast<std::uint8_t>(random());
        }
        // Every fifth round also cuts the file short, possibly to nothing, which openDecoder must
        // answer with a DecodeError.
        if (round % 5 == 0) bytes.resize(random() % bytes.size());
        try {
            auto decoder = sound::openDecoder(readerOf(bytes), bytes.size());
            // The channel count comes from the damaged file, so the block is sized from what the
            // decoder reports and not from the original.
            std::vector<std::int16_t> block(4096 * decoder->format().channels);
            std::uint64_t frames = 0;
            // No endless sound: the lowest MPEG bit rate holds about 22 frames per byte.
            while (const std::size_t got = decoder->read(block)) {
                frames += got;
                // The bound uses the length after the cut, and the assertion leaves the test, so a
                // decoder that never ends fails instead of hanging.
                ASSERT_LE(frames, bytes.size() * 32) << "round " << round;
            }
        } catch (const sound::DecodeError&) {
        }
    }
}

}  // namespace
}  // namespace tamblet
