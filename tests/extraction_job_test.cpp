// Facts about the extraction job, on a file system with Windows rules and a
// view that records what the window would show.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "formats/smf.h"
#include "jobs/batch/extraction_job.h"
#include "jobs/files/find_files.h"
#include "support/threaded.h"
#include "support/sound_bytes.h"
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


// The payload opens with the ID3 mark instead of RIFF, so the tests expect its output to be named
// .mp3 and to hold these same bytes.
Bytes taggedMp3Head() { return {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB}; }

// One run with its own file system, view, pump and abort flag, so nothing a test arranges reaches
// another. Files and failures must be set up before run(), which hands all of it to the job
// through context().
struct Job : testing::BatchRun {

    // The parameters hide the inherited members of the same names, hence this->. C:\src and D:\out
    // are made whatever the arguments say. A test that passes another target therefore gets a
    // folder that does not exist, unless it adds it itself.
    Job(const std::string& source = "C:\\src\\", const std::string& target = "D:\\out\\") {
        this->source = source;
        this->target = target;
        fs.addFolder("C:\\src");
        fs.addFolder("D:\\out");
    }
    void container(const std::string& path, const Bytes& payload) { fs.addFile(path, smf::wrap(payload)); }
    BatchOutcome run() { return runExtractionJob(context()); }
    // Sets the abort flag at the pump's turn after the given progress text was shown.
    void abortAfter(const std::string& progress) {
        // The progress text is captured by value because the hook runs long after abortAfter has
        // returned. The hook also holds this, so the Job must stay where it is until the run is
        // over.
        pump.everyTurn = [this, progress](int) {
            if (view.progressText == progress) abort.set();
        };
    }
};

// The whole list of view calls is compared, so an added, dropped or reordered call fails here. The
// controls are disabled before the search and enabled again after the gauge is hidden, and the
// caption goes from Abort back to Close.
TEST(ExtractionJob, UnwrapsIntoTheMirroredTreeAndDrivesTheWindowInOrder) {
    Job job("C:\\game\\ww2\\data\\sound\\wav\\", "D:\\out\\");
    job.container("C:\\game\\ww2\\data\\sound\\wav\\speech\\a.smf", testing::riffFile());
    const BatchOutcome outcome = job.run();

    EXPECT_EQ(job.fs.fileBytes("D:\\out\\speech\\a.wav"), testing::riffFile());
    // D:\out exists already and is not in the list: only the missing speech folder is created.
    EXPECT_EQ(job.fs.createdFolders(), (Lines{"D:\\out\\speech\\"}));
    // A log call gives one line, and a line break inside its text gives one more. The four log
    // calls of this run thus become seven lines, with an empty one after "Searching" and
    // "Starting" and one before "Finished."
    EXPECT_EQ(job.view.logLines(), (Lines{"Searching .smf files...", "", "Starting...", "", "speech\\a.wav", "", "Finished."}));
    // The gauge runs from 0 to the number of files less one, so a single file gives "bar max 0".
    // The advance is still called for that file.
    EXPECT_EQ(job.view.calls, (Lines{
                                  "cursor busy", "caption Abort", "disable SpeedButton1", "disable SpeedButton2",
                                  "disable btnStart", "log clear", "log Searching .smf files...\r\n",
                                  "progress text ", "progress show", "bar position 0", "bar min 0", "bar max 0",
                                  "bar show", "log Starting...\r\n",
                                  "progress text File 1/1", "bar advance", "log speech\\a.wav",
                                  "log \r\nFinished.",
                                  "bar hide", "progress hide", "enable SpeedButton1", "enable SpeedButton2",
                                  "enable btnStart", "caption Close", "cursor normal",
                              }));
    EXPECT_EQ(outcome.converted, 1u);
    EXPECT_EQ(outcome.skipped, 0u);
}

// The sound inside decides the extension, not the container's name. The RIFF payloads become .wav,
// and what is not RIFF becomes .mp3, Ogg data and an empty payload included. The payload bytes
// come out unchanged in every case.
TEST(ExtractionJob, KindByteChoosesTheOutputExtension) {
    Job job;
    job.container("C:\\src\\w.smf", testing::riffFile());
    job.container("C:\\src\\m.smf", taggedMp3Head());
    job.container("C:\\src\\o.smf", {'O', 'g', 'g', 'S'});
    job.container("C:\\src\\empty.smf", {});
    // The capital extension checks that the search for *.smf and the replacing of the extension
    // both ignore case.
    job.container("C:\\src\\noext\\plain.SMF", testing::riffFile());
    job.run();
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\w.wav"), testing::riffFile());
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\m.mp3"), taggedMp3Head());
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\o.mp3"), (Bytes{'O', 'g', 'g', 'S'}));
    EXPECT_TRUE(job.fs.fileExists("D:\\out\\empty.mp3")) << "a 12-byte container gives an empty file";
    EXPECT_TRUE(job.fs.fileBytes("D:\\out\\empty.mp3").empty());
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\noext\\plain.wav"), testing::riffFile());
    // Five files give a maximum of 5 - 1 = 4. Five advances from 0 would reach 5, but the position
    // stops at the maximum.
    EXPECT_EQ(job.view.barPosition, 4) << "every file converted, the gauge at its maximum";
    EXPECT_EQ(job.view.barMaximum, 4);
}

// The target is checked before anything else happens. The message is the sole call the view gets,
// so the log is not cleared and no button changes, and a pump count of 0 shows that no search
// began. The three texts are one that is no path, a path to a folder that is not there, and an
// empty one.
TEST(ExtractionJob, MissingTargetFolderOnlyShowsAMessage) {
    for (const char* target : {"<select target folder>", "D:\\nowhere\\", ""}) {
        Job job("C:\\src\\", target);
        job.container("C:\\src\\a.smf", testing::riffFile());
        const BatchOutcome outcome = job.run();
        EXPECT_EQ(job.view.calls, (Lines{"message Select target folder first."})) << target;
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(job.pump.turns, 0);
    }
}

// A file of another extension does not count as found. The run then ends before the gauge is
// shown, but it must still give the window back: caption Close and the busy cursor gone.
TEST(ExtractionJob, EmptyTreeLogsNoFilesAndNeverShowsTheGauge) {
    Job job;
    job.fs.addFile("C:\\src\\readme.txt", "x");
    job.run();
    EXPECT_EQ(job.view.logLines(), (Lines{"Searching .smf files...", "", "No .smf files found.", ""}));
    EXPECT_TRUE(job.view.callsStartingWith("bar show").empty());
    EXPECT_TRUE(job.view.callsStartingWith("progress show").empty());
    EXPECT_EQ(job.view.closeCaption, "Close");
    EXPECT_FALSE(job.view.busy);
}

// A failed file gets no line where it would have stood in the log. It appears after "Finished.",
// by its full source path, while converted files are logged by their output path relative to the
// target. The reason goes to the view apart from the log text.
TEST(ExtractionJob, AFailedFileIsListedAtTheEndWithItsFullPath) {
    Job job;
    job.container("C:\\src\\a.smf", testing::riffFile());
    job.fs.addFile("C:\\src\\b.smf", "short");
    const BatchOutcome outcome = job.run();
    EXPECT_EQ(job.view.logLines(), (Lines{"Searching .smf files...", "", "Starting...", "", "a.wav", "", "Finished.", "",
                                          "", "Files skipped: ", "", "C:\\src\\b.smf"}));
    ASSERT_EQ(job.view.skipped.size(), 1u);
    EXPECT_EQ(job.view.skipped[0].second, "the file is shorter than the 12-byte container header");
    EXPECT_EQ(outcome.skipped, 1u);
}

// The failing file stands between two good ones in list order, so the test shows both that earlier
// work is kept and that the run goes on. Each case breaks one step for x.smf: reading it, making
// its folder or writing its output.
TEST(ExtractionJob, EachKindOfFileFailureSkipsOnlyThatFile) {
    struct Case {
        const char* what;
        // Changes the file system after the three good containers are in place. It may replace
        // x.smf, prepare its output path or make a step fail.
        std::function<void(Job&)> arrange;
    };
    const Case cases[] = {
        {"shorter than the header", [](Job& j) { j.fs.addFile("C:\\src\\bad\\x.smf", "12345"); }},
        {"unreadable", [](Job& j) { j.fs.failRead("C:\\src\\bad\\x.smf"); }},
        {"folder cannot be made", [](Job& j) { j.fs.failCreateFolder("D:\\out\\bad\\"); }},
        {"write fails half way", [](Job& j) { j.fs.failWriteHalfWay("D:\\out\\bad\\x.wav"); }},
        {"read-only output", [](Job& j) { j.fs.addFile("D:\\out\\bad\\x.wav", "old", kReadOnly); }},
        {"hidden output", [](Job& j) { j.fs.addFile("D:\\out\\bad\\x.wav", "old", kHidden); }},
        {"a folder in the way", [](Job& j) { j.fs.addFolder("D:\\out\\bad\\x.wav"); }},
        {"disk full", [](Job& j) { j.fs.setCapacity(j.fs.usedSpace() + 40); }},
    };
    for (const Case& c : cases) {
        Job job;
        job.container("C:\\src\\a.smf", testing::riffFile());
        // The 300 bytes of filler make this sound too big for the 40 bytes left in the "disk full"
        // case, while the two small sounds beside it still fit.
        job.container("C:\\src\\bad\\x.smf", testing::riffFile(std::string(300, 'w')));
        job.container("C:\\src\\z\\z.smf", testing::riffFile());
        // This must come after the containers are added. The first case overwrites x.smf, and the
        // last one measures the used space with the sources already counted.
        c.arrange(job);
        const BatchOutcome outcome = job.run();
        EXPECT_EQ(outcome.converted, 2u) << c.what;
        ASSERT_EQ(job.view.skipped.size(), 1u) << c.what;
        EXPECT_EQ(job.view.skipped[0].first, "C:\\src\\bad\\x.smf") << c.what;
        // What remains differs by case: nothing, the old bytes, a folder or part of a sound. The
        // check therefore asks only that the full new sound is not there.
        EXPECT_NE(job.fs.fileBytes("D:\\out\\bad\\x.wav"), testing::riffFile(std::string(300, 'w'))) << c.what;
        EXPECT_EQ(job.fs.fileBytes("D:\\out\\z\\z.wav"), testing::riffFile()) << c.what << ": later files still convert";
        // A skipped file does not advance the gauge: with 3 files and 1 failure it makes 2
        // advances and stands at 2.
        EXPECT_EQ(job.view.barPosition, 2) << c.what << ": the gauge stands at N - k";
        EXPECT_EQ(job.view.logLines().back(), "C:\\src\\bad\\x.smf") << c.what;
    }
}

// The file lies two levels below the target and the first of them fails. The reason must name that
// level, D:\out\bad\, and not the deeper folder that was wanted in the end.
TEST(ExtractionJob, AFolderThatCannotBeMadeIsNamedWithItsReason) {
    Job job;
    job.container("C:\\src\\bad\\deeper\\x.smf", testing::riffFile());
    job.fs.failCreateFolder("D:\\out\\bad\\");
    job.run();
    ASSERT_EQ(job.view.skipped.size(), 1u);
    EXPECT_EQ(job.view.skipped[0].second, "Cannot create folder D:\\out\\bad\\: Access is denied.");
}

// The job may not rely on having made a folder earlier in the run. Without a fresh look before the
// second file, b and c would fail here. The count stays 3 although a.wav is gone, because it
// counts conversions done and not files still present.
TEST(ExtractionJob, AnOutputFolderRemovedDuringTheRunIsMadeAgain) {
    Job job;
    for (const char* name : {"a", "b", "c"}) job.container(std::string("C:\\src\\sub\\") + name + ".smf", testing::riffFile(name));
    job.pump.everyTurn = [&job](int) {  // once the first file is written
        // The folder is removed once: afterwards a.wav no longer exists, so the condition cannot
        // hold again, and the outputs of b and c are left alone.
        if (job.view.progressText == "File 1/3" && job.fs.fileExists("D:\\out\\sub\\a.wav")) job.fs.removeFolder("D:\\out\\sub");
    };
    const BatchOutcome outcome = job.run();
    EXPECT_EQ(outcome.converted, 3u);
    EXPECT_FALSE(job.fs.fileExists("D:\\out\\sub\\a.wav"));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\sub\\b.wav"), testing::riffFile("b"));
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\sub\\c.wav"), testing::riffFile("c"));
}

// The two sources differ only in case. They are two files on C:, but their outputs are one name on
// D:. The first in list order must win with any number of jobs, whichever thread is quicker, and
// the second is skipped rather than written over it.
TEST(ExtractionJob, TwoSourcesNeverWriteOneOutputOnACaseInsensitiveTarget) {
    // A Linux source tree, a Windows target volume; writes slowed so that
    // parallel files overlap: the later one must wait to see the earlier's output.
    struct Case {
        const char* first;
        const char* second;
        const char* written;  // the earlier file's output, which must keep its sound
    };
    const Case cases[] = {
        {"C:\\src\\A.smf", "C:\\src\\a.smf", "D:\\out\\A.wav"},
        {"C:\\src\\Sub\\a.smf", "C:\\src\\sub\\a.smf", "D:\\out\\Sub\\a.wav"},
    };
    for (const Case& c : cases) {
        for (unsigned jobs : {1u, 2u, 8u}) {
            MemoryFileSystem fs;
            fs.setCaseSensitive('C');
            fs.addFolder("D:\\out");
            fs.addFile(c.first, smf::wrap(testing::riffFile("first")));
            fs.addFile(c.second, smf::wrap(testing::riffFile("second")));
            fs.addFile("C:\\src\\b.smf", smf::wrap(testing::riffFile("b")));
            fs.slowWrites(std::chrono::milliseconds(20));
            RecordingView view;
            ScriptedPump pump;
            AbortFlag abort;
            BatchContext context{view, fs, pump, abort, "C:\\src\\", "D:\\out\\"};
            context.jobs = jobs;
            const BatchOutcome outcome = runExtractionJob(context);
            const std::string what = std::string(c.second) + ", " + std::to_string(jobs) + " jobs";
            // Of the three sources, the first one and b.smf are converted. The clash costs just
            // the second file.
            EXPECT_EQ(outcome.converted, 2u) << what;
            EXPECT_EQ(fs.fileBytes(c.written), testing::riffFile("first")) << what << ": the first file's sound stays";
            ASSERT_EQ(view.skipped.size(), 1u) << what;
            EXPECT_EQ(view.skipped[0].first, c.second) << what;
            // The reason spells the path as the earlier file wrote it, for instance D:\out\A.wav
            // when a.smf is the one skipped.
            EXPECT_EQ(view.skipped[0].second, std::string("an earlier file of this run was already written to ") + c.written)
                << what;
        }
    }
}

// The size seen when the file is opened and the bytes read later disagree. A copy that trusted
// either one alone could leave a truncated or mixed sound, so the file must fail and leave no
// output, while good.smf beside it still converts.
TEST(ExtractionJob, ASourceThatChangesWhileItIsReadFailsAndLeavesNoOutput) {
    struct Case {
        const char* what;
        Bytes whenOpened;
        Bytes whenRead;
    };
    const Bytes whole = smf::wrap(testing::riffFile(std::string(100, 'x')));
    const Case cases[] = {
        {"5 bytes when opened, 40 when read", Bytes(5, 'f'), smf::wrap(testing::riffFile(std::string(24, 'x')))},
        {"cut short during the copy", whole, Bytes(whole.begin(), whole.begin() + 50)},
        {"grown during the copy", whole, [&] { Bytes b = whole; b.resize(300, 'y'); return b; }()},
    };
    for (const Case& c : cases) {
        for (unsigned jobs : {1u, 2u}) {
            Job job;
            job.container("C:\\src\\good.smf", testing::riffFile());
            job.fs.addFile("C:\\src\\moving.smf", c.whenOpened);
            job.fs.changeWhileRead("C:\\src\\moving.smf", c.whenRead);
            BatchContext context = job.context();
            context.jobs = jobs;
            const BatchOutcome outcome = runExtractionJob(context);
            EXPECT_EQ(outcome.converted, 1u) << c.what;
            EXPECT_FALSE(job.fs.fileExists("D:\\out\\moving.wav")) << c.what;
            // Both extensions are checked because the output's name depends on the payload, and
            // the payload is what changes here.
            EXPECT_FALSE(job.fs.fileExists("D:\\out\\moving.mp3")) << c.what;
            ASSERT_EQ(job.view.skipped.size(), 1u) << c.what;
            const std::string reason = job.view.skipped[0].second;
            // Either reason is accepted: the file that has 5 bytes when opened may be refused for
            // its size before the change is noticed.
            EXPECT_TRUE(reason.find("changed while it was read") != std::string::npos ||
                        reason.find("shorter than the 12-byte") != std::string::npos)
                << c.what << ": " << reason;
        }
    }
}

// With keepExisting, a file that is there and not empty is kept, and its content is not judged:
// the text "edited" is enough. Anything else at that path counts as a failure and is not replaced,
// so no case converts a file.
TEST(ExtractionJob, SkipExistingKeepsOnlyASoundFile) {
    struct Case {
        const char* what;
        std::function<void(MemoryFileSystem&)> arrange;
        bool kept;
        // The middle part of the expected reason. It is empty for the kept file, which is not
        // listed as skipped.
        const char* reason;
    };
    const Case cases[] = {
        {"a sound", [](MemoryFileSystem& fs) { fs.addFile("D:\\out\\a.wav", "edited"); }, true, ""},
        {"a folder", [](MemoryFileSystem& fs) { fs.addFolder("D:\\out\\a.wav"); }, false, "exists as a folder"},
        {"an empty file", [](MemoryFileSystem& fs) { fs.addFile("D:\\out\\a.wav", ""); }, false, "exists as an empty file"},
        {"a FIFO", [](MemoryFileSystem& fs) { fs.addOther("D:\\out\\a.wav", "a FIFO"); }, false, "exists as a FIFO"},
        {"a dangling link", [](MemoryFileSystem& fs) { fs.addOther("D:\\out\\a.wav", "a link that leads nowhere"); },
         false, "exists as a link that leads nowhere"},
    };
    for (const Case& c : cases) {
        Job job;
        job.container("C:\\src\\a.smf", testing::riffFile());
        c.arrange(job.fs);
        BatchContext context = job.context();
        context.keepExisting = true;
        const BatchOutcome outcome = runExtractionJob(context);
        EXPECT_EQ(outcome.kept, c.kept ? 1u : 0u) << c.what;
        EXPECT_EQ(outcome.skipped, c.kept ? 0u : 1u) << c.what;
        EXPECT_EQ(outcome.converted, 0u) << c.what << ": nothing replaced";
        if (!c.kept) {
            ASSERT_EQ(job.view.skipped.size(), 1u) << c.what;
            EXPECT_EQ(job.view.skipped[0].second,
                      std::string("its output D:\\out\\a.wav ") + c.reason + ", not a sound to keep");
        }
    }
}

// b.smf was never listed, so it cannot appear among the skipped files, and the log shows no trace
// of it. The count in the outcome is what tells a caller that part of the tree was not searched.
TEST(ExtractionJob, FoldersThatCannotBeListedAreToldToTheView) {
    Job job;
    job.container("C:\\src\\a.smf", testing::riffFile());
    job.container("C:\\src\\locked\\b.smf", testing::riffFile());
    job.fs.failEnumeration("C:\\src\\locked\\");
    const BatchOutcome outcome = job.run();
    EXPECT_EQ(outcome.converted, 1u);
    EXPECT_EQ(outcome.unlistedFolders, 1u) << "once, though both of its passes failed";
    EXPECT_EQ(job.view.logLines(), (Lines{"Searching .smf files...", "", "Starting...", "", "a.wav", "", "Finished."}))
        << "the window's log is as before";
}

// This is the behaviour with keepExisting left at its default: the old output is overwritten
// whole, and no message is shown.
TEST(ExtractionJob, ExistingOutputIsReplacedWithoutAsking) {
    Job job;
    job.container("C:\\src\\a.smf", testing::riffFile("new"));
    job.fs.addFile("D:\\out\\a.wav", "old old old");
    job.run();
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\a.wav"), testing::riffFile("new"));
    EXPECT_TRUE(job.view.messages.empty());
}

// D:\out\a is there already, so the two levels below it are made, parent first. The second file
// needs the same folders and must not create them again.
TEST(ExtractionJob, MirrorStepCreatesMissingFoldersOneLevelAtATime) {
    Job job;
    job.container("C:\\src\\a\\b\\c\\one.smf", testing::riffFile());
    job.container("C:\\src\\a\\b\\c\\two.smf", testing::riffFile());
    job.fs.addFolder("D:\\out\\a");
    job.run();
    EXPECT_EQ(job.fs.createdFolders(), (Lines{"D:\\out\\a\\b\\", "D:\\out\\a\\b\\c\\"}));
    EXPECT_TRUE(job.fs.fileExists("D:\\out\\a\\b\\c\\two.wav"));
}

// Numbering starts at f0, so "File 3/10" is f2: it is completed and f3 is not begun. An aborted
// run still closes normally, with "Finished." in the log and the caption back to Close.
TEST(ExtractionJob, AbortDuringAFileCompletesItAndStartsNoOther) {
    Job job;
    for (int i = 0; i < 10; ++i) job.container("C:\\src\\f" + std::to_string(i) + ".smf", testing::riffFile());
    job.abortAfter("File 3/10");
    const BatchOutcome outcome = job.run();
    EXPECT_EQ(outcome.converted, 3u);
    EXPECT_TRUE(outcome.aborted);
    EXPECT_TRUE(job.fs.fileExists("D:\\out\\f2.wav"));
    EXPECT_FALSE(job.fs.fileExists("D:\\out\\f3.wav"));
    EXPECT_EQ(job.view.logLines().back(), "Finished.");
    EXPECT_EQ(job.view.closeCaption, "Close");
}

// From f2 on every file is too short to convert. If the flag were looked at only after a success,
// all eight would be tried and listed. One skipped file proves that the failing path checks it
// too.
TEST(ExtractionJob, AbortIsTakenInAfterAFailedFileToo) {
    Job job;
    job.container("C:\\src\\f0.smf", testing::riffFile());
    job.container("C:\\src\\f1.smf", testing::riffFile());
    for (int i = 2; i < 10; ++i) job.fs.addFile("C:\\src\\f" + std::to_string(i) + ".smf", "bad");
    job.abortAfter("File 3/10");  // the third file fails
    const BatchOutcome outcome = job.run();
    EXPECT_EQ(outcome.converted, 2u);
    EXPECT_EQ(outcome.skipped, 1u) << "no file after the aborted one is started";
    EXPECT_EQ(job.view.logLines().back(), "C:\\src\\f2.smf");
}

TEST(ExtractionJob, AnAbortBeforeTheStartClearsOrStandsAsTheFrontEndAsks) {
    for (const bool keep : {false, true}) {
        Job job;  // the window's Start forgets an earlier Abort; the command line's Ctrl-C before the start stands
        job.container("C:\\src\\a.smf", testing::riffFile());
        job.abort.set();
        BatchContext context = job.context();
        context.keepEarlierAbort = keep;
        const BatchOutcome outcome = runExtractionJob(context);
        EXPECT_EQ(outcome.converted, keep ? 0u : 1u) << keep;
        EXPECT_EQ(outcome.aborted, keep) << keep;
    }
}

TEST(ExtractionJob, AbortDuringTheSearch) {
    {
        Job job;  // before any file was found
        job.container("C:\\src\\sub\\a.smf", testing::riffFile());
        // Turn 1 comes before the subfolder is searched. Nothing has been found by then, so the
        // run ends just as it does for an empty tree.
        job.pump.at[1] = [&job] { job.abort.set(); };
        job.run();
        EXPECT_EQ(job.view.logLines(), (Lines{"Searching .smf files...", "", "No .smf files found.", ""}));
    }
    {
        Job job;  // after the root's own file was found
        job.container("C:\\src\\a.smf", testing::riffFile());
        job.container("C:\\src\\sub\\b.smf", testing::riffFile());
        // By turn 2 a.smf is listed and sub is not yet searched. The run goes on to "Starting..."
        // with that one file but converts nothing, so two empty lines meet before "Finished."
        job.pump.at[2] = [&job] { job.abort.set(); };
        job.run();
        EXPECT_EQ(job.view.logLines(), (Lines{"Searching .smf files...", "", "Starting...", "", "", "Finished."}));
        EXPECT_FALSE(job.fs.fileExists("D:\\out\\a.wav"));
        // A maximum of 0 means that one file was listed, since two would give 1. No advance
        // appears because no file was started.
        EXPECT_EQ(job.view.callsStartingWith("bar "),
                  (Lines{"bar position 0", "bar min 0", "bar max 0", "bar show", "bar hide"}));
    }
}

TEST(ExtractionJob, StartClearsAnAbortLeftFromAnEarlierRun) {
    Job job;
    job.container("C:\\src\\a.smf", testing::riffFile());
    job.abort.set();
    EXPECT_EQ(job.run().converted, 1u);
}

// C:\src must not act as a mere text prefix, or C:\src1 would match it as well. The three files at
// the end are the two sources and the one output.
TEST(ExtractionJob, FolderTextsWithoutFinalSeparatorMeanThatFolder) {
    Job job("C:\\src", "D:\\out");
    job.container("C:\\src\\speech\\a.smf", testing::riffFile());
    job.container("C:\\src1\\sibling.smf", testing::riffFile());
    job.run();
    EXPECT_EQ(job.fs.fileBytes("D:\\out\\speech\\a.wav"), testing::riffFile());
    EXPECT_EQ(job.view.logLines()[4], "speech\\a.wav");
    // Index 4 above is the first file's line, after the two headings with their empty lines.
    EXPECT_EQ(job.fs.allFiles().size(), 3u) << "the sibling folder C:\\src1 is not searched";
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

// The same run with several files converted at once: what the view sees does not change.
struct ParallelRun : testing::BatchRun {
    // Sixty files go round seven folders. Every third one is an MP3 head and the others are sounds
    // that grow by 10 bytes with each number, so mixed-up outputs would show. short.smf fails in
    // every run. arrange comes last, so that it can break files already added and measure the
    // space they use.
    explicit ParallelRun(const std::function<void(MemoryFileSystem&)>& arrange) {
        fs.addFolder("D:\\out");
        for (int i = 0; i < 60; ++i) {
            const std::string name = "C:\\src\\d" + std::to_string(i % 7) + "\\f" + std::to_string(i) + ".smf";
            fs.addFile(name, smf::wrap(i % 3 == 0 ? taggedMp3Head() : testing::riffFile(std::string(static_cast<std::size_t>(i) * 10, 'x'))));
        }
        fs.addFile("C:\\src\\d3\\short.smf", "short");
        if (arrange) arrange(fs);
    }
    BatchOutcome run(unsigned jobs) {
        // Inside its own initializer the name context already means the new variable, so this-> is
        // needed to reach the inherited method.
        BatchContext context = this->context();
        context.jobs = jobs;
        return runExtractionJob(context);
    }
};

// The run with one job is the reference. Each run gets a fresh file system, since outputs left by
// one would change the next. Equal view calls and equal pump turns mean that the window is driven
// in list order, not in the order in which threads finish.
THREADED_TEST(ExtractionJobInParallel, EveryNumberOfJobsGivesTheSameFilesAndTheSameWindow) {
    struct Case {
        const char* what;
        std::function<void(MemoryFileSystem&)> arrange;
    };
    const Case cases[] = {
        {"clean", nullptr},
        {"unreadable and half-written files",
         [](MemoryFileSystem& fs) {
             fs.failRead("C:\\src\\d2\\f9.smf");
             fs.failWriteHalfWay("D:\\out\\d5\\f40.wav");
             fs.failCreateFolder("D:\\out\\d4\\");
         }},
        {"two outputs of one name", [](MemoryFileSystem& fs) { fs.addFile("C:\\src\\d1\\f1.SMF.smf", smf::wrap(testing::riffFile())); }},
    };
    for (const Case& c : cases) {
        ParallelRun one(c.arrange);
        const BatchOutcome sequential = one.run(1);
        for (unsigned jobs : {2u, 8u}) {
            ParallelRun several(c.arrange);
            const BatchOutcome outcome = several.run(jobs);
            EXPECT_EQ(several.view.calls, one.view.calls) << c.what << ", " << jobs << " jobs";
            EXPECT_EQ(several.view.skipped, one.view.skipped) << c.what << ", " << jobs << " jobs";
            EXPECT_EQ(several.pump.turns, one.pump.turns) << c.what;
            EXPECT_EQ(outcome.converted, sequential.converted) << c.what;
            for (const std::string& file : one.fs.allFiles())
                EXPECT_EQ(several.fs.fileBytes(file), one.fs.fileBytes(file)) << c.what << ": " << file;
            // The loop above goes over the reference's files, so a surplus file in the parallel
            // run would escape it. Comparing the two lists catches that.
            EXPECT_EQ(several.fs.allFiles(), one.fs.allFiles()) << c.what;
        }
    }
}

// Which files fail depends on which thread writes first, so no names can be expected. What must
// hold is the order of the skipped list. The sounds hold 12000 bytes of filler against 9000 free,
// so some must fail besides short.smf.
THREADED_TEST(ExtractionJobInParallel, DiskFullFailsWholeFilesListedInListOrder) {
    ParallelRun run([](MemoryFileSystem& fs) { fs.setCapacity(fs.usedSpace() + 9000); });
    std::vector<std::string> listed;
    NoEvents events;
    AbortFlag noAbort;
    // The same search is made here first, to get the list order that the job's skipped files are
    // measured against.
    FindFiles({run.fs, events, noAbort}, "C:\\src\\", "*.smf", listed);
    const BatchOutcome outcome = run.run(4);
    EXPECT_GT(outcome.skipped, 1u);
    std::vector<std::size_t> positions;
    // Each skipped path becomes its place in the list, so sorted places mean list order. The paths
    // themselves need not be in alphabetical order.
    for (const auto& [path, reason] : run.view.skipped)
        positions.push_back(static_cast<std::size_t>(std::find(listed.begin(), listed.end(), path) - listed.begin()));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "skipped files are listed in list order";
    for (const std::string& file : run.fs.allFiles()) {
        if (file.rfind("D:\\OUT\\", 0) != 0) continue;
        const std::vector<std::uint8_t> bytes = run.fs.fileBytes(file);
        EXPECT_TRUE(bytes == taggedMp3Head() || (bytes.size() >= 4 && bytes[0] == 'R')) << file << " is whole";
    }
}

THREADED_TEST(ExtractionJobInParallel, NoFileIsStartedOnceTheFlagIsSet) {
    // Many files of one folder go to one thread in a run: the flag must stop
    // the run too, not only the handing out of runs. Set while a write ends,
    // as Ctrl-C may come at any moment.
    for (unsigned jobs : {1u, 2u, 8u}) {
        Job job;
        for (int i = 0; i < 600; ++i) job.container("C:\\src\\f" + std::to_string(1000 + i) + ".smf", testing::riffFile());
        // Atomic because the hook may be called from several threads at once. The increment gives
        // the value 20 to exactly one of them, so the flag is set once.
        std::atomic<int> writes = 0;
        job.fs.afterEachWrite([&](const std::string&) {
            if (++writes == 20) job.abort.set();
        });
        BatchContext context = job.context();
        context.jobs = jobs;
        const BatchOutcome outcome = runExtractionJob(context);
        EXPECT_TRUE(outcome.aborted);
        // When the 20th write ends, each of the other threads may still have one file in hand.
        // With 8 jobs that allows 20 + 7 = 27 writes, and with 1 job exactly 20.
        EXPECT_LE(writes.load(), 20 + static_cast<int>(jobs) - 1) << jobs << " jobs: only files in hand are completed";
        EXPECT_EQ(outcome.converted, static_cast<std::size_t>(writes.load())) << "every file written is reported";
        EXPECT_EQ(job.view.logLines().back(), "Finished.");
    }
}

// The log of a full run with one job gives the expected order. How many files are completed after
// the abort varies with the threads, so the checks ask for order and completeness, not for an
// exact count.
THREADED_TEST(ExtractionJobInParallel, AbortStartsNoFurtherFileAndKeepsTheLogInOrder) {
    ParallelRun one(nullptr);
    one.run(1);
    const std::vector<std::string> fullLog = one.view.logLines();
    for (unsigned jobs : {1u, 2u, 8u}) {
        ParallelRun run(nullptr);
        run.pump.everyTurn = [&run](int) {
            // Four lines come before the first file: the two headings, each with an empty line. A
            // log of 14 lines therefore holds ten files.
            if (run.view.logLines().size() >= 4 + 10) run.abort.set();  // after the 10th logged file
        };
        const BatchOutcome outcome = run.run(jobs);
        EXPECT_TRUE(outcome.aborted);
        EXPECT_GE(outcome.converted, 10u);
        EXPECT_LE(outcome.converted, 10u + 64u * jobs) << "no file started after the abort was seen";
        const std::vector<std::string> log = run.view.logLines();
        // An empty line and "Finished." follow the files, hence the 2. The log may be longer,
        // because skipped files are listed after that.
        ASSERT_GE(log.size(), 4u + outcome.converted + 2u);
        // Files other threads had in hand are completed, the rest of each run is not
        // started: the log is the sequential run's with gaps, in the same order.
        EXPECT_TRUE(std::equal(log.begin(), log.begin() + 4 + 10, fullLog.begin())) << jobs << " jobs";
        EXPECT_TRUE(std::includes(fullLog.begin() + 4, fullLog.end() - 2, log.begin() + 4,
                                  log.begin() + 4 + static_cast<long>(outcome.converted),
                                  [&](const std::string& a, const std::string& b) {
                                      // Lines are ordered by their place in the full log, so the
                                      // comparison follows list order and not the alphabet.
                                      const auto at = [&](const std::string& line) {
                                          return std::find(fullLog.begin(), fullLog.end(), line) - fullLog.begin();
                                      };
                                      return at(a) < at(b);
                                  }))
            << jobs << " jobs: in list order";
        // The entry at 4 + converted is the empty line, so "Finished." stands one further on.
        EXPECT_EQ(log[4 + outcome.converted + 1], "Finished.");
        std::size_t outputs = 0;
        for (const std::string& file : run.fs.allFiles())
            if (file.rfind("D:\\OUT\\", 0) == 0) {
                ++outputs;
                EXPECT_EQ(run.fs.fileBytes(file), one.fs.fileBytes(file)) << file << " is complete";
            }
        // An output on disk without a line in the log would mean that a file completed after the
        // abort was lost from the report.
        EXPECT_EQ(outputs, outcome.converted) << "every file written is logged";
    }
}

}  // namespace
}  // namespace tamblet
