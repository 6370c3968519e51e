// Facts about extracting from archives: the batch job reads the members
// through the archive's file system and writes onto another one.
#include <gtest/gtest.h>

#include <random>

#include "formats/smf.h"
#include "jobs/batch/extraction_job.h"
#include "jobs/archives/archive_file_system.h"
#include "platform/path_text.h"
#include "support/sound_bytes.h"
#include "support/bytes.h"
#include "support/memory_file_system.h"
#include "support/batch_run.h"
#include "support/recording_view.h"
#include "support/sga_writer.h"

namespace tamblet {
namespace {

using testing::ArchiveLayout;
using testing::ArchiveMember;
using testing::makeArchive;
using testing::MemoryFileSystem;
using testing::RecordingView;
using testing::ScriptedPump;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The extension goes by content: a member holding these bytes comes out as .mp3, while one holding
// a RIFF file comes out as .wav, though both are named .smf.
Bytes mp3Head() { return {0xFF, 0xFB, 0x90, 0x44, 1, 2, 3}; }

// The archives live on the in-memory file system's drive C:; the outputs go to D:\out.
struct ArchiveJob : testing::BatchRun {
    // Owned here, because the context gets only a raw pointer to it; the job object must outlive
    // each run that uses such a context.
    std::unique_ptr<ArchiveFileSystem> archives;

    // Archive i is stored as i.sga and opened in the order given. That order matters when two
    // archives hold the same path, since the earlier one's file is written and the later one's is
    // skipped.
    explicit ArchiveJob(const std::vector<std::vector<ArchiveMember>>& contents) {
        fs.addFolder("D:\\out");
        std::vector<std::unique_ptr<sga::Archive>> opened;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const std::string path = "C:\\game\\Archives\\" + std::to_string(i) + ".sga";
            fs.addFile(path, makeArchive(contents[i]));
            opened.push_back(std::make_unique<sga::Archive>(fs.openForReading(path)));
        }
        archives = std::make_unique<ArchiveFileSystem>(PathStyle::Windows, "C:\\game\\Archives\\0.sga", std::move(opened));
        source = archives->rootFolder();
    }
    BatchContext context(unsigned jobs = 1) {
        // The base class name is needed, as plain context would mean the variable declared here.
        // The base supplies the writing side; the next line turns the reading side to the
        // archives.
        BatchContext context = BatchRun::context();
        context.sourceFileSystem = archives.get();
        context.jobs = jobs;
        return context;
    }
    // Every file on drive D:, in order, in lower case (the drive ignores case).
    Lines outputs() const {
        Lines paths;
        for (const std::string& path : fs.allFiles())
            if (path.starts_with("D:")) paths.push_back(asciiLowerCase(path));
        return paths;
    }
};

TEST(ArchiveExtraction, UnwrapsEverySoundAtItsPathBelowTheSectionRoot) {
    // One job and three must give the same files and the same log, so the order of the lines may
    // not depend on which job finishes first.
    for (const unsigned jobs : {1u, 3u}) {
        ArchiveJob job({{
            {"sound\\wav\\weapons\\rifle_01.smf", smf::wrap(testing::riffFile("rifle")), true},
            {"sound\\wav\\speech\\hello.smf", smf::wrap(mp3Head())},
            {"sound\\wav\\speech\\hello.bsc", testing::bytesOf("descriptor")},
        }});
        const BatchOutcome outcome = runExtractionJob(job.context(jobs));
        EXPECT_EQ(outcome.converted, 2u);
        EXPECT_EQ(outcome.skipped, 0u);
        EXPECT_EQ(job.fs.fileBytes("D:\\out\\sound\\wav\\weapons\\rifle_01.wav"), testing::riffFile("rifle"));
        EXPECT_EQ(job.fs.fileBytes("D:\\out\\sound\\wav\\speech\\hello.mp3"), mp3Head());
        // hello comes before rifle_01 although the archive lists rifle_01 first: the log follows
        // the paths. The .bsc member is neither converted nor counted as skipped.
        EXPECT_EQ(job.view.logLines(), (Lines{"Searching .smf files...", "", "Starting...", "", "sound\\wav\\speech\\hello.mp3",
                                              "sound\\wav\\weapons\\rifle_01.wav", "", "Finished."}))
            << jobs << " jobs";
    }
}

TEST(ArchiveExtraction, SectionsAndArchivesMergeIntoOneTree) {
    // Five members lead to four files: speech\a.smf occurs twice, with only the case of its folder
    // differing, and counts as one path. An archive with a single section adds no folder for it,
    // so speech stays at the top.
    ArchiveJob job({
        {{"speech\\a.smf", smf::wrap(testing::riffFile("a"))}},
        {{"speech\\b.smf", smf::wrap(testing::riffFile("b")), true}, {"Speech\\a.smf", smf::wrap(testing::riffFile("again"))}},
        // Several sections: each one's alias is the first folder.
        {{"a.smf", smf::wrap(testing::riffFile("data"))}, {"a.smf", smf::wrap(testing::riffFile("music")), false, "music"}},
    });
    const BatchOutcome outcome = runExtractionJob(job.context());
    EXPECT_EQ(job.outputs(), (Lines{"d:\\out\\data\\a.wav", "d:\\out\\music\\a.wav", "d:\\out\\speech\\a.wav",
                                    "d:\\out\\speech\\b.wav"}));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\speech\\a.wav"), testing::riffFile("a"));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\music\\a.wav"), testing::riffFile("music"));
    // The second archive's file at the first one's path is not written over it.
    ASSERT_EQ(job.view.skipped.size(), 1u);
    EXPECT_EQ(job.view.skipped[0].second, "an earlier file of this run was already written to D:\\out\\speech\\a.wav");
    EXPECT_EQ(outcome.converted, 4u);
}

TEST(ArchiveExtraction, UnsafeAndDamagedMembersAreSkippedWithTheirReasonAndNothingLeavesTheTarget) {
    ArchiveLayout layout;
    const std::vector<ArchiveMember> members = {
        {"..\\..\\escape.smf", smf::wrap(testing::riffFile("escape"))},
        {"sound\\c:evil.smf", smf::wrap(testing::riffFile("drive"))},
        {"sound\\bad crc.smf", smf::wrap(testing::riffFile("crc"))},
        {"sound\\good.smf", smf::wrap(testing::riffFile("good")), true},
    };
    ArchiveJob job({members});
    // Damage the CRC of "bad crc.smf" in the archive on C:.
    Bytes bytes = makeArchive(members, &layout);
    // Index 2 is the third member, bad crc.smf. XOR with 0xFF flips all eight bits, so the byte
    // surely changes, whatever it held.
    bytes[layout.dataAt[2] + 13] ^= 0xFF;
    job.fs.addFile("C:\\game\\Archives\\0.sga", bytes);
    std::vector<std::unique_ptr<sga::Archive>> opened;
    opened.push_back(std::make_unique<sga::Archive>(job.fs.openForReading("C:\\game\\Archives\\0.sga")));
    // The new file system must be in place before job.context() takes its raw pointer. source
    // stays as the constructor set it and still fits, because the path given here is the same.
    job.archives = std::make_unique<ArchiveFileSystem>(PathStyle::Windows, "C:\\game\\Archives\\0.sga", std::move(opened));

    const BatchOutcome outcome = runExtractionJob(job.context());
    EXPECT_EQ(job.outputs(), (Lines{"d:\\out\\sound\\good.wav"}));
    EXPECT_EQ(outcome.skipped, 3u);
    const std::string root = "C:\\game\\Archives\\0.sga\\";
    // Each pair is the member's path and the reason for skipping it. The path percent-codes the
    // unsafe characters, so .. becomes %2E%2E and c: becomes c%3A, while the reason quotes the
    // name as the archive has it.
    EXPECT_EQ(job.view.skipped,
              (std::vector<std::pair<std::string, std::string>>{
                  {root + "%2E%2E\\%2E%2E\\escape.smf",
                   "Cannot read file C:\\game\\Archives\\0.sga: member ..\\..\\escape.smf: its folder ..\\.. is no safe path"},
                  {root + "sound\\c%3Aevil.smf",
                   "Cannot read file C:\\game\\Archives\\0.sga: member sound\\c:evil.smf: its name is no safe file name"},
                  {root + "sound\\bad crc.smf", "Cannot read file C:\\game\\Archives\\0.sga: member sound\\bad crc.smf: CRC mismatch"},
              }));
}

TEST(ArchiveExtraction, TheCopyJobWritesEveryMemberAsItIs) {
    ArchiveJob job({{
        {"sound\\a.smf", smf::wrap(testing::riffFile("a")), true},
        {"sound\\a.bsc", testing::bytesOf("descriptor"), true},
        {"readme.txt", testing::bytesOf("")},
    }});
    // Unlike the extraction, the copy takes all three members, .bsc and .txt included, and leaves
    // the .smf wrapping on.
    const BatchOutcome outcome = runCopyJob(job.context(2));
    EXPECT_EQ(outcome.converted, 3u);
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\sound\\a.smf"), smf::wrap(testing::riffFile("a")));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\sound\\a.bsc"), testing::bytesOf("descriptor"));
    EXPECT_TRUE(job.fs.fileExists("D:\\out\\readme.txt"));
}

// A few thousand damaged archives: each one is refused or read, never a crash
// or a hang, and nothing is written outside the target.
TEST(ArchiveExtraction, DamagedArchivesNeverCrashNorWriteOutsideTheTarget) {
    const std::vector<ArchiveMember> members = {
        {"sound\\wav\\a.smf", smf::wrap(testing::riffFile(std::string(3000, 'a'))), true},
        {"sound\\wav\\b.smf", smf::wrap(testing::riffFile("b")), false},
        {"sound\\wav\\deep\\c.smf", smf::wrap(mp3Head()), true},
        {"sound\\d.bsc", testing::bytesOf("descriptor"), false},
        {"music\\e.smf", smf::wrap(testing::riffFile("e")), true, "music"},
    };
    ArchiveLayout layout;
    const Bytes original = makeArchive(members, &layout);
    // A fixed seed gives the same archives on each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 random(20261212);
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = original;
        // Mostly a few bytes of the tables, sometimes anywhere, sometimes cut short.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const std::size_t end = random() % 4 == 0 ? bytes.size() : layout.dataBlockAt;
            const std::size_t at = random() % end;
            // One time in three the byte gets a random value, which may equal the old one;
            // otherwise exactly one bit flips, so it differs from what it was.
            bytes[at] = random() % 3 == 0 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(bytes[at] ^ (1u << (random() % 8)));
        }
        // Roughly one archive in ten is cut to between 0 and size - 1 bytes, so even an empty file
        // can come up.
        if (random() % 10 == 0) bytes.resize(random() % bytes.size());

        MemoryFileSystem fs;
        fs.addFolder("D:\\out");
        fs.addFile("C:\\a.sga", bytes);
        std::vector<std::unique_ptr<sga::Archive>> archives;
        // Refusing is fine, but only as a FileError that names the archive; another exception type
        // would leave the loop and fail the test.
        try {
            archives.push_back(std::make_unique<sga::Archive>(fs.openForReading("C:\\a.sga")));
        } catch (const FileError& refused) {
            EXPECT_EQ(refused.path(), "C:\\a.sga");
            continue;
        }
        ++opened;
        ArchiveFileSystem archive(PathStyle::Windows, "C:\\a.sga", std::move(archives));
        RecordingView view;
        ScriptedPump pump;
        AbortFlag abort;
        BatchContext context{view, fs, pump, abort, archive.rootFolder(), "D:\\out\\"};
        context.sourceFileSystem = &archive;
        // Jobs alternate by 2 and the kind of run goes by 3, so six rounds in a row cover both
        // kinds with one and with two jobs.
        context.jobs = 1 + round % 2;
        if (round % 3 == 0) runCopyJob(context);
        else runExtractionJob(context);
        // The closing backslash in the prefix matters: without it a file such as D:\outside.wav
        // would pass as inside the target.
        for (const std::string& path : fs.allFiles())
            ASSERT_TRUE(asciiLowerCase(path) == "c:\\a.sga" || asciiLowerCase(path).starts_with("d:\\out\\")) << "round " << round << ": " << path;
    }
    // The mutations must leave enough archives readable to test the job at all.
    EXPECT_GT(opened, 300);
}

}  // namespace
}  // namespace tamblet
