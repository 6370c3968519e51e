// Facts about packing only the sounds that differ from the game's originals,
// and the formats the game is unlikely to play.
#include <gtest/gtest.h>

#include "formats/smf.h"
#include "jobs/batch/batch_packing_job.h"
#include "jobs/batch/originals.h"
#include "jobs/archives/archive_file_system.h"
#include "support/wave_fixture.h"
#include "support/memory_file_system.h"
#include "support/batch_run.h"
#include "support/recording_view.h"
#include "support/sga_writer.h"

namespace tamblet {
namespace {

using testing::MemoryFileSystem;
using testing::RecordingView;
using testing::ScriptedPump;
using Bytes = std::vector<std::uint8_t>;

using Format = testing::WaveShape;

// A WAVE file of the format with n bytes of samples, each fill.
Bytes waveOf(Format f, std::size_t n = 64, std::uint8_t fill = 0) { return testing::waveFile(f, Bytes(n, fill)); }

const Format kGame{};  // PCM 16 bit, 22050 Hz, mono

// Edited sounds lie in C:\edited, output goes to D:\mod. The originals are handed to run() with a
// file system of their own, so they may come from this one or from an archive.
struct Packing : testing::BatchRun {
    Packing() {
        source = "C:\\edited\\";
        target = "D:\\mod\\";
        fs.addFolder("C:\\edited");
        fs.addFolder("C:\\game");
        fs.addFolder("D:\\mod");
    }
    BatchOutcome run(FileSystem& originalsFs, const std::string& originalsFolder, bool strict = false) {
        // Must live until the job returns, since the context gets its address and not a copy.
        const Originals originals(originalsFs, originalsFolder);
        BatchContext context = this->context();
        context.originals = &originals;
        context.strict = strict;
        return runBatchPackingJob(context);
    }
};

TEST(ChangedSounds, OnlySoundsThatDifferFromTheirOriginalsArePacked) {
    // The braces in waveOf() give format tag, channels, rate, bits and the extensible flag: {3, 2,
    // 48000, 32} is stereo float at 48 kHz. Whether a sound is packed follows from its bytes, as
    // with the fill of 2 against 1. Whether it is warned about follows from its format, so a
    // changed float sound with a float original brings no warning. Paths match without regard to
    // case. A sound with no original is judged by what the game is likely to play.
    const struct {
        const char* what;
        std::string edited;    // below C:\edited
        Bytes sound;
        std::string original;  // below C:\game ("" for none)
        Bytes originalPayload;
        bool packed;
        bool isNew;
        std::string warning;   // "" for none
    } cases[] = {
        {"unchanged", "speech\\a.wav", waveOf(kGame, 64, 1), "speech\\a.smf", waveOf(kGame, 64, 1), false, false, ""},
        {"changed, same format", "speech\\b.wav", waveOf(kGame, 64, 2), "speech\\b.smf", waveOf(kGame, 64, 1), true, false, ""},
        {"new", "speech\\c.wav", waveOf(kGame), "", {}, true, true, ""},
        {"a path of another case", "Speech\\D.WAV", waveOf(kGame, 64, 4), "SPEECH\\d.smf", waveOf(kGame, 64, 4), false, false, ""},
        {"float and stereo at 48 kHz", "e.wav", waveOf({3, 2, 48000, 32}), "e.smf", waveOf(kGame), true, false,
         "IEEE float 32 bit, 48000 Hz, stereo; the original: PCM 16 bit, 22050 Hz, mono"},
        {"another rate", "f.wav", waveOf({1, 1, 44100, 16}), "f.smf", waveOf(kGame), true, false,
         "PCM 16 bit, 44100 Hz, mono; the original: PCM 16 bit, 22050 Hz, mono"},
        {"8 bit", "g.wav", waveOf({1, 1, 22050, 8}), "g.smf", waveOf(kGame), true, false,
         "PCM 8 bit, 22050 Hz, mono; the original: PCM 16 bit, 22050 Hz, mono"},
        {"extensible", "h.wav", waveOf({1, 1, 22050, 16, true}), "h.smf", waveOf(kGame), true, false,
         "extensible PCM 16 bit, 22050 Hz, mono; the original: PCM 16 bit, 22050 Hz, mono"},
        {"an MP3 for a WAVE", "i.mp3", Bytes{0xFF, 0xFB, 0x90, 0xC4, 0, 0, 0, 0}, "i.smf", waveOf(kGame), true, false,
         "MPEG layer III, 44100 Hz, mono; the original: PCM 16 bit, 22050 Hz, mono"},
        {"float like its original", "j.wav", waveOf({3, 1, 22050, 32}, 64, 9), "j.smf", waveOf({3, 1, 22050, 32}), true, false, ""},
        {"a new float sound", "k.wav", waveOf({3, 2, 96000, 32}), "", {}, true, true,
         "IEEE float 32 bit, 96000 Hz, stereo: the game is unlikely to play floating-point samples, 32-bit samples and a rate above 48000 Hz"},
    };
    // Strict mode turns a warning into a skip; the cases without a warning come out alike in both
    // passes.
    for (const bool strict : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (strict ? ", strict" : ""));
            Packing job;
            job.fs.addFile("C:\\edited\\" + c.edited, c.sound);
            // The original is stored as a container while the edited file is the bare sound, so
            // the comparison concerns the sound inside: equal waveOf() bytes count as unchanged.
            if (!c.original.empty()) job.fs.addFile("C:\\game\\" + c.original, smf::wrap(c.originalPayload));
            const BatchOutcome outcome = job.run(job.fs, "C:\\game\\", strict);
            const bool skipped = strict && !c.warning.empty();
            // The extension is cut at the last dot: speech\b.wav gives D:\mod\speech\b.smf.
            const std::string container = "D:\\mod\\" + c.edited.substr(0, c.edited.rfind('.')) + ".smf";
            EXPECT_EQ(job.fs.fileExists(container), c.packed && !skipped);
            EXPECT_EQ(outcome.converted, c.packed && !skipped ? 1u : 0u);
            // Holds in strict mode too, as the unchanged cases carry no warning.
            EXPECT_EQ(outcome.sameAsOriginal, c.packed ? 0u : 1u);
            // New sounds are a part of the converted ones, so a new sound that strict mode skips
            // is counted in neither.
            EXPECT_EQ(outcome.newFiles, c.isNew && !skipped ? 1u : 0u);
            EXPECT_EQ(outcome.skipped, skipped ? 1u : 0u);
            if (skipped) {
                // Stops the test before the next line reads an entry that may not be there.
                ASSERT_EQ(job.view.skipped.size(), 1u);
                EXPECT_EQ(job.view.skipped[0].second, c.warning);
            } else {
                // A warning is prefixed with the full source path, whereas a skip reason is the
                // bare text, its path being the other half of the pair.
                EXPECT_EQ(job.view.warnings, c.warning.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"C:\\edited\\" + c.edited + ": " + c.warning});
            }
            // A sound passed over is not in the log; the gauge still moves.
            const std::vector<std::string> log = job.view.logLines();
            EXPECT_EQ(std::count(log.begin(), log.end(), c.edited.substr(0, c.edited.rfind('.')) + ".smf"), c.packed && !skipped ? 1 : 0);
        }
    }
}

TEST(ChangedSounds, OriginalsMayLieInArchives) {
    Packing job;
    job.fs.addFile("C:\\edited\\sound\\speech\\same.wav", waveOf(kGame, 10, 1));
    job.fs.addFile("C:\\edited\\sound\\speech\\edited.wav", waveOf(kGame, 10, 2));
    job.fs.addFile("C:\\edited\\sound\\speech\\added.wav", waveOf(kGame, 10, 3));
    // The member same.smf has the fill of same.wav (1), edited.smf differs from its sound (1
    // against 2), and added.wav has no member. That gives one unchanged and two packed, one of
    // them new.
    job.fs.addFile("C:\\game\\Sound.sga", testing::makeArchive({
                                              {"sound\\speech\\same.smf", smf::wrap(waveOf(kGame, 10, 1)), true},
                                              {"sound\\speech\\edited.smf", smf::wrap(waveOf(kGame, 10, 1)), false},
                                          }));
    std::vector<std::unique_ptr<sga::Archive>> archives;
    archives.push_back(std::make_unique<sga::Archive>(job.fs.openForReading("C:\\game\\Sound.sga")));
    ArchiveFileSystem archive(PathStyle::Windows, "C:\\game\\Sound.sga", std::move(archives));
    // The archive's root takes the place of C:\game\, so sound\speech\same.wav is matched with the
    // member sound\speech\same.smf.
    const BatchOutcome outcome = job.run(archive, archive.rootFolder());
    EXPECT_EQ(outcome.sameAsOriginal, 1u);
    EXPECT_EQ(outcome.converted, 2u);
    EXPECT_EQ(outcome.newFiles, 1u);
    EXPECT_TRUE(job.fs.fileExists("D:\\mod\\sound\\speech\\edited.smf"));
    EXPECT_TRUE(job.fs.fileExists("D:\\mod\\sound\\speech\\added.smf"));
    EXPECT_FALSE(job.fs.fileExists("D:\\mod\\sound\\speech\\same.smf"));
}

}  // namespace
}  // namespace tamblet
