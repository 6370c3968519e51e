// Facts about the one way jobs make the folders of what they write.
#include <gtest/gtest.h>

#include "jobs/files/make_folders.h"
#include "platform/file_error.h"
#include "support/memory_file_system.h"

namespace tamblet {
namespace {

using testing::MemoryFileSystem;

// Runs makeFoldersFor over a table of paths, each on a fresh in-memory file system that holds
// C:\out, and compares either the list of folders it returns or the text of the FileError it
// throws.
TEST(MakeFolders, MakesWhatIsMissingTopDownAndSaysWhatItMade) {
    struct Case {
        const char* what;
        std::function<void(MemoryFileSystem&)> setUp;
        std::string path;
        std::vector<std::string> made;
        std::string failure;  // the FileError's text, "" for none
    };
    const Case cases[] = {
        {"all there", [](MemoryFileSystem&) {}, "C:\\out\\a.wav", {}, ""},
        {"three levels", [](MemoryFileSystem&) {}, "C:\\out\\x\\y\\z\\a.wav", {"C:\\out\\x\\", "C:\\out\\x\\y\\", "C:\\out\\x\\y\\z\\"}, ""},
        {"a folder path", [](MemoryFileSystem&) {}, "C:\\out\\new\\", {"C:\\out\\new\\"}, ""},
        {"a bare name", [](MemoryFileSystem&) {}, "a.wav", {}, ""},
        {"the first that fails is named, nothing below it is tried",
         [](MemoryFileSystem& fs) { fs.failCreateFolder("C:\\out\\x\\y\\"); }, "C:\\out\\x\\y\\z\\a.wav", {},
         "Cannot create folder C:\\out\\x\\y\\: Access is denied."},
        {"a file where a folder should be", [](MemoryFileSystem& fs) { fs.addFile("C:\\out\\x", "text"); }, "C:\\out\\x\\a.wav", {},
         "Cannot create folder C:\\out\\x\\: Cannot create a file when that file already exists."},
    };
    for (const Case& c : cases) {
        MemoryFileSystem fs;
        fs.addFolder("C:\\out");
        c.setUp(fs);
        try {
            EXPECT_EQ(makeFoldersFor(fs, c.path), c.made) << c.what;
            // Reached when nothing was thrown, so a case that expects a failure fails here even
            // though its made list is empty too.
            EXPECT_EQ(c.failure, "") << c.what;
            for (const std::string& folder : c.made) EXPECT_TRUE(fs.folderExists(folder)) << c.what;
        } catch (const FileError& failure) {
            EXPECT_EQ(describeFailure(failure), c.failure) << c.what;
            // With y refused, z standing would mean that the walk went on past the first failure.
            EXPECT_FALSE(fs.folderExists("C:\\out\\x\\y\\z\\")) << c.what;
        }
    }
}

}  // namespace
}  // namespace tamblet
