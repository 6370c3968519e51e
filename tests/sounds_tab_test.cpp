// Facts about the "Sounds" tab's logic, heard through a recording audio
// output: what it lists, what it plays and when it stops, where a click in
// the waveform leads, what it says without a device, and what it extracts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "formats/smf.h"
#include "support/threaded.h"
#include "support/wait_until.h"
#include "support/bytes.h"
#include "support/memory_file_system.h"
#include "support/recording_audio_out.h"
#include "support/recording_view.h"
#include "support/sga_writer.h"
#include "support/wave_fixture.h"
#include "ui/sounds_tab.h"

namespace tamblet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 16-bit mono PCM WAVE file of frames samples, each sample telling its frame and the sound apart.
Bytes pcmSound(std::uint32_t frames, int tone) {
    return testing::pcmWave(frames, 8000, [tone](std::uint32_t i) { return static_cast<std::int16_t>(tone * 1000 + i % 1000); });
}

class RecordingTabView final : public ui::SoundsTabView {
public:
    void setSourceText(const std::string& text) override { source = text; }
    void setStatusText(const std::string& text) override { status = text; }
    void setPositionText(const std::string& text) override { position = text; }
    void setPlayCaption(const std::string& caption) override { play = caption; }
    void rowsReset() override { ++resets; }
    void cellsChanged() override { ++cellChanges; }
    void waveformChanged() override { ++waveforms; }
    void selectRow(int row) override { selected = row; }
    void setPlayEnabled(bool enabled) override { playEnabled = enabled; }
    void setExtractCaption(const std::string& caption) override { extractCaption = caption; }
    void setEditsText(const std::string& text) override { edits = text; }
    void setAbEnabled(bool enabled) override { abEnabled = enabled; }
    void setCompareText(const std::string& text) override { compare = text; }
    std::string extractCaption, edits, compare;
    bool abEnabled = false;
    int selected = -1;
    bool playEnabled = true;
    std::string source, status, position, play;
    int resets = 0, waveforms = 0, cellChanges = 0;
};

struct TabFixture {
    testing::MemoryFileSystem disk;
    testing::ScriptedRegistry registry;
    testing::ScriptedDialogs dialogs;
    testing::RecordingAudioOut audio;
    RecordingTabView view;
    std::unique_ptr<ui::SoundsTab> tab;

    TabFixture() {
        disk.addFile("C:\\mod\\speech\\hello.smf", smf::wrap(pcmSound(4000, 1)));
        disk.addFile("C:\\mod\\weapons\\rifle_01.wav", pcmSound(800, 2));
        disk.addFile("C:\\mod\\weapons\\rifle_02.smf", smf::wrap(pcmSound(1600, 3)));
        tab = std::make_unique<ui::SoundsTab>(ui::SoundsTabServices{view, audio, disk, registry, dialogs});
    }
    // Ticks as the window's timer would until the source is found and read, and the extraction done.
    void settleSearch() {
        testing::waitUntil([&] { return !tab->searching() && !tab->extracting(); }, [&] { tab->tick(); });
    }
    // count sounds in C:\many, listed, all of them chosen, and C:\out the folder "Extract selected" will be given.
    std::vector<int> manySoundsChosen(int count) {
        for (int i = 0; i < count; ++i) disk.addFile("C:\\many\\s" + std::to_string(10000 + i) + ".wav", pcmSound(20, 1));
        disk.addFolder("C:\\out");
        tab->openFolder("C:\\many");
        settle();
        std::vector<int> rows(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i)] = i;
        dialogs.folderAnswers = {"C:\\out"};
        return rows;
    }
    // Ticks as the window's timer would until the catalog (and the selected sound's waveform) is in.
    void settle(bool waveform = false) {
        testing::waitUntil([&] { return tab->catalogReady() && (!waveform || tab->waveformColumns(1)[0].high != 0); }, [&] { tab->tick(); });
    }
};

THREADED_TEST(SoundsTab, ListsTheFolderWhenNoGameIsFoundAndFiltersAsTyped) {
    TabFixture f;
    f.tab->showFirstTime("C:\\mod");
    ASSERT_TRUE(testing::waitUntil([&] { return f.tab->catalogReady(); }, [&] { f.tab->tick(); }));
    EXPECT_EQ(f.view.source, "C:\\mod");
    EXPECT_EQ(f.view.status, "3 sounds");
    EXPECT_EQ(f.tab->cell(0, 0), "hello.smf");
    EXPECT_EQ(f.tab->cell(0, 1), "speech\\");
    EXPECT_EQ(f.tab->cell(0, 2), "WAVE PCM");
    EXPECT_EQ(f.tab->cell(0, 3), "8000");
    EXPECT_EQ(f.tab->cell(0, 6), "0:00.500");
    EXPECT_EQ(f.view.selected, -1) << "nothing chosen before a filter";
    f.tab->filterChanged("RIFLE");
    EXPECT_EQ(f.tab->rowCount(), 2);
    EXPECT_EQ(f.view.status, "2 of 3 sounds");
    EXPECT_EQ(f.view.selected, 0) << "the first sound found is the current one: Space plays it";
    EXPECT_TRUE(f.view.playEnabled);
    f.tab->sortBy(CatalogColumn::Length, true);
    EXPECT_EQ(f.tab->cell(0, 0), "rifle_02.smf");
}

// A source typed or pasted into the source line, then Enter.
THREADED_TEST(SoundsTab, ATypedSourceIsOpenedOrSaidToBeMissing) {
    struct Case {
        const char* typed;
        int rows;
        const char* status;  // "" where the sounds are listed
    };
    const Case cases[] = {
        {"C:\\mod", 3, ""},
        {"\"C:\\mod\\\"", 3, ""},  // as Explorer copies a path
        {"C:\\one.sga", 1, ""},
        {"C:\\one.sga; C:\\two.sga", 2, ""},
        {"C:\\nothing", 0, "Not found: C:\\nothing is neither a folder nor a .sga archive."},
        {"C:\\one.sga; C:\\mod\\speech\\hello.smf", 0, "Not found: C:\\mod\\speech\\hello.smf is neither a folder nor a .sga archive."},
    };
    for (const Case& c : cases) {
        TabFixture f;
        f.disk.addFile("C:\\one.sga", testing::makeArchive({{"sound\\a.smf", smf::wrap(pcmSound(10, 4)), true}}));
        f.disk.addFile("C:\\two.sga", testing::makeArchive({{"sound\\b.smf", smf::wrap(pcmSound(10, 5)), true}}));
        f.tab->sourceEntered(c.typed);
        f.settleSearch();
        EXPECT_EQ(f.tab->rowCount(), c.rows) << c.typed;
        if (*c.status != '\0') {
            EXPECT_EQ(f.view.status, c.status) << c.typed;
        }
    }
}

THREADED_TEST(SoundsTab, PlaysStopsSwitchesSeeksAndEnds) {
    TabFixture f;
    f.tab->openFolder("C:\\mod");
    f.settle();
    f.tab->currentRowChanged(0);
    f.settle(true);
    EXPECT_EQ(f.audio.starts, 0) << "selecting does not play";
    f.tab->playClicked();
    ASSERT_EQ(f.audio.starts, 1);
    EXPECT_EQ(f.view.play, "Stop");
    f.audio.play(100);
    EXPECT_EQ(f.audio.heard.front(), 1000);
    EXPECT_EQ(f.audio.heard.back(), 1099);
    f.tab->tick();
    EXPECT_EQ(f.view.position, "0:00.013 / 0:00.500");

    // Moving to another row while playing plays that one.
    f.tab->currentRowChanged(1);
    EXPECT_EQ(f.audio.starts, 2);
    f.audio.play(10);
    EXPECT_EQ(f.audio.heard.front(), 2000);

    // A click in the middle of the waveform plays from the middle.
    f.settle(true);
    f.tab->seek(0.5);
    f.audio.play(1);
    EXPECT_EQ(f.audio.heard.front(), 2400);

    // To the end: the button says Play again.
    f.audio.play(10000);
    EXPECT_FALSE(f.audio.playing());
    f.tab->tick();
    EXPECT_EQ(f.view.play, "Play");
    EXPECT_EQ(f.audio.heard.size(), 400u);

    // Space while playing stops at once.
    f.tab->playClicked();
    f.tab->playClicked();
    EXPECT_FALSE(f.audio.playing());
    EXPECT_EQ(f.view.play, "Play");
}

THREADED_TEST(SoundsTab, WithoutADeviceSaysWhyAndTheRestStillWorks) {
    TabFixture f;
    f.audio.deviceReason = "no sound output device was found";
    f.tab->openFolder("C:\\mod");
    f.settle();
    f.tab->currentRowChanged(2);
    f.tab->playClicked();
    EXPECT_EQ(f.view.status, "Cannot play rifle_02.smf: no sound output device was found");
    EXPECT_EQ(f.view.play, "Play");
    f.tab->currentRowChanged(1);
    EXPECT_EQ(f.view.status, "3 sounds") << "the status follows the selection";
    f.tab->filterChanged("hello");
    EXPECT_EQ(f.tab->rowCount(), 1);
}

THREADED_TEST(SoundsTab, ExtractsTheSelectedSoundsAndKeepsWhatTheyReplace) {
    TabFixture f;
    f.disk.addFolder("C:\\out");
    f.disk.addFile("C:\\out\\weapons\\rifle_02.wav", Bytes{'e', 'd', 'i', 't'});
    f.tab->openFolder("C:\\mod");
    f.settle();
    f.dialogs.folderAnswers = {"C:\\out"};
    f.tab->extractSelected({0, 2});
    EXPECT_EQ(f.view.extractCaption, "Abort") << "while it runs";
    f.settleSearch();
    EXPECT_EQ(f.view.extractCaption, "Extract selected...");
    EXPECT_EQ(f.view.status, "3 sounds");
    EXPECT_EQ(f.dialogs.prompts.back(), "Select the folder that receives the sounds:");
    EXPECT_EQ(f.disk.fileBytes("C:\\out\\speech\\hello.wav"), pcmSound(4000, 1));
    EXPECT_EQ(f.disk.fileBytes("C:\\out\\weapons\\rifle_02.wav"), pcmSound(1600, 3));
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].first, "information Extract selected");
    EXPECT_EQ(f.dialogs.boxes[0].second,
              "2 sounds written to C:\\out\\; 1 replaced, replaced files kept in C:\\out\\.tamblet-backup\\" +
                  f.dialogs.boxes[0].second.substr(f.dialogs.boxes[0].second.find("backup\\") + 7, 15) +
                  "\\.\n\nspeech\\hello.wav\nweapons\\rifle_02.wav\n");
}

THREADED_TEST(SoundsTab, RestorePutsBackTheRunChosenAndKeepsWhatStoodThere) {
    TabFixture f;
    f.disk.addFile("C:\\out\\weapons\\rifle_02.wav", Bytes{'e', 'd', 'i', 't'});
    f.tab->openFolder("C:\\mod");
    f.settle();
    f.dialogs.folderAnswers = {"C:\\out"};
    f.tab->extractSelected({2});
    f.settleSearch();
    ASSERT_EQ(f.disk.fileBytes("C:\\out\\weapons\\rifle_02.wav"), pcmSound(1600, 3));

    // Cancelled at the list: nothing moves.
    f.dialogs.folderAnswers = {"C:\\out", "C:\\out"};
    f.tab->restoreClicked();
    ASSERT_EQ(f.dialogs.choices.size(), 1u);
    EXPECT_EQ(f.dialogs.choices[0].front(), "Put back the files replaced by the run of:");
    EXPECT_EQ(f.dialogs.choices[0].back(), "current 0") << "the last run chosen at first";
    EXPECT_NE(f.dialogs.choices[0][1].find("  1 file"), std::string::npos) << f.dialogs.choices[0][1];
    EXPECT_EQ(f.disk.fileBytes("C:\\out\\weapons\\rifle_02.wav"), pcmSound(1600, 3));

    f.dialogs.chooseAnswers = {0};
    f.dialogs.boxes.clear();
    f.tab->restoreClicked();
    EXPECT_EQ(f.disk.fileBytes("C:\\out\\weapons\\rifle_02.wav"), (Bytes{'e', 'd', 'i', 't'}));
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].first, "information Restore");
    EXPECT_NE(f.dialogs.boxes[0].second.find("1 of 1 file of "), std::string::npos) << f.dialogs.boxes[0].second;
    EXPECT_NE(f.dialogs.boxes[0].second.find(" put back in C:\\out\\; 1 replaced, replaced files kept in C:\\out\\.tamblet-backup\\"),
              std::string::npos)
        << f.dialogs.boxes[0].second;

    // A folder without backups says so.
    f.disk.addFolder("C:\\empty");
    f.dialogs.folderAnswers = {"C:\\empty"};
    f.dialogs.boxes.clear();
    f.tab->restoreClicked();
    EXPECT_EQ(f.dialogs.boxes, (std::vector<std::pair<std::string, std::string>>{
                                   {"information Restore", "No replaced files are kept in C:\\empty\\."}}));
}

THREADED_TEST(SoundsTab, ExtractingThousandsCountsAbortsAndSaysAScreenfulOfNames) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "aborted" : "to the end");
        TabFixture f;
        const std::vector<int> rows = f.manySoundsChosen(3000);
        f.tab->extractSelected(rows);
        f.tab->tick();
        EXPECT_EQ(f.view.status.rfind("Extracting ", 0), 0u) << f.view.status;
        if (abort) f.tab->extractSelected(rows);  // the button says "Abort" now
        f.settleSearch();
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        const std::string& box = f.dialogs.boxes[0].second;
        EXPECT_LE(std::count(box.begin(), box.end(), '\n'), 30) << "a screenful";
        if (abort) {
            EXPECT_NE(box.find("; aborted: "), std::string::npos) << box;
            EXPECT_LT(f.disk.allFiles().size(), 6000u);
        } else {
            EXPECT_EQ(box.substr(0, 33), "3000 sounds written to C:\\out\\.\n\n");
            EXPECT_NE(box.find("s10000.wav\n"), std::string::npos);
            EXPECT_NE(box.find("\u2026 and 2 975 more\n"), std::string::npos) << box;
            EXPECT_EQ(f.disk.fileBytes("C:\\out\\s12999.wav"), pcmSound(20, 1));
        }
    }
}

THREADED_TEST(SoundsTab, ClosedWhileExtractingStopsTheExtractionAndWaitsForIt) {
    TabFixture f;
    f.tab->extractSelected(f.manySoundsChosen(2000));
    f.tab.reset();  // as the window's close does, while the extraction runs
    EXPECT_TRUE(f.dialogs.boxes.empty()) << "no summary once the window is gone";
    EXPECT_LT(f.disk.allFiles().size(), 4000u);
}

THREADED_TEST(SoundsTab, DoesNotSearchTheStartFolderUnasked) {
    TabFixture f;
    f.tab->showFirstTime("C:\\", false);
    f.settleSearch();
    EXPECT_EQ(f.view.status, "Pick a folder of sounds, or the game's archives, with the buttons above.");
    EXPECT_EQ(f.tab->catalog(), nullptr);
    f.dialogs.folderAnswers = {"C:\\mod"};
    f.tab->btnSoundsFolderClick();
    f.settle();
    EXPECT_EQ(f.tab->rowCount(), 3);
}

THREADED_TEST(SoundsTab, OpensTheGamesArchivesWhenTheGameIsFound) {
    TabFixture f;
    f.registry.value = "C:\\Games\\CoH";
    f.disk.addFile("C:\\Games\\CoH\\WW2\\Archives\\Sound.sga",
                   testing::makeArchive({{"sound\\wav\\rifle.smf", smf::wrap(pcmSound(10, 4)), true}}));
    f.tab->showFirstTime("C:\\mod");
    EXPECT_TRUE(f.tab->searching()) << "found and opened on the catalog's thread";
    f.settle();
    EXPECT_EQ(f.view.source, "C:\\Games\\CoH\\WW2\\Archives\\Sound.sga");
    ASSERT_EQ(f.tab->rowCount(), 1);
    EXPECT_EQ(f.tab->cell(0, 1), "sound\\wav\\");
}

THREADED_TEST(SoundsTab, ThroughTheGamesModuleEachSoundIsListedOnceWithItsDataSource) {
    TabFixture f;
    f.registry.value = "C:\\Games\\CoH";
    const auto archive = [&](const std::string& name, const std::vector<std::string>& paths, int seed) {
        std::vector<testing::ArchiveMember> members;
        for (const std::string& path : paths) members.push_back({path, smf::wrap(pcmSound(10, seed)), true});
        f.disk.addFile("C:\\Games\\CoH\\WW2\\Archives\\" + name + ".sga", testing::makeArchive(members));
    };
    archive("WW2Sound", {"sound\\wav\\rifle.smf"}, 1);
    archive("WW2SoundLow", {"sound\\wav\\wind.smf", "sound\\wav\\rain.smf"}, 2);
    archive("WW2SoundHigh", {"sound\\wav\\wind.smf"}, 3);
    f.disk.addFile("C:\\Games\\CoH\\WW2.module",
                   testing::bytesOf("[global]\r\nModFolder = WW2\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n"
                                    "[data:sound_low]\r\narchive.01 = WW2\\Archives\\WW2SoundLow\r\n"
                                    "[data:sound_high]\r\narchive.01 = WW2\\Archives\\WW2SoundHigh\r\n"));
    f.tab->showFirstTime("C:\\mod");
    f.settle();
    EXPECT_EQ(f.view.source, "C:\\Games\\CoH\\WW2.module");
    std::vector<std::string> rows;
    for (int row = 0; row < f.tab->rowCount(); ++row) rows.push_back(f.tab->cell(row, 0) + " " + f.tab->cell(row, 7));
    EXPECT_EQ(rows, (std::vector<std::string>{"rifle.smf common", "wind.smf sound_high", "rain.smf sound_low"}));
}

THREADED_TEST(SoundsTab, ArchivesArePickedSeveralAtOnceAndTheGameButtonGoesBack) {
    TabFixture f;
    f.disk.addFile("C:\\a\\One.sga", testing::makeArchive({{"sound\\one.smf", smf::wrap(pcmSound(10, 4)), true}}));
    f.disk.addFile("C:\\a\\Two.sga", testing::makeArchive({{"sound\\two.smf", smf::wrap(pcmSound(10, 5)), true}}));
    f.dialogs.openManyAnswers = {{"C:\\a\\One.sga", "C:\\a\\Two.sga"}};
    f.tab->btnSoundsArchivesClick();
    f.settle();
    EXPECT_EQ(f.dialogs.opened.back().first, "*.sga");
    EXPECT_EQ(f.tab->rowCount(), 2);

    // No game: the tab says why and lists nothing.
    f.tab->btnSoundsGameClick();
    f.settleSearch();
    EXPECT_EQ(f.view.status, "The game was not found: its install folder is not recorded, or names no folder");
    EXPECT_EQ(f.tab->rowCount(), 0);
    EXPECT_FALSE(f.view.playEnabled);

    f.registry.value = "C:\\a\\Game";
    f.disk.addFile("C:\\a\\Game\\WW2\\Archives\\Sound.sga", testing::makeArchive({{"s\\x.smf", smf::wrap(pcmSound(10, 6)), true}}));
    f.tab->btnSoundsGameClick();
    f.settle();
    EXPECT_EQ(f.view.source, "C:\\a\\Game\\WW2\\Archives\\Sound.sga");
    EXPECT_EQ(f.tab->rowCount(), 1);

    // An archive that cannot be read: the reason, with its path.
    f.disk.addFile("C:\\a\\Bad.sga", Bytes{'n', 'o'});
    f.tab->openArchives({"C:\\a\\Bad.sga"});
    f.settleSearch();
    EXPECT_NE(f.view.status.find("C:\\a\\Bad.sga"), std::string::npos) << f.view.status;
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

// A 8000 Hz sound of level everywhere (a click at both ends), or rising from silence when shaped.
Bytes levelSound(std::uint32_t frames, std::int16_t level, std::uint32_t rate = 8000) {
    return testing::pcmWave(frames, rate, [level](std::uint32_t) { return level; });
}

// The first tab extracted into the edits folder: what the tab shows of the edits is read again.
THREADED_TEST(SoundsTab, EditsAreReadAgainWhenAnotherJobWritesIntoTheirFolder) {
    TabFixture f;
    f.disk.addFolder("C:\\edits");
    f.tab->openFolder("C:\\mod");
    f.tab->setEditsFolder("C:\\edits");
    f.settle();
    testing::waitUntil([&] { return !f.tab->checkingEdits(); }, [&] { f.tab->tick(); });
    ASSERT_EQ(f.tab->cell(2, 0), "rifle_02.smf");
    EXPECT_EQ(f.tab->cell(2, ui::kEditColumn), "");
    f.disk.addFile("C:\\edits\\weapons\\rifle_02.wav", levelSound(1600, 20000));
    f.tab->filesChangedIn("D:\\elsewhere\\");
    testing::waitUntil([&] { return !f.tab->checkingEdits(); }, [&] { f.tab->tick(); });
    EXPECT_EQ(f.tab->cell(2, ui::kEditColumn), "") << "another folder: not read again";
    f.tab->filesChangedIn("c:\\EDITS");
    testing::waitUntil([&] { return !f.tab->checkingEdits() && f.tab->cell(2, ui::kEditColumn) != ""; }, [&] { f.tab->tick(); },
                       std::chrono::seconds(20));
    EXPECT_EQ(f.tab->cell(2, ui::kEditColumn), "same");
}

THREADED_TEST(SoundsTab, EditsAreMarkedCheckedAndHeardInTurnWithTheOriginal) {
    TabFixture f;
    // rifle_02's edit differs and holds one level (a DC offset); hello's is its original's very sound (no edit);
    // rifle_01's is of another rate and as long; a file at no sound's path is not listed.
    f.disk.addFile("C:\\edits\\weapons\\rifle_02.wav", levelSound(1600, 20000));
    f.disk.addFile("C:\\edits\\speech\\hello.wav", pcmSound(4000, 1));
    f.disk.addFile("C:\\edits\\WEAPONS\\Rifle_01.WAV", levelSound(1600, 100, 16000));
    f.disk.addFile("C:\\edits\\other.wav", levelSound(100, 100));
    f.tab->openFolder("C:\\mod");
    f.tab->setEditsFolder("C:\\edits");
    f.settle();
    EXPECT_EQ(f.view.edits, "C:\\edits");
    testing::waitUntil([&] { return !f.tab->checkingEdits(); }, [&] { f.tab->tick(); });
    const std::vector<std::vector<std::string>> expected = {
        {"hello.smf", "", ""},
        {"rifle_01.wav", "WAVE PCM 16000 Hz mono 16 bit", "ok"},
        {"rifle_02.smf", "same", "DC"},  // the original is loud at its ends too: no click
    };
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ((std::vector<std::string>{f.tab->cell(row, 0), f.tab->cell(row, ui::kEditColumn), f.tab->cell(row, ui::kChecksColumn)}),
                  expected[static_cast<std::size_t>(row)]);
    // The edits read again: the same rows, their cells drawn again; the list is not reset under the user.
    f.tab->currentRowChanged(2);
    const int resets = f.view.resets, cellChanges = f.view.cellChanges;
    f.tab->setEditsFolder("C:\\edits");
    testing::waitUntil([&] { return !f.tab->checkingEdits(); }, [&] { f.tab->tick(); });
    EXPECT_EQ(f.view.resets, resets);
    EXPECT_GE(f.view.cellChanges, cellChanges + 3);  // taken away, found, checked
    EXPECT_EQ(f.tab->cell(2, ui::kChecksColumn), "DC");
    EXPECT_EQ(f.view.status, "3 sounds");
    f.tab->editedOnlyChanged(true);
    EXPECT_EQ(f.tab->rowCount(), 2);
    EXPECT_EQ(f.view.status, "2 of 3 sounds");
    f.tab->sortBy(static_cast<CatalogColumn>(ui::kEditColumn), true);
    EXPECT_EQ(f.tab->cell(0, 0), "rifle_02.smf");  // "same" after "WAVE..."
    EXPECT_EQ(f.tab->cell(1, 0), "rifle_01.wav");

    // A row without an edit has no A/B; rifle_02's has, and its line compares the two.
    f.tab->editedOnlyChanged(false);
    f.tab->sortBy(CatalogColumn::Name, false);
    f.tab->currentRowChanged(0);
    EXPECT_FALSE(f.view.abEnabled);
    f.tab->currentRowChanged(2);
    EXPECT_TRUE(f.view.abEnabled);
    f.settle(true);
    // The two sounds are measured each on a thread of its own: the line compares them once both are.
    testing::waitUntil([&] { return f.view.compare.find("A (original): ") != std::string::npos; }, [&] { f.tab->tick(); });
    EXPECT_EQ(f.view.compare.find("A (original): "), 0U) << f.view.compare;
    EXPECT_NE(f.view.compare.find("\nB (edit): "), std::string::npos) << f.view.compare;
    EXPECT_NE(f.view.compare.find("   B +16.0 LU (the loudest 400 ms of each)\nchecks: a DC offset of +0.610 of full scale"), std::string::npos) << f.view.compare;

    // Play: both at once, the original heard; A/B: the edit from the same moment, after a 10 ms crossfade, without a gap.
    f.tab->playClicked();
    EXPECT_EQ(f.view.status, "Playing A, the original");
    f.audio.play(400);
    const std::vector<std::int16_t> original(f.audio.heard);
    f.tab->abClicked();
    EXPECT_EQ(f.view.status, "Playing B, the edit: C:\\edits\\weapons\\rifle_02.wav");
    EXPECT_TRUE(f.tab->hearingEdit());
    f.audio.play(400);
    ASSERT_EQ(f.audio.heard.size(), 800u);
    EXPECT_EQ(f.audio.starts, 1);  // one device all along
    for (std::size_t i = 0; i < 400; ++i) EXPECT_EQ(f.audio.heard[i], static_cast<std::int16_t>(3000 + i % 1000)) << i;
    // Sample by sample from the one to the other: never further from both than they are from each other.
    for (std::size_t i = 400; i < 480; ++i) {
        const int a = 3000 + static_cast<int>(i % 1000), b = 20000;
        EXPECT_GE(f.audio.heard[i], std::min(a, b) - 1) << i;
        EXPECT_LE(f.audio.heard[i], std::max(a, b) + 1) << i;
    }
    for (std::size_t i = 481; i < 800; ++i) EXPECT_EQ(f.audio.heard[i], 20000) << i;
    f.tab->abClicked();
    EXPECT_EQ(f.view.status, "Playing A, the original");
    f.tab->stop();
    EXPECT_EQ(f.view.status, "3 sounds");

    // A click in the edit's strip plays the pair from there, the edit heard.
    f.tab->seekEdit(0.5);
    EXPECT_TRUE(f.tab->hearingEdit());
    EXPECT_EQ(f.audio.starts, 2);
    f.audio.play(10);
    EXPECT_EQ(f.audio.heard.front(), 20000);
    EXPECT_NEAR(f.tab->playedFraction(), 0.5, 0.02);
    f.tab->stop();

    // Another rate: the edit is heard at the original's (rifle_01: 8000 Hz), as long as it is.
    f.tab->currentRowChanged(1);
    f.tab->abClicked();
    EXPECT_EQ(f.audio.rate, 8000u);
    f.audio.play(2000);
    EXPECT_NEAR(static_cast<double>(f.audio.heard.size()), 800, 10);  // 0.1 s at 8000 Hz
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

THREADED_TEST(SoundsTab, AnEditOfAnotherRateAndChannelsIsHeardInTheOriginalsFormat) {
    testing::MemoryFileSystem disk;
    disk.addFile("C:\\original.wav", testing::pcmWave(2205, 22050, [](std::uint32_t) { return std::int16_t{8000}; }));
    disk.addFile("C:\\edit.wav", testing::pcmWave(4410, 44100, [](std::uint32_t i) { return static_cast<std::int16_t>(i % 2 ? 24000 : 23000); }, 2));
    testing::RecordingAudioOut audio;
    ui::SoundPlayer player(audio);
    std::string whyNot;
    ASSERT_TRUE(player.playPair(disk, "C:\\original.wav", disk, "C:\\edit.wav", 0, true, whyNot)) << whyNot;
    EXPECT_EQ(audio.rate, 22050u);
    EXPECT_EQ(audio.channelCount, 1);
    audio.play(3000);
    ASSERT_NEAR(static_cast<double>(audio.heard.size()), 2205, 2);
    // Away from the resampler's edges, the edit's level: the two channels' average.
    for (std::size_t i = 200; i < 2000; ++i) EXPECT_NEAR(audio.heard[i], 23500, 400) << i;
}

}  // namespace
}  // namespace tamblet
