// The "Mod" tab's logic with a recording view, on an in-memory install with
// Windows paths: what it proposes, the build on its thread, the start line,
// Copy, and the game started with the mod.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/threaded.h"
#include "support/wait_until.h"
#include "support/bytes.h"
#include "support/memory_file_system.h"
#include "support/recording_view.h"
#include "support/sga_writer.h"
#include "support/sound_containers.h"
#include "ui/mod_tab.h"

namespace tamblet {
namespace {

// The tab's window as plain fields: the tab reads what a test has put in them and leaves what it
// would show. The fields source and game go both ways, so a text the tab tidies up replaces the
// one the test typed, in the same field.
class RecordingModView final : public ui::ModTabView {
public:
    std::string modName() override { return name; }
    std::string sourceFolder() override { return source; }
    std::string gameFolder() override { return game; }
    bool looseFiles() override { return loose; }
    std::string intoMod() override { return into; }
    void setSourceFolder(const std::string& text) override { source = text; }
    void setGameFolder(const std::string& text) override { game = text; }
    void setIntoChoices(const std::vector<std::string>& mods) override { choices = mods; }
    // The log holds what was appended since the tab last cleared it, so a test can look at its end
    // without counting earlier lines.
    void clearLog() override { log.clear(); }
    void appendLog(const std::string& line) override { log.push_back(line); }
    void setStartLine(const std::string& text) override { startLine = text; }
    void setBuildEnabled(bool enabled) override { buildEnabled = enabled; }
    void setStartEnabled(bool enabled) override { startEnabled = enabled; }
    void copyToClipboard(const std::string& text) override { copied = text; }
    void setModRows(const std::vector<ui::ModRow>& shown) override { rows = shown; }
    std::string chosenMod() override { return chosen; }

    std::string name, source, game, into, startLine, copied, chosen;
    std::vector<ui::ModRow> rows;
    // The two enabled flags begin as true, so an expected false proves that the tab switched the
    // button off.
    bool loose = false, buildEnabled = true, startEnabled = true;
    std::vector<std::string> choices, log;
};

// Takes down each start and reports success without running a program. The error text is left
// untouched.
class RecordingStarter final : public ProgramStarter {
public:
    bool start(const ProgramStart& start, std::string&) override {
        started.push_back(start);
        return true;
    }
    std::vector<ProgramStart> started;
};

// The tab is declared last because members are built in the order of declaration and it is handed
// the five before it. The constructor's body fills the registry and the disk only after the tab
// exists, so tests call showFirstTime to make it look at them.
struct ModTabFixture {
    testing::MemoryFileSystem disk;
    testing::ScriptedRegistry registry;
    testing::ScriptedDialogs dialogs;
    RecordingModView view;
    RecordingStarter starter;
    ui::ModTab tab{{view, disk, registry, dialogs, starter}};

    ModTabFixture() {
        // The game folder is found through this value: showFirstTime puts it in the view's game
        // field.
        registry.value = "C:\\Games\\CoH";
        disk.addFile("C:\\Games\\CoH\\RelicCoH.exe", testing::bytesOf("program"));
        // The game's archive holds a rifle sound at the same path as the packed one below, made
        // with 300 here and 310 there, so the mod's sound is a changed one and not a copy.
        disk.addFile("C:\\Games\\CoH\\WW2\\Archives\\WW2Sound.sga",
                     testing::makeArchive({{"sound\\wav\\weapons\\rifle.smf", testing::toneContainer(300), true}}));
        disk.addFile("C:\\Games\\CoH\\WW2.module",
                     testing::bytesOf("[global]\r\nModFolder = WW2\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n"));
        // Apart from its ModFolder this is the same module as WW2.module, yet only this one is
        // offered as a mod.
        disk.addFile("C:\\Games\\CoH\\Tanks.module",
                     testing::bytesOf("[global]\r\nModFolder = Tanks\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n"));
        disk.addFile("C:\\packed\\sound\\wav\\weapons\\rifle.smf", testing::toneContainer(310));
    }
    // Ticks the tab until its job has ended. The outcome of a job, such as the enabled buttons,
    // the rows and the start line, is to be checked only after this. When no job was started the
    // condition already holds, so the checks that follow must show that something happened.
    void settle() {
        testing::waitUntil([&] { return !tab.building(); }, [&] { tab.tick(); });
    }
};

THREADED_TEST(ModTab, BuildsTheModChecksItAndStartsTheGameWithIt) {
    ModTabFixture f;
    f.tab.showFirstTime("C:\\packed");
    EXPECT_EQ(f.view.game, "C:\\Games\\CoH");
    EXPECT_EQ(f.view.source, "C:\\packed");
    EXPECT_EQ(f.view.choices, (std::vector<std::string>{ui::kModNoOtherMod, "Tanks"})) << "the game's own module is no mod";
    EXPECT_FALSE(f.view.startEnabled);
    // Folders pasted with quotes around them (Explorer's "Copy as path") are read as the first tab reads them.
    f.view.game = "\"C:\\Games\\CoH\"";
    // This text also has spaces outside the quotes. The game field is tidied by gameFolderChanged,
    // while the source field is checked after buildClicked.
    f.view.source = " \"C:\\packed\" ";
    // Emptied so that the same list afterwards can only come from gameFolderChanged filling it
    // again.
    f.view.choices.clear();
    f.tab.gameFolderChanged();
    EXPECT_EQ(f.view.game, "C:\\Games\\CoH");
    EXPECT_EQ(f.view.choices, (std::vector<std::string>{ui::kModNoOtherMod, "Tanks"}));
    EXPECT_FALSE(f.view.rows.empty()) << "the installed mods listed";

    f.view.name = "MyMod";
    f.tab.buildClicked();
    EXPECT_EQ(f.view.source, "C:\\packed");
    EXPECT_FALSE(f.view.buildEnabled) << "one build at a time";
    f.settle();
    EXPECT_TRUE(f.view.buildEnabled);
    const std::vector<std::string> expected = {
        "wrote MyMod\\Archives\\MyMod_common.sga: 1 file for common (1 compressed)",
        "checked: 1 file found through MyMod.module in the mod's copies, 1 archive verified",
        "wrote MyMod.module",
        "wrote MyMod\\README.txt and the manifest of every file, MyMod\\tamblet-manifest.sha256",
        "Mod MyMod of 1 sound and 0 descriptors: 2 written, 0 unchanged, checked.",
        "The mod is ready. Start the game with it:",
        "  \"C:\\Games\\CoH\\RelicCoH.exe\" -dev -mod MyMod",
    };
    // Guards the next line, which steps back seven lines from the log's end and would leave the
    // vector if the log were shorter. Only the end is compared, so lines logged earlier in the
    // build are free to change.
    ASSERT_GE(f.view.log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(f.view.log.end() - static_cast<std::ptrdiff_t>(expected.size()), f.view.log.end()), expected);
    EXPECT_EQ(f.view.startLine, "\"C:\\Games\\CoH\\RelicCoH.exe\" -dev -mod MyMod");

    // A second build replaces the first: asked first, and nothing happens on No.
    f.tab.buildClicked();
    // No answer has been scripted yet, and the question then counts as answered No. The build must
    // not have begun by the time the click returns.
    EXPECT_FALSE(f.tab.building()) << "answered No";
    ASSERT_EQ(f.dialogs.boxes.back().first, "question Mod");
    // The first 57 characters are the 32 of the sentence up to the path and the 25 of the path.
    // The wording after them is left open.
    EXPECT_EQ(f.dialogs.boxes.back().second.substr(0, 57), "The mod MyMod is already there: C:\\Games\\CoH\\MyMod.module");
    f.dialogs.yesAnswers = {true};
    f.tab.buildClicked();
    EXPECT_TRUE(f.tab.building());
    f.settle();
    EXPECT_EQ(f.view.startLine, "\"C:\\Games\\CoH\\RelicCoH.exe\" -dev -mod MyMod");

    f.tab.copyClicked();
    EXPECT_EQ(f.view.copied, f.view.startLine);
    ASSERT_TRUE(f.view.startEnabled);
    f.tab.startClicked();
    ASSERT_EQ(f.starter.started.size(), 1u);
    EXPECT_EQ(f.starter.started[0].program, "C:\\Games\\CoH\\RelicCoH.exe");
    // The arguments go to the starter one by one, without the quotes that the start line needs for
    // pasting.
    EXPECT_EQ(f.starter.started[0].arguments, (std::vector<std::string>{"-dev", "-mod", "MyMod"}));
    EXPECT_EQ(f.starter.started[0].folder, "C:\\Games\\CoH\\");
}

TEST(ModTab, ProposesWhatTheThirdTabPackedUntilTheUserGivesAFolder) {
    ModTabFixture f;
    // A proposal is taken only for a folder that exists. C:\packed exists through the fixture's
    // sound below it, this one has to be added.
    f.disk.addFolder("C:\\packed2");
    f.tab.showFirstTime("");  // shown before any run of the third tab
    EXPECT_EQ(f.view.source, "");
    f.tab.proposeSource("C:\\packed");  // shown again after one
    EXPECT_EQ(f.view.source, "C:\\packed");
    f.tab.proposeSource("C:\\packed2");  // and after another, into another folder
    EXPECT_EQ(f.view.source, "C:\\packed2");
    f.tab.proposeSource("C:\\missing");
    EXPECT_EQ(f.view.source, "C:\\packed2") << "only a folder that is there";
    // Written straight into the field, as typing would, with no call to the tab. The tab has to
    // see for itself that the text is no longer the one it proposed last.
    f.view.source = "C:\\mine";
    f.tab.proposeSource("C:\\packed");
    EXPECT_EQ(f.view.source, "C:\\mine") << "a folder the user gave stays";
}

THREADED_TEST(ModTab, SaysWhatIsMissingAndWhatFailed) {
    ModTabFixture f;
    f.tab.showFirstTime("");
    // The name is wrong too, because of its space, but the missing folder is reported first. The
    // name's turn comes once the folder is given.
    f.view.name = "My Mod";
    f.tab.buildClicked();
    EXPECT_EQ(f.dialogs.boxes.back().second, "The sounds folder is not given.");
    f.view.source = "C:\\packed";
    f.tab.buildClicked();
    EXPECT_NE(f.dialogs.boxes.back().second.find("Mod name \"My Mod\": a mod's name may hold letters"), std::string::npos);
    EXPECT_FALSE(f.tab.building());

    // Into another mod, without the game's program: no start button, but the line to use.
    f.disk.removeFile("C:\\Games\\CoH\\RelicCoH.exe");
    f.view.name = "Sounds";
    // The sounds go into Tanks, so the start line names Tanks and not the name typed above.
    f.view.into = "Tanks";
    f.tab.buildClicked();
    f.settle();
    EXPECT_EQ(f.view.startLine, "\"C:\\Games\\CoH\\RelicCoH.exe\" -dev -mod Tanks");
    EXPECT_FALSE(f.view.startEnabled);

    // A module that cannot be parsed: the reason in the log.
    f.disk.addFile("C:\\Games\\CoH\\Tanks.module", testing::bytesOf("x = 1\r\n"));
    f.dialogs.yesAnswers = {true};  // the sounds are there from the build before: add them again
    f.tab.buildClicked();
    f.settle();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(f.view.log.empty());
    EXPECT_NE(f.view.log.back().find("Failed: Cannot read file C:\\Games\\CoH\\Tanks.module: line 1: a key before the first section"),
              std::string::npos)
        << f.view.log.back();
}

// The mods of the install in the list; Export, Remove and Install of the one chosen, each asked where it changes the install.
THREADED_TEST(ModTab, ListsTheModsAndExportsRemovesAndInstallsOne) {
    ModTabFixture f;
    f.tab.showFirstTime("C:\\packed");
    ASSERT_EQ(f.view.rows.size(), 1u);
    EXPECT_EQ(f.view.rows[0].name, "Tanks");
    f.view.name = "MyMod";
    f.tab.buildClicked();
    f.settle();
    // The new mod comes first in the list, before Tanks, so row 0 is now MyMod.
    ASSERT_EQ(f.view.rows.size(), 2u) << "listed again after the build";
    EXPECT_EQ(f.view.rows[0].name, "MyMod (Tamblet)");
    EXPECT_EQ(f.view.rows[0].sounds, "common 1");

    // No row has been chosen yet, so the click ends in a message.
    f.tab.exportClicked();
    EXPECT_EQ(f.dialogs.boxes.back().second, "Choose the mod to export in the list of installed mods first.");
    f.view.chosen = "MyMod";
    // The answer has no extension, and the log line below shows that .zip was added to it.
    f.dialogs.saveAnswers = {"C:\\out\\MyMod"};
    f.disk.addFolder("C:\\out");
    f.tab.exportClicked();
    EXPECT_EQ(f.dialogs.saved.back(), (std::pair<std::string, std::string>{"*.zip", "MyMod.zip"}));
    // The sounds folder is C:\packed, so the folder beside it is its parent, C:\.
    EXPECT_EQ(f.dialogs.savedIn.back(), "C:\\") << "beside the sounds folder, not in the program's";
    EXPECT_FALSE(f.view.buildEnabled) << "one job at a time";
    f.settle();
    EXPECT_TRUE(f.view.buildEnabled);
    ASSERT_FALSE(f.view.log.empty());
    // The four files are the archive, MyMod.module, README.txt and the manifest, the same ones the
    // build reports as written.
    EXPECT_TRUE(f.view.log.back().starts_with("Mod MyMod exported: 4 files in C:\\out\\MyMod.zip")) << f.view.log.back();
    EXPECT_EQ(f.view.startLine, "\"C:\\Games\\CoH\\RelicCoH.exe\" -dev -mod MyMod") << "exported, the mod is still there to start";
    EXPECT_TRUE(f.view.startEnabled);

    f.tab.removeClicked();
    EXPECT_EQ(f.dialogs.boxes.back().first, "question Mod");
    // Checked without settling, since a No starts no job that could still be running.
    EXPECT_TRUE(f.disk.folderExists("C:\\Games\\CoH\\MyMod")) << "answered No";
    f.dialogs.yesAnswers = {true};
    f.tab.removeClicked();
    f.settle();
    EXPECT_FALSE(f.disk.folderExists("C:\\Games\\CoH\\MyMod"));
    EXPECT_EQ(f.view.rows.size(), 1u);
    EXPECT_EQ(f.view.startLine, "") << "removed, there is nothing to start";
    EXPECT_FALSE(f.view.startEnabled);

    f.dialogs.openAnswers = {"C:\\out\\MyMod.zip"};
    f.dialogs.yesAnswers = {true};
    f.tab.installClicked();
    // The folder comes from the export above, which saved to C:\out\MyMod. The dialog is answered
    // within the click, so this can be checked before the job ends.
    EXPECT_EQ(f.dialogs.openedIn.back(), "C:\\out\\") << "where the last package went";
    f.settle();
    EXPECT_EQ(f.view.rows.size(), 2u);
    EXPECT_EQ(f.view.startLine, "\"C:\\Games\\CoH\\RelicCoH.exe\" -dev -mod MyMod") << (f.view.log.empty() ? "" : f.view.log.back());
    EXPECT_TRUE(f.view.startEnabled);
}

}  // namespace
}  // namespace tamblet
