// Facts about the way back: what a run replaces is kept, and restore puts it back.
#include <gtest/gtest.h>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "jobs/batch/backups.h"
#include "jobs/batch/batch_packing_job.h"
#include "jobs/batch/extraction_job.h"
#include "jobs/batch/restore.h"
#include "support/bytes.h"
#include "support/memory_file_system.h"
#include "support/recording_view.h"

namespace tamblet {
namespace {

using testing::MemoryFileSystem;
using testing::RecordingView;
using testing::ScriptedPump;
using Bytes = std::vector<std::uint8_t>;

Bytes wave(const std::string& tail) { return testing::bytesOf("RIFF" + tail); }

struct Runs {
    MemoryFileSystem fs;
    RecordingView view;
    ScriptedPump pump;
    AbortFlag abort;
    int writes = 0;
    int stamp = 0;
    Runs() {
        view.source = "C:\\game\\";
        view.target = "D:\\sounds\\";
        fs.addFolder("D:\\sounds");
        fs.afterEachWrite([this](const std::string&) { ++writes; });
    }
    // One extraction run with its own backup run; returns the folder it kept files in.
    std::string extract(BatchOutcome* result = nullptr, unsigned jobs = 1) {
        BackupRun backups(fs, "D:\\sounds\\", "2026121" + std::to_string(stamp++) + "-120000");
        BatchContext context{view, fs, pump, abort};
        context.backups = &backups;
        context.jobs = jobs;
        const BatchOutcome outcome = runExtractionJob(context);
        if (result != nullptr) *result = outcome;
        return backups.folder();
    }
    RestoreOutcome restoreLast() {
        const std::vector<KeptRun> runs = keptRuns(fs, "D:\\sounds\\");
        EXPECT_FALSE(runs.empty());
        BackupRun current(fs, "D:\\sounds\\", "2026121" + std::to_string(stamp++) + "-120000");
        return restoreRun(fs, "D:\\sounds\\", runs.back(), current);
    }
};

TEST(Backups, AnEditedOutputIsKeptAndRestoreBringsItBack) {
    for (const unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        Runs runs;
        runs.fs.addFile("C:\\game\\speech\\a.smf", smf::wrap(wave("game a")));
        runs.fs.addFile("C:\\game\\speech\\b.smf", smf::wrap(wave("game b")));
        EXPECT_EQ(runs.extract(nullptr, jobs), "") << "nothing was replaced: no backup folder";
        runs.fs.addFile("D:\\sounds\\speech\\a.wav", wave("my edit"));

        BatchOutcome outcome;
        const std::string kept = runs.extract(&outcome, jobs);
        EXPECT_EQ(kept, "D:\\sounds\\.tamblet-backup\\20261211-120000\\");
        EXPECT_EQ(runs.fs.fileBytes(kept + "speech\\a.wav"), wave("my edit"));
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\speech\\a.wav"), wave("game a"));
        EXPECT_EQ(outcome.replaced, 1u);
        EXPECT_EQ(outcome.upToDate, 1u) << "b.wav held the same bytes";

        // restore, and restore again: the edit, then the game's sound.
        EXPECT_EQ(runs.restoreLast().restored, std::vector<std::string>{"speech\\a.wav"});
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\speech\\a.wav"), wave("my edit"));
        EXPECT_FALSE(runs.fs.folderExists(kept)) << "an emptied run is gone";
        runs.restoreLast();
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\speech\\a.wav"), wave("game a"));
        runs.restoreLast();
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\speech\\a.wav"), wave("my edit"));
        EXPECT_EQ(keptRuns(runs.fs, "D:\\sounds\\").size(), 1u);
    }
}

TEST(Backups, AnOutputWithTheSameBytesIsNotWrittenAgain) {
    Runs runs;
    runs.fs.addFile("C:\\game\\a.smf", smf::wrap(wave("a")));
    runs.fs.addFile("C:\\game\\b.smf", smf::wrap(wave("b")));
    runs.extract();
    EXPECT_EQ(runs.writes, 2);
    BatchOutcome outcome;
    runs.extract(&outcome);
    EXPECT_EQ(runs.writes, 2) << "up-to-date outputs are left as they are";
    EXPECT_EQ(outcome.converted, 2u);
    EXPECT_EQ(outcome.upToDate, 2u);
    EXPECT_EQ(outcome.replaced, 0u);
}

TEST(Backups, AFailedReplaceLosesNothing) {
    const struct {
        const char* what;
        std::function<void(MemoryFileSystem&)> fault;
    } cases[] = {
        {"disk full", [](MemoryFileSystem& fs) { fs.setCapacity(fs.usedSpace() + 5); }},
        {"the move refused", [](MemoryFileSystem& fs) { fs.failMove("D:\\sounds\\a.wav"); }},
        {"no backup folder", [](MemoryFileSystem& fs) { fs.failCreateFolder("D:\\sounds\\.tamblet-backup\\"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Runs runs;
        runs.fs.addFile("C:\\game\\a.smf", smf::wrap(wave("the game's sound, longer than the edit")));
        runs.fs.addFile("D:\\sounds\\a.wav", wave("my edit"));
        c.fault(runs.fs);
        BatchOutcome outcome;
        runs.extract(&outcome);
        EXPECT_EQ(outcome.skipped, 1u);
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\a.wav"), wave("my edit"));
        EXPECT_TRUE(keptRuns(runs.fs, "D:\\sounds\\").empty());
    }
}

TEST(Backups, APackedPairIsReplacedWholeOrPutBack) {
    Runs runs;
    runs.view.source = "C:\\edited\\";
    const char header[] = "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0data\0\0\0\0";
    const Bytes sound(header, header + sizeof header - 1);  // PCM 16 bit, 22050 Hz, mono, no samples
    runs.fs.addFile("C:\\edited\\a.wav", sound);
    runs.fs.addFile("D:\\sounds\\a.smf", testing::bytesOf("old container"));
    runs.fs.addFile("D:\\sounds\\a.bsc", testing::bytesOf("old descriptor"), kArchive | kReadOnly);  // cannot be replaced
    BackupRun backups(runs.fs, "D:\\sounds\\", "20261212-120000");
    BatchContext context{runs.view, runs.fs, runs.pump, runs.abort};
    context.backups = &backups;
    const BatchOutcome outcome = runBatchPackingJob(context);
    EXPECT_EQ(outcome.skipped, 1u);
    EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\a.smf"), testing::bytesOf("old container"));
    ASSERT_EQ(runs.view.skipped.size(), 1u);
    EXPECT_NE(runs.view.skipped[0].second.find("(its container D:\\sounds\\a.smf was put back as it was)"), std::string::npos)
        << runs.view.skipped[0].second;
}

TEST(Backups, TheSearchNeverEntersTheBackupFolder) {
    Runs runs;
    runs.view.source = "D:\\sounds\\";
    runs.view.target = "D:\\mod\\";
    runs.fs.addFolder("D:\\mod");
    runs.fs.addFile("D:\\sounds\\.tamblet-backup\\20261212-120000\\old.wav", wave("old"));
    runs.fs.addFile("D:\\sounds\\new.wav", wave("new"));
    BatchContext context{runs.view, runs.fs, runs.pump, runs.abort};
    const BatchOutcome outcome = runBatchPackingJob(context);
    EXPECT_EQ(outcome.found, 1u);
    EXPECT_FALSE(runs.fs.folderExists("D:\\mod\\.tamblet-backup"));
}

}  // namespace
}  // namespace tamblet
