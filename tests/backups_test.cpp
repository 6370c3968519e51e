// Facts about the way back: what a run replaces is kept, and restore puts it back.
#include <gtest/gtest.h>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "jobs/files/backups.h"
#include "jobs/batch/batch_packing_job.h"
#include "jobs/batch/extraction_job.h"
#include "jobs/files/restore.h"
#include "support/wave_fixture.h"
#include "support/sound_bytes.h"
#include "support/bytes.h"
#include "support/hooked_file_system.h"
#include "support/memory_file_system.h"
#include "support/batch_run.h"
#include "support/recording_view.h"

namespace tamblet {
namespace {

using testing::MemoryFileSystem;
using testing::RecordingView;
using testing::ScriptedPump;
using Bytes = std::vector<std::uint8_t>;


// Game sounds on C: are extracted to D:\sounds, several times over on one file system. The hook
// holds a pointer to this object, so a Runs must stay where it was made; files put in place with
// addFile do not count as writes.
struct Runs : testing::BatchRun {
    int writes = 0;
    int stamp = 0;
    Runs() {
        source = "C:\\game\\";
        target = "D:\\sounds\\";
        fs.addFolder("D:\\sounds");
        fs.afterEachWrite([this](const std::string&) { ++writes; });
    }
    // One extraction run with its own backup run; returns the folder it kept files in.
    std::string extract(BatchOutcome* result = nullptr, unsigned jobs = 1) {
        // Each run gets a later stamp: the first is 20261210-120000, the next 20261211-120000.
        // restoreLast draws from the same counter, so extractions and restores do not share one.
        BackupRun backups(fs, "D:\\sounds\\", "2026121" + std::to_string(stamp++) + "-120000");
        BatchContext context = this->context();
        context.backups = &backups;
        context.jobs = jobs;
        const BatchOutcome outcome = runExtractionJob(context);
        if (result != nullptr) *result = outcome;
        return backups.folder();
    }
    // Restores the run made last, and needs at least one to exist. What the restore overwrites is
    // kept in a run of its own, which then is the last one; that is why calling this again undoes
    // it.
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
        runs.fs.addFile("C:\\game\\speech\\a.smf", smf::wrap(testing::riffFile("game a")));
        runs.fs.addFile("C:\\game\\speech\\b.smf", smf::wrap(testing::riffFile("game b")));
        EXPECT_EQ(runs.extract(nullptr, jobs), "") << "nothing was replaced: no backup folder";
        // Stands for a user's edit: the extracted a.wav is overwritten, so the next extraction
        // finds different bytes there, while b.wav still matches.
        runs.fs.addFile("D:\\sounds\\speech\\a.wav", testing::riffFile("my edit"));

        BatchOutcome outcome;
        const std::string kept = runs.extract(&outcome, jobs);
        EXPECT_EQ(kept, "D:\\sounds\\.tamblet-backup\\20261211-120000\\");
        EXPECT_EQ(runs.fs.fileBytes(kept + "speech\\a.wav"), testing::riffFile("my edit"));
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\speech\\a.wav"), testing::riffFile("game a"));
        EXPECT_EQ(outcome.replaced, 1u);
        EXPECT_EQ(outcome.upToDate, 1u) << "b.wav held the same bytes";

        // restore, and restore again: the edit, then the game's sound.
        EXPECT_EQ(runs.restoreLast().restored, std::vector<std::string>{"speech\\a.wav"});
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\speech\\a.wav"), testing::riffFile("my edit"));
        EXPECT_FALSE(runs.fs.folderExists(kept)) << "an emptied run is gone";
        // The run made by the first restore holds the game's sound, so undoing it brings that
        // back; the third call swaps once more.
        runs.restoreLast();
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\speech\\a.wav"), testing::riffFile("game a"));
        runs.restoreLast();
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\speech\\a.wav"), testing::riffFile("my edit"));
        // Each restore empties one run and makes one, so the count is still one after three swaps.
        EXPECT_EQ(keptRuns(runs.fs, "D:\\sounds\\").size(), 1u);
    }
}

TEST(Backups, AnOutputWithTheSameBytesIsNotWrittenAgain) {
    Runs runs;
    runs.fs.addFile("C:\\game\\a.smf", smf::wrap(testing::riffFile("a")));
    runs.fs.addFile("C:\\game\\b.smf", smf::wrap(testing::riffFile("b")));
    runs.extract();
    EXPECT_EQ(runs.writes, 2);
    BatchOutcome outcome;
    runs.extract(&outcome);
    EXPECT_EQ(runs.writes, 2) << "up-to-date outputs are left as they are";
    // Both count as converted although nothing was written: upToDate tells how many of the
    // converted files already stood there.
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
        runs.fs.addFile("C:\\game\\a.smf", smf::wrap(testing::riffFile("the game's sound, longer than the edit")));
        runs.fs.addFile("D:\\sounds\\a.wav", testing::riffFile("my edit"));
        // Set after both files are in place: the disk-full case allows five bytes more than are
        // used now, too few for the new sound.
        c.fault(runs.fs);
        BatchOutcome outcome;
        runs.extract(&outcome);
        EXPECT_EQ(outcome.skipped, 1u);
        EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\a.wav"), testing::riffFile("my edit"));
        EXPECT_TRUE(keptRuns(runs.fs, "D:\\sounds\\").empty());
        EXPECT_FALSE(runs.fs.folderExists("D:\\sounds\\.tamblet-backup")) << "no empty run folder is left behind";
    }
}

TEST(Backups, AReplacedFileStandsUntilItsReplacementTakesItsName) {
    Runs runs;
    runs.fs.addFile("C:\\game\\a.smf", smf::wrap(testing::riffFile("the game's sound")));
    runs.fs.addFile("D:\\sounds\\a.wav", testing::riffFile("my edit"));
    std::vector<std::uint8_t> standingAtTheWrite;
    // Taken just before the write to the final path. Were the old file moved away first, or the
    // hook not reached, the copy would differ from the edit and the test would fail.
    runs.fs.beforeEachWrite([&](const std::string& path) {
        if (path == "D:\\sounds\\a.wav") standingAtTheWrite = runs.fs.fileBytes(path);
    });
    const std::string kept = runs.extract();
    EXPECT_EQ(standingAtTheWrite, testing::riffFile("my edit")) << "a kill at that moment leaves the old file in place";
    EXPECT_EQ(runs.fs.fileBytes(kept + "a.wav"), testing::riffFile("my edit"));
    EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\a.wav"), testing::riffFile("the game's sound"));
}

TEST(Backups, APackedPairIsReplacedWholeOrPutBack) {
    Runs runs;
    runs.source = "C:\\edited\\";
    const Bytes sound = testing::waveFile({1, 1, 22050, 16, false}, {0x10, 0, 0x20, 0});  // two samples
    runs.fs.addFile("C:\\edited\\a.wav", sound);
    runs.fs.addFile("D:\\sounds\\a.smf", testing::bytesOf("old container"));
    runs.fs.addFile("D:\\sounds\\a.bsc", testing::bytesOf("old descriptor"), kArchive | kReadOnly);  // cannot be replaced
    BackupRun backups(runs.fs, "D:\\sounds\\", "20261212-120000");
    BatchContext context = runs.context();
    context.backups = &backups;
    // The new a.smf can be put in place, but the read-only a.bsc refuses its replacement. A new
    // container beside an old descriptor would be a mixed pair, so the pair counts as one skipped
    // file and the container goes back.
    const BatchOutcome outcome = runBatchPackingJob(context);
    EXPECT_EQ(outcome.skipped, 1u);
    EXPECT_EQ(runs.fs.fileBytes("D:\\sounds\\a.smf"), testing::bytesOf("old container"));
    ASSERT_EQ(runs.view.skipped.size(), 1u);
    EXPECT_NE(runs.view.skipped[0].second.find("(its container D:\\sounds\\a.smf was put back as it was)"), std::string::npos)
        << runs.view.skipped[0].second;
}

TEST(Backups, TheSearchNeverEntersTheBackupFolder) {
    Runs runs;
    // The folder that extractions write to is now the source, so its backups lie inside the tree
    // being searched. Both files are .wav; counting old.wav would make found 2.
    runs.source = "D:\\sounds\\";
    runs.target = "D:\\mod\\";
    runs.fs.addFolder("D:\\mod");
    runs.fs.addFile("D:\\sounds\\.tamblet-backup\\20261212-120000\\old.wav", testing::riffFile("old"));
    runs.fs.addFile("D:\\sounds\\new.wav", testing::riffFile("new"));
    BatchContext context = runs.context();
    const BatchOutcome outcome = runBatchPackingJob(context);
    EXPECT_EQ(outcome.found, 1u);
    EXPECT_FALSE(runs.fs.folderExists("D:\\mod\\.tamblet-backup"));
}

// One file kept by a run of its own, stamped stamp; returns the run's folder.
std::string keepOne(FileSystem& fs, const std::string& stamp, const std::string& name) {
    // The folder's name can be longer than the stamp: when a stamp is already taken, a number is
    // put after it.
    BackupRun run(fs, "D:\\sounds\\", stamp);
    run.keep("D:\\sounds\\" + name);
    return run.folder();
}

TEST(Backups, RunsAreOrderedAsTheyWereMadeWhateverTheirStamps) {
    MemoryFileSystem fs;
    std::vector<std::string> made;
    // Eleven runs in one second, then the clocks go back an hour (a time zone, the autumn change).
    for (int i = 0; i < 11; ++i) {
        fs.addFile("D:\\sounds\\f" + std::to_string(i) + ".wav", "edit " + std::to_string(i));
        made.push_back(keepOne(fs, "20261025-025959", "f" + std::to_string(i) + ".wav"));
    }
    fs.addFile("D:\\sounds\\late.wav", "edit");
    // As text this stamp sorts before all the others, yet the run was made last and must be listed
    // last.
    made.push_back(keepOne(fs, "20261025-015959", "late.wav"));
    // Index 9 is the tenth run. The first has the bare stamp, so the numbers start at -2 and count
    // the runs.
    EXPECT_EQ(made[9], "D:\\sounds\\.tamblet-backup\\20261025-025959-10\\");
    std::vector<std::string> listed;
    for (const KeptRun& run : keptRuns(fs, "D:\\sounds\\")) listed.push_back("D:\\sounds\\.tamblet-backup\\" + run.stamp + "\\");
    // Sorting by name would fail twice here: -10 would come before -2, and the run of late.wav
    // before them all.
    EXPECT_EQ(listed, made);
    EXPECT_EQ(keptRuns(fs, "D:\\sounds\\").back().files, std::vector<std::string>{"late.wav"}) << "the record is no kept file";

    // Runs of an older version, without records, come first, "-10" after "-9".
    MemoryFileSystem older;
    // These files are added directly, with no BackupRun involved, so their folders have no record;
    // the stamps are given out of order to put the sorting to work.
    for (const char* stamp : {"20261025-025959-10", "20261025-025959", "20261025-025959-9", "20261025-025959-2"})
        older.addFile(std::string("D:\\sounds\\.tamblet-backup\\") + stamp + "\\a.wav", "old");
    older.addFile("D:\\sounds\\b.wav", "edit");
    // This run has a record, so it comes after those without one, although its stamp is the
    // earliest.
    keepOne(older, "20261025-010000", "b.wav");
    std::vector<std::string> stamps;
    for (const KeptRun& run : keptRuns(older, "D:\\sounds\\")) stamps.push_back(run.stamp);
    EXPECT_EQ(stamps, (std::vector<std::string>{"20261025-025959", "20261025-025959-2", "20261025-025959-9", "20261025-025959-10",
                                                "20261025-010000"}));
}

TEST(Backups, AnInterruptedRestoreIsFinishedNotUndone) {
    // It derives from nothing, so a handler for std::exception on the way cannot take it for an
    // ordinary failure.
    struct Killed {};  // the program ends where it stands: nothing of it runs on
    MemoryFileSystem fs;
    for (int i = 0; i < 5; ++i) fs.addFile("D:\\sounds\\f" + std::to_string(i) + ".wav", "edit " + std::to_string(i));
    {
        // The block ends this run before the restore starts. Inside, each edit is kept and then
        // the game's sound is put at its path, as a replacing extraction would leave things.
        BackupRun run(fs, "D:\\sounds\\", "20261213-100000");
        for (int i = 0; i < 5; ++i) {
            const std::string path = "D:\\sounds\\f" + std::to_string(i) + ".wav";
            run.keep(path);
            fs.addFile(path, "game " + std::to_string(i));
        }
    }
    testing::HookedFileSystem killedHalfWay(fs);
    int moves = 0;
    killedHalfWay.beforeEachMove = [&](const std::string&) {
        if (++moves == 5) throw Killed{};  // two files back, the third's replacement kept
    };
    try {
        BackupRun current(killedHalfWay, "D:\\sounds\\", "20261213-110000");
        restoreRun(killedHalfWay, "D:\\sounds\\", keptRuns(fs, "D:\\sounds\\").back(), current);
        ADD_FAILURE() << "the restore was not interrupted";
    } catch (const Killed&) {
    }
    const std::vector<KeptRun> left = keptRuns(fs, "D:\\sounds\\");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].stamp, "20261213-100000");
    EXPECT_EQ(left[0].record.restoringInto, "20261213-110000") << "the record names the run the restore keeps into";
    // Two of the five edits are back at their places, so three remain to be restored.
    EXPECT_EQ(left[0].files.size(), 3u);

    // The stamp comes from the record and the last argument is true, so this run goes on with the
    // folder the interrupted restore used. A new stamp would split the replaced sounds over two
    // runs.
    BackupRun resumed(fs, "D:\\sounds\\", left[0].record.restoringInto, true);
    const RestoreOutcome finished = restoreRun(fs, "D:\\sounds\\", left[0], resumed);
    EXPECT_EQ(finished.restored.size(), 3u);
    EXPECT_TRUE(finished.failed.empty());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fs.fileBytes("D:\\sounds\\f" + std::to_string(i) + ".wav"), testing::bytesOf("edit " + std::to_string(i)));
    const std::vector<KeptRun> after = keptRuns(fs, "D:\\sounds\\");
    ASSERT_EQ(after.size(), 1u) << "the restored run is gone";
    EXPECT_EQ(after[0].stamp, "20261213-110000");
    EXPECT_EQ(after[0].files.size(), 5u) << "every replaced game sound in one run: one restore undoes it";
    // An empty name marks a run that no unfinished restore is working on.
    EXPECT_TRUE(after[0].record.restoringInto.empty());
}

}  // namespace
}  // namespace tamblet
