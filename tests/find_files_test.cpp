// Facts about the recursive search, on a file system with Windows rules.
#include <gtest/gtest.h>

#include "jobs/files/find_files.h"
#include "support/memory_file_system.h"
#include "support/recording_view.h"

namespace tamblet {
namespace {

using testing::MemoryFileSystem;
using testing::ScriptedPump;
using Paths = std::vector<std::string>;

// Each test fills the memory file system, runs one search and compares the exact list of paths,
// order included. The search calls the pump at every entry it meets, and a scripted turn can set
// the abort flag there, so tests can stop it at a chosen entry. File system, pump and flag live
// together here and are passed to FindFiles by run().
struct Search {
    MemoryFileSystem fs;
    ScriptedPump pump;
    AbortFlag abort;

    // The search is finished when FindFiles returns, with its matches appended to list. The folder
    // normally ends in a separator, since none is added.
    Paths run(const std::string& folder, const std::string& mask = "*.smf") {
        Paths list;
        FindFiles({fs, pump, abort}, folder, mask, list);
        return list;
    }
    // Turns count from 1. The stored function points to this object, which must therefore stay
    // where it is until the search ends.
    void abortAtTurn(int turn) {
        pump.at[turn] = [this] { abort.set(); };
    }
};

// b.smf is added before a.smf yet found after it, and sub\deep is finished before sub2 begins.
TEST(FindFiles, OwnFilesFirstThenEachSubfolderDepthFirst) {
    Search s;
    s.fs.addFile("C:\\game\\b.smf", "x");
    s.fs.addFile("C:\\game\\a.smf", "x");
    s.fs.addFile("C:\\game\\sub\\b.smf", "x");
    s.fs.addFile("C:\\game\\sub\\deep\\c.smf", "x");
    s.fs.addFile("C:\\game\\sub2\\d.smf", "x");
    s.fs.addFile("C:\\game\\notes.txt", "x");
    EXPECT_EQ(s.run("C:\\game\\"), (Paths{"C:\\game\\a.smf", "C:\\game\\b.smf", "C:\\game\\sub\\b.smf",
                                          "C:\\game\\sub\\deep\\c.smf", "C:\\game\\sub2\\d.smf"}));
}

// Attributes matter for folders only: x.smf and s.smf are listed, while h.smf and y.smf stay out
// because of the folders they lie in.
TEST(FindFiles, HiddenFilesAreFoundHiddenAndSystemFoldersAreNotEntered) {
    Search s;
    s.fs.addFile("C:\\g\\x.smf", "x", kHidden | kArchive);
    s.fs.addFile("C:\\g\\s.smf", "x", kSystem | kReadOnly);
    s.fs.addFolder("C:\\g\\hidden", kHidden);
    s.fs.addFile("C:\\g\\hidden\\h.smf", "x");
    s.fs.addFolder("C:\\g\\system", kSystem);
    s.fs.addFile("C:\\g\\system\\y.smf", "x");
    s.fs.addFile("C:\\g\\plain\\p.smf", "x");
    EXPECT_EQ(s.run("C:\\g\\"), (Paths{"C:\\g\\s.smf", "C:\\g\\x.smf", "C:\\g\\plain\\p.smf"}));
}

TEST(FindFiles, MatchingIgnoresCase) {
    Search s;
    s.fs.addFile("C:\\g\\A.SMF", "x");
    s.fs.addFile("C:\\g\\b.Smf", "x");
    s.fs.addFile("C:\\g\\c.smf.bak", "x");
    EXPECT_EQ(s.run("C:\\g\\"), (Paths{"C:\\g\\A.SMF", "C:\\g\\b.Smf"}));
}

TEST(FindFiles, MissingOrUnlistableFolderYieldsNothing) {
    Search s;
    EXPECT_TRUE(s.run("C:\\nowhere\\").empty());
    s.fs.addFile("C:\\g\\locked\\a.smf", "x");
    s.fs.addFile("C:\\g\\open\\b.smf", "x");
    // A folder that can't be listed is passed over, and its neighbour is still searched.
    s.fs.failEnumeration("C:\\g\\locked");
    EXPECT_EQ(s.run("C:\\g\\"), (Paths{"C:\\g\\open\\b.smf"}));
}

TEST(FindFiles, FolderTextIsARawPrefix) {
    Search s;
    s.fs.addFile("D:\\game1.smf", "x");
    s.fs.addFile("D:\\game\\inside.smf", "x");
    // Nothing is put between the folder text and the mask or a name.
    EXPECT_EQ(s.run("D:\\game"), (Paths{"D:\\gamegame1.smf"}));
    // The folder pass finds "game" and appends it to the raw text, giving D:\gamegame\, where
    // nothing exists. Both patterns are still tried there.
    EXPECT_EQ(s.fs.enumeratedPatterns(), (Paths{"D:\\game*.smf", "D:\\game*.*", "D:\\gamegame\\*.smf",
                                                "D:\\gamegame\\*.*"}));
}

TEST(FindFiles, EventsRunAtEveryEntryIncludingDotEntries) {
    Search s;
    s.fs.addFile("C:\\g\\a.smf", "x");
    s.fs.addFolder("C:\\g\\sub");
    s.run("C:\\g\\");
    // file pass: a.smf; folder pass: ".", "..", a.smf, sub; in sub: ".", ".."
    EXPECT_EQ(s.pump.turns, 7);
}

TEST(FindFiles, AbortAtAnEntryOfTheRootFilePassStopsThere) {
    Search s;
    for (const char* name : {"a.smf", "b.smf", "c.smf", "sub\\d.smf"}) s.fs.addFile(std::string("C:\\g\\") + name, "x");
    // Turn 2 belongs to b.smf. The flag is looked at after the pump and before the path is stored,
    // so b.smf is missing from the list.
    s.abortAtTurn(2);
    EXPECT_EQ(s.run("C:\\g\\"), (Paths{"C:\\g\\a.smf"}));
    EXPECT_EQ(s.pump.turns, 2);
}

TEST(FindFiles, AbortInANestedSearchReturnsEveryLevelAtItsNextEntry) {
    Search s;
    s.fs.addFile("C:\\g\\a.smf", "x");
    s.fs.addFile("C:\\g\\sub1\\x.smf", "x");
    s.fs.addFile("C:\\g\\sub2\\z.smf", "x");
    // turns: a.smf | ".", "..", a.smf, sub1 | sub1's x.smf <- abort | root's sub2 -> return
    s.abortAtTurn(6);
    EXPECT_EQ(s.run("C:\\g\\"), (Paths{"C:\\g\\a.smf"}));
    // Six turns lead to the abort, and one more is spent when the root's loop reaches sub2, sees
    // the flag and returns without entering it.
    EXPECT_EQ(s.pump.turns, 7);
}

}  // namespace
}  // namespace tamblet
