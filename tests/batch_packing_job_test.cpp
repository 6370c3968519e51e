// Facts about packing a whole folder of sounds into containers and
// descriptors, on a file system with Windows rules and a recording view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "jobs/batch/batch_packing_job.h"
#include "jobs/batch/extraction_job.h"
#include "platform/native.h"
#include "support/memory_file_system.h"
#include "support/batch_run.h"
#include "support/recording_view.h"

namespace tamblet {
namespace {

using testing::MemoryFileSystem;
using testing::RecordingView;
using testing::ScriptedPump;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// An 8-bit mono WAVE file of n samples.
Bytes wave(std::size_t n, std::uint8_t fill = 0x80) {
    // Forty bytes up to the data tag: PCM, one channel, 8000 Hz (0x1F40), 8000 bytes per second,
    // block size 1 and, at offset 34, 8 bits per sample. The RIFF size at offset 4 stays 0, so
    // these fixtures need a reader that does not insist on that field.
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
               0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a'};
    // The data chunk's size, low byte first: n = 100 gives 64 00 00 00. The samples therefore
    // start at offset 44.
    for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<std::uint8_t>(n >> shift));
    b.resize(b.size() + n, fill);
    return b;
}

Bytes taggedMp3() {
    Bytes b(500, 0);
    // An ID3v2.3 header of ten bytes that states a tag size of 0, so the first MPEG frame header
    // follows at once, at offset 10.
    const Bytes head = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x40};
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

Bytes descriptorNamed(const std::string& name) { return bsc::buildDescriptor(descriptorNameBytes(name)); }

// Sets the source and makes both folders in memory; the target comes from the base, and the tests
// look for output below D:\out. Change source or target before run(), because the context is built
// there.
struct PackJob : testing::BatchRun {
    PackJob() {
        source = "C:\\mod\\";
        fs.addFolder("C:\\mod");
        fs.addFolder("D:\\out");
    }
    BatchOutcome run(unsigned jobs = 1) {
        // The local variable hides the member function of the same name in its own initialiser, so
        // this-> is needed to reach the function.
        BatchContext context = this->context();
        context.jobs = jobs;
        return runBatchPackingJob(context);
    }
};

// Thirteen files: five are packed, five are skipped with a reason, and notes.txt, noext and
// secret\y.wav are passed over without one, since they lack a sound's extension or lie in a folder
// that is not entered.
TEST(BatchPackingJob, PacksEverySoundOfAMixedTree) {
    PackJob job;
    job.fs.addFile("C:\\mod\\speech\\door.wav", wave(100));
    job.fs.addFile("C:\\mod\\music\\theme.MP3", taggedMp3());
    job.fs.addFile("C:\\mod\\music\\notes.txt", "not looked at");
    job.fs.addFile("C:\\mod\\fake.wav", "a text renamed .wav");
    job.fs.addFile("C:\\mod\\empty.mp3", "");
    job.fs.addFile("C:\\mod\\silent.wav", wave(0));
    Bytes noBits = wave(10);
    // Offset 34 is the low byte of the bits-per-sample field in the header wave() builds. The high
    // byte is 0 already, so the field reads 0.
    noBits[34] = 0;
    job.fs.addFile("C:\\mod\\nobits.wav", noBits);
    job.fs.addFile("C:\\mod\\noext", wave(5));
    // Both a.wav and a.mp3 lead to a.smf. They are added here in the opposite order to the
    // listing, so the winner follows from the listing and not from the order of creation.
    job.fs.addFile("C:\\mod\\a.wav", wave(10));
    job.fs.addFile("C:\\mod\\a.mp3", taggedMp3());
    // A leading dot does not hide a folder under these rules: .hidden is entered, while secret,
    // which carries the hidden attribute, is not.
    job.fs.addFile("C:\\mod\\.hidden\\x.wav", wave(3));
    job.fs.addFolder("C:\\mod\\secret", kHidden);
    job.fs.addFile("C:\\mod\\secret\\y.wav", wave(3));
    // The literal is broken before the e because a \x escape takes in as many hex digits as
    // follow, and e is one.
    job.fs.addFile("C:\\mod\\Gr\xC3\xB6\xC3\x9F" "e\\\xC3\xA9t\xC3\xA9.wav", wave(7));
    const BatchOutcome outcome = job.run();

    // A folder's own files come before those of its subfolders, so a.smf precedes .hidden\x.smf.
    // Packed sounds appear by their path below the target, skipped ones by their full source path
    // after the closing line.
    EXPECT_EQ(job.view.logLines(),
              (Lines{"Searching .wav and .mp3 files...", "", "Starting...", "", "a.smf", ".hidden\\x.smf",
                     "Gr\xC3\xB6\xC3\x9F" "e\\\xC3\xA9t\xC3\xA9.smf", "music\\theme.smf", "speech\\door.smf", "", "Finished.",
                     "", "", "Files skipped: ", "", "C:\\mod\\a.wav", "C:\\mod\\empty.mp3", "C:\\mod\\fake.wav", "C:\\mod\\nobits.wav",
                     "C:\\mod\\silent.wav"}));
    EXPECT_EQ(outcome.converted, 5u);
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\speech\\door.smf"), smf::wrap(wave(100)));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\speech\\door.bsc"), descriptorNamed("door"));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\music\\theme.smf"), smf::wrap(taggedMp3()));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\music\\theme.bsc"), descriptorNamed("theme"));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\a.smf"), smf::wrap(taggedMp3())) << "a.mp3 is listed first and stays";
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\Gr\xC3\xB6\xC3\x9F" "e\\\xC3\xA9t\xC3\xA9.bsc"), descriptorNamed("\xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(job.fs.fileExists("D:\\out\\secret\\y.smf")) << "hidden folders are not entered";
    EXPECT_FALSE(job.fs.fileExists("D:\\out\\fake.smf"));
    EXPECT_FALSE(job.fs.fileExists("D:\\out\\noext.smf"));

    // Looking up a path that was not skipped yields an empty reason, so a missing entry shows as a
    // failed comparison.
    std::map<std::string, std::string> reasons(job.view.skipped.begin(), job.view.skipped.end());
    EXPECT_EQ(reasons["C:\\mod\\a.wav"], "an earlier file of this run was already written to D:\\out\\a.smf");
    EXPECT_EQ(reasons["C:\\mod\\fake.wav"], "not a sound: not a WAVE or MPEG audio file: text");
    EXPECT_EQ(reasons["C:\\mod\\empty.mp3"], "not a sound: the sound is empty");
    EXPECT_EQ(reasons["C:\\mod\\silent.wav"], "not a sound: it holds no samples");
    EXPECT_EQ(reasons["C:\\mod\\nobits.wav"], "not a sound: its fmt chunk states 0 bits per sample: it holds no sound");
    EXPECT_EQ(job.view.barPosition, 5);
    EXPECT_EQ(job.view.closeCaption, "Close");
}

TEST(BatchPackingJob, AbortAndFailuresBehaveAsInTheExtraction) {
    {
        PackJob job;
        for (int i = 0; i < 10; ++i) job.fs.addFile("C:\\mod\\s" + std::to_string(i) + ".wav", wave(20));
        // The abort is set from inside a turn of the pump, when three of the ten are done: s0 to
        // s2 stay as whole pairs and s3 is not written.
        job.pump.everyTurn = [&job](int) {
            if (job.view.progressText == "File 3/10") job.abort.set();
        };
        const BatchOutcome outcome = job.run();
        EXPECT_TRUE(outcome.aborted);
        EXPECT_EQ(outcome.converted, 3u);
        EXPECT_TRUE(job.fs.fileExists("D:\\out\\s2.bsc"));
        EXPECT_FALSE(job.fs.fileExists("D:\\out\\s3.smf"));
        EXPECT_EQ(job.view.logLines().back(), "Finished.");
    }
    {
        PackJob job;
        job.fs.addFile("C:\\mod\\a.wav", wave(20));
        job.fs.addFile("C:\\mod\\b.wav", wave(30));
        job.fs.addFile("C:\\mod\\c.wav", wave(40));
        job.fs.failWriteHalfWay("D:\\out\\b.bsc");  // the container is written, its descriptor fails
        job.fs.failWriteHalfWay("D:\\out\\c.smf");
        const BatchOutcome outcome = job.run();
        EXPECT_EQ(outcome.converted, 1u);
        // With skipped files the log ends in their list, here b.wav and then c.wav; without them
        // it ends in "Finished."
        EXPECT_EQ(job.view.logLines().back(), "C:\\mod\\c.wav");
        EXPECT_FALSE(job.fs.fileExists("D:\\out\\b.smf")) << "never half a pair";
        EXPECT_FALSE(job.fs.fileExists("D:\\out\\b.bsc"));
        ASSERT_EQ(job.view.skipped.size(), 2u);
        EXPECT_THAT(job.view.skipped[0].second, ::testing::HasSubstr("its container D:\\out\\b.smf was removed"));
        EXPECT_FALSE(job.fs.fileExists("D:\\out\\c.smf"));
        EXPECT_FALSE(job.fs.fileExists("D:\\out\\c.bsc")) << "no descriptor without its container";
    }
}

TEST(BatchPackingJob, NeverHalfAPairNorAPairOfAChangingSound) {
    struct Case {
        const char* what;
        std::function<void(MemoryFileSystem&)> arrange;
        const char* reason;  // part of the skip reason
        bool containerLeft;
    };
    // The container is written before the descriptor, so a failed descriptor leaves a container to
    // take back. A sound that changes under the reader leaves neither file.
    const Case cases[] = {
        {"descriptor fails, container removed", [](MemoryFileSystem& fs) { fs.failWriteHalfWay("D:\\out\\a.bsc"); },
         "(its container D:\\out\\a.smf was removed)", false},
        {"descriptor fails, container cannot be removed",
         [](MemoryFileSystem& fs) {
             // Both failures are needed to get here: the descriptor must fail before the container
             // is removed, and then the removal must fail too. The container stays, and the reason
             // carries the file system's own message.
             fs.failWriteHalfWay("D:\\out\\a.bsc");
             fs.failRemove("D:\\out\\a.smf");
         },
         "(its container D:\\out\\a.smf was left: Access is denied.)", true},
        {"sound cut short while read", [](MemoryFileSystem& fs) { fs.changeWhileRead("C:\\mod\\a.wav", wave(10)); },
         "changed while it was read", false},
        {"sound grown while read", [](MemoryFileSystem& fs) { fs.changeWhileRead("C:\\mod\\a.wav", wave(90)); },
         "changed while it was read", false},
    };
    for (const Case& c : cases) {
        PackJob job;
        job.fs.addFile("C:\\mod\\a.wav", wave(40));
        c.arrange(job.fs);
        const BatchOutcome outcome = job.run();
        EXPECT_EQ(outcome.skipped, 1u) << c.what;
        ASSERT_EQ(job.view.skipped.size(), 1u) << c.what;
        EXPECT_THAT(job.view.skipped[0].second, ::testing::HasSubstr(c.reason)) << c.what;
        EXPECT_EQ(job.fs.fileExists("D:\\out\\a.smf"), c.containerLeft) << c.what;
        EXPECT_FALSE(job.fs.fileExists("D:\\out\\a.bsc")) << c.what;
    }
}

TEST(BatchPackingJob, TheSourceFolderMayBeTheTarget) {
    PackJob job;
    job.target = "C:\\mod\\";  // target and source are one folder
    // The search takes .wav and .mp3, so the .smf and .bsc written beside a.wav are not picked up
    // as input.
    job.fs.addFile("C:\\mod\\a.wav", wave(20));
    EXPECT_EQ(job.run().converted, 1u) << "its outputs are no sounds";
    EXPECT_EQ(job.fs.fileBytes("C:\\mod\\a.wav"), wave(20));
    EXPECT_EQ(job.fs.fileBytes("C:\\mod\\a.smf"), smf::wrap(wave(20)));
}

TEST(BatchPackingJob, ExtractingAndPackingAgainGivesTheContainersBack) {
    MemoryFileSystem fs;
    fs.addFolder("D:\\x");
    fs.addFolder("D:\\y");
    std::vector<std::pair<std::string, Bytes>> containers;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "C:\\game\\f" + std::to_string(i % 4) + "\\s" + std::to_string(i) + ".smf";
        // With i = 0 the MP3 is chosen, so no wave(0) arises, which packing would skip for holding
        // no samples. The WAVE sounds run from 11 samples (i = 1) to 319 (i = 29).
        containers.emplace_back(name, smf::wrap(i % 3 == 0 ? taggedMp3() : wave(static_cast<std::size_t>(i) * 11)));
        fs.addFile(name, containers.back().second);
    }
    // The second round, with four jobs, meets the files of the first in D:\x and D:\y and must end
    // with the same bytes.
    for (unsigned jobs : {1u, 4u}) {
        RecordingView view;
        ScriptedPump pump;
        AbortFlag abort;
        runExtractionJob({view, fs, pump, abort, "C:\\game\\", "D:\\x\\"});
        RecordingView packView;
        BatchContext context{packView, fs, pump, abort, "D:\\x\\", "D:\\y\\"};
        context.jobs = jobs;
        EXPECT_EQ(runBatchPackingJob(context).converted, containers.size());
        for (const auto& [name, bytes] : containers) {
            // "C:\game\" is 8 characters long, so substr(8) turns C:\game\f1\s1.smf into
            // f1\s1.smf.
            const std::string back = "D:\\y\\" + name.substr(8);
            EXPECT_EQ(fs.fileBytes(back), bytes) << back;
            // The name lies between the last backslash and the four-character extension:
            // D:\y\f1\s1.smf has 14 characters and its last backslash at 7, so the name starts at
            // 8 and is 14 - 7 - 5 = 2 long, s1.
            EXPECT_EQ(fs.fileBytes(back.substr(0, back.size() - 4) + ".bsc"),
                      descriptorNamed(back.substr(back.rfind('\\') + 1, back.size() - back.rfind('\\') - 5)));
        }
    }
}

}  // namespace
}  // namespace tamblet
