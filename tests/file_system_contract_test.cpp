// One contract for every file-system backend, so the in-memory one used by the
// job tests cannot drift from the real disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/file_error.h"
#include "platform/native.h"
#include "support/threaded.h"
#include "support/memory_file_system.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using testing::bytesOf;
using Bytes = std::vector<std::uint8_t>;

// A backend with an empty folder to work in.
struct Backend {
    // Ends each test's name and is what PrintTo shows when a test fails.
    std::string name;
    std::function<std::unique_ptr<FileSystem>()> make;
    // Receives the file system that make has just built, because the memory backend must have its
    // folder added before a test can write there.
    std::function<std::string(FileSystem&)> root;                       // with a final separator
    std::function<void(FileSystem&, const std::string&)> makeReadOnly;  // an existing file
};

// Without this, googletest would print the parameter as raw bytes.
void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

// Runs every test below once per backend. Each test gets its own file system and root from SetUp,
// spells paths with '/' through at(), and checks results by reading or listing again through the
// same interface, not by looking behind it.
class FileSystemContract : public ::testing::TestWithParam<Backend> {
protected:
    // make comes first, since root works on the finished file system.
    void SetUp() override {
        fs = GetParam().make();
        root = GetParam().root(*fs);
    }
    std::string at(const std::string& relative) const {
        std::string path = root + relative;
        std::replace(path.begin(), path.end(), '/', folderSeparator(fs->style()));
        return path;
    }
    // Copies the bytes out of the buffer, so the result outlives it and compares directly with a
    // vector.
    Bytes read(const std::string& path) {
        ByteBuffer buffer;
        fs->readFile(path, buffer);
        return {buffer.data(), buffer.data() + buffer.size()};
    }
    // Keeps the order in which the backend lists entries; a test that doesn't care about order
    // sorts the result itself.
    std::vector<std::string> names(const std::string& pattern, std::uint32_t asked) {
        std::vector<std::string> result;
        for (const DirEntry& entry : fs->enumerate(pattern, asked)) result.push_back(entry.name);
        return result;
    }

    std::unique_ptr<FileSystem> fs;
    std::string root;
};

// All sizes go to the same name, so every write after the first also tests replacement.
THREADED_TEST_P(FileSystemContract, WriteThenReadGivesTheBytesBack) {
    for (const Bytes& content : {Bytes{}, Bytes{1, 2, 3}, Bytes(100000, 0xAB)}) {
        fs->writeFile(at("f.bin"), content);
        EXPECT_EQ(read(at("f.bin")), content);
    }
    // Five bytes follow 100000: a backend that overwrote in place without cutting the file would
    // leave 99995 old ones behind.
    fs->writeFile(at("f.bin"), bytesOf("short"));
    EXPECT_EQ(read(at("f.bin")), bytesOf("short")) << "a replaced file is not padded with old bytes";
}

// The message holds the action and the path, while the reason is kept apart. Its wording depends
// on the system, so it only has to be non-empty.
THREADED_TEST_P(FileSystemContract, ReadingAMissingFileNamesThePath) {
    try {
        ByteBuffer buffer;
        fs->readFile(at("missing.smf"), buffer);
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + at("missing.smf"));
        EXPECT_EQ(error.path(), at("missing.smf"));
        EXPECT_FALSE(error.reason().empty());
    }
}

THREADED_TEST_P(FileSystemContract, FoldersExistAndAreCreatedOneLevelAtATime) {
    fs->writeFile(at("file"), bytesOf("x"));
    EXPECT_TRUE(fs->folderExists(root));
    EXPECT_FALSE(fs->folderExists(at("file"))) << "a file is not a folder";
    EXPECT_FALSE(fs->folderExists(at("none")));
    // An empty path must not be taken for the current folder.
    EXPECT_FALSE(fs->folderExists(""));

    // A missing parent is reported by false, not by an exception, and no part of the path may be
    // created on the way.
    EXPECT_FALSE(fs->createFolder(at("a/b"))) << "parent missing";
    EXPECT_FALSE(fs->folderExists(at("a/b")));
    EXPECT_TRUE(fs->createFolder(at("a")));
    // A final separator is accepted both when creating a folder and when asking for it.
    EXPECT_TRUE(fs->createFolder(at("a/b/")));
    EXPECT_TRUE(fs->folderExists(at("a/b")));
    EXPECT_TRUE(fs->folderExists(at("a/b/")));
    EXPECT_FALSE(fs->createFolder(at("file"))) << "a file is in the way";
}

THREADED_TEST_P(FileSystemContract, EnumerationMatchesLikeThePlatform) {
    for (const char* name : {"a.smf", "B.SMF", "c.smf.bak", "noext", "x.wav"}) fs->writeFile(at(name), bytesOf("x"));
    fs->createFolder(at("sub.smf"));
    // Every attribute but kDirectory: asked this way, a listing leaves folders out. The listings
    // below with kDirectory alone still return plain files, so the mask permits extra kinds and
    // doesn't filter down to them.
    const std::uint32_t files = kReadOnly | kHidden | kSystem | kVolumeLabel | kArchive;

    std::vector<std::string> smf = names(at("*.smf"), files);
    // Sorting goes by character code, where 'B' (66) comes before 'a' (97); hence B.SMF stands
    // first in the expected list.
    std::sort(smf.begin(), smf.end());
    EXPECT_EQ(smf, (std::vector<std::string>{"B.SMF", "a.smf"})) << "case ignored, folders left out";

    std::vector<std::string> all = names(at("*.*"), kDirectory);
    // Guards the two index accesses below. The dot entries are checked before sorting because
    // their place at the front is part of the contract.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], ".");
    EXPECT_EQ(all[1], "..");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{".", "..", "B.SMF", "a.smf", "c.smf.bak", "noext", "sub.smf", "x.wav"}))
        << "*.* matches names without a dot, and files come with folders";

    EXPECT_EQ(names(at("?.wav"), files), (std::vector<std::string>{"x.wav"}));
    EXPECT_TRUE(names(at("none/*.*"), kDirectory).empty()) << "a missing folder lists nothing";
    // A pattern without wildcards looks up one entry, here to learn its attributes.
    const std::vector<DirEntry> folder = fs->enumerate(at("sub.smf"), kDirectory);
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_NE(folder[0].attributes & kDirectory, 0u);
}

// Writing never creates the parent folder, not even as a by-product of the failed attempt.
THREADED_TEST_P(FileSystemContract, WriteIntoAMissingFolderFailsAndLeavesNothing) {
    EXPECT_THROW(fs->writeFile(at("none/out.wav"), bytesOf("x")), FileError);
    EXPECT_FALSE(fs->folderExists(at("none")));
}

THREADED_TEST_P(FileSystemContract, ReadOnlyTargetIsNotReplaced) {
    fs->writeFile(at("keep.wav"), bytesOf("old"));
    // Must follow the first write, as makeReadOnly works on an existing file.
    GetParam().makeReadOnly(*fs, at("keep.wav"));
    try {
        fs->writeFile(at("keep.wav"), bytesOf("new"));
        FAIL() << "replaced a read-only file";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + at("keep.wav"));
    }
    EXPECT_EQ(read(at("keep.wav")), bytesOf("old"));
}

// The first write creates the file and the second replaces it, so both ways are covered. The
// pattern lists every name, and leaving kDirectory out of the mask keeps the dot entries away.
THREADED_TEST_P(FileSystemContract, WritingLeavesNoTemporaryBehind) {
    fs->writeFile(at("one.wav"), bytesOf("1"));
    fs->writeFile(at("one.wav"), bytesOf("2"));
    EXPECT_EQ(names(at("*"), kReadOnly | kHidden | kSystem | kArchive), (std::vector<std::string>{"one.wav"}));
}

THREADED_TEST_P(FileSystemContract, WriteFromAnOpenFileCopiesItsTail) {
    // Twelve bytes of header and four of content, 16 in all; the offsets below count on this.
    const Bytes content = {'f', 's', 's', 'm', 1, 0, 0, 0, 1, 0, 0, 0, 'R', 'I', 'F', 'F'};
    fs->writeFile(at("in.smf"), content);
    const std::unique_ptr<InputFile> input = fs->openForReading(at("in.smf"));
    EXPECT_EQ(input->size(), content.size());
    std::array<std::uint8_t, 13> head{};
    // The 13 bytes asked for are fewer than the 16 present, so the full count comes back and
    // head[12] is the first byte after the header.
    EXPECT_EQ(input->readAt(0, head), 13u);
    EXPECT_EQ(head[12], 'R');
    EXPECT_EQ(input->readAt(20, head), 0u) << "past the end reads nothing";

    // Copies from offset 12 to the end: 16 - 12 = 4 bytes.
    fs->writeFileFrom(at("out.wav"), *input, 12);
    EXPECT_EQ(read(at("out.wav")), (Bytes{'R', 'I', 'F', 'F'}));
    // An offset equal to the size is valid and gives an empty file, not an error.
    fs->writeFileFrom(at("empty.wav"), *input, 16);
    EXPECT_EQ(read(at("empty.wav")), Bytes{});
    EXPECT_THROW(fs->openForReading(at("none.smf")), FileError);
    EXPECT_THROW(fs->writeFileFrom(at("none/out.wav"), *input, 12), FileError);
}

// The callback receives an open output file that it can extend, patch and read back before the
// result takes the target's name.
THREADED_TEST_P(FileSystemContract, WriteThroughAppendsMendsAndReadsBackWholeOrNothing) {
    fs->writeFile(at("a.sga"), bytesOf("old"));
    fs->writeFileThrough(at("a.sga"), [](OutputFile& out) {
        out.append(bytesOf("head"));
        out.append(Bytes(70000, 7));
        // Overwrites "ea" in "head" and adds no length. The read that follows must see both the
        // appended and the patched bytes, and the size stays 4 + 70000.
        out.writeAt(1, bytesOf("EA"));
        Bytes back(5);
        EXPECT_EQ(out.readAt(0, back), 5u);
        EXPECT_EQ(back, (Bytes{'h', 'E', 'A', 'd', 7}));
        EXPECT_EQ(out.size(), 70004u);
    });
    Bytes expected = bytesOf("hEAd");
    expected.resize(70004, 7);
    EXPECT_EQ(read(at("a.sga")), expected);

    // A failure inside leaves the old file and no temporary, and comes out as it was thrown.
    fs->writeFile(at("a.sga"), bytesOf("old"));
    EXPECT_THROW(fs->writeFileThrough(at("a.sga"), [](OutputFile& out) {
        out.append(bytesOf("partial"));
        throw std::range_error("stopped");
    }), std::range_error);
    EXPECT_EQ(read(at("a.sga")), bytesOf("old"));
    EXPECT_EQ(names(at("*"), kReadOnly | kHidden | kSystem | kArchive), (std::vector<std::string>{"a.sga"}));
    EXPECT_THROW(fs->writeFileThrough(at("none/a.sga"), [](OutputFile&) {}), FileError);
}

// A taken name is an expected answer and returns false; a missing parent folder is a failure and
// throws.
THREADED_TEST_P(FileSystemContract, WriteNewWritesOnlyWhereTheNameIsFree) {
    fs->writeFile(at("in.smf"), bytesOf("fssmRIFF"));
    const std::unique_ptr<InputFile> input = fs->openForReading(at("in.smf"));
    // Offset 4 skips "fssm", and the extra bytes are written before the copied tail, giving
    // "<RIFF".
    EXPECT_TRUE(fs->writeNewFileFrom(at("new.wav"), *input, 4, bytesOf("<")));
    EXPECT_EQ(read(at("new.wav")), bytesOf("<RIFF"));
    // Offset 0 would write "fssmRIFF", so a wrongful replacement would show in the next read.
    EXPECT_FALSE(fs->writeNewFileFrom(at("new.wav"), *input, 0)) << "a file stands there";
    EXPECT_EQ(read(at("new.wav")), bytesOf("<RIFF"));
    ASSERT_TRUE(fs->createFolder(at("folder")));
    EXPECT_FALSE(fs->writeNewFileFrom(at("folder"), *input, 0)) << "a folder stands there";
    EXPECT_TRUE(fs->folderExists(at("folder")));
    EXPECT_THROW(fs->writeNewFileFrom(at("none/x.wav"), *input, 0), FileError);
    EXPECT_EQ(names(at("*"), kReadOnly | kHidden | kSystem | kArchive), (std::vector<std::string>{"in.smf", "new.wav"}));
}

THREADED_TEST_P(FileSystemContract, MovingKeepsTheBytesAndNeverReplaces) {
    fs->writeFile(at("a.wav"), bytesOf("edited"));
    fs->writeFile(at("b.wav"), bytesOf("other"));
    fs->createFolder(at("kept"));
    fs->moveFile(at("a.wav"), at("kept/a.wav"));
    EXPECT_EQ(read(at("kept/a.wav")), bytesOf("edited"));
    EXPECT_EQ(fs->whatStandsAt(at("a.wav")).kind, StandingEntry::Nothing);
    // Onto a file that exists: refused, both stay.
    try {
        fs->moveFile(at("b.wav"), at("kept/a.wav"));
        ADD_FAILURE() << "moved onto an existing file";
    } catch (const FileError& failure) {
        // The message names the source, not the occupied target.
        EXPECT_EQ(std::string(failure.what()), "Cannot move file " + at("b.wav"));
    }
    EXPECT_EQ(read(at("kept/a.wav")), bytesOf("edited"));
    EXPECT_EQ(read(at("b.wav")), bytesOf("other"));
    EXPECT_THROW(fs->moveFile(at("missing.wav"), at("kept/m.wav")), FileError);
    // Only an empty folder is removed.
    EXPECT_FALSE(fs->removeEmptyFolder(at("kept")));
    // Moving the file back empties the folder, so the same call that was refused above now
    // succeeds. Repeating it on the vanished folder returns false and doesn't throw.
    fs->moveFile(at("kept/a.wav"), at("a.wav"));
    EXPECT_TRUE(fs->removeEmptyFolder(at("kept")));
    EXPECT_FALSE(fs->folderExists(at("kept")));
    EXPECT_FALSE(fs->removeEmptyFolder(at("kept")));
}

THREADED_TEST_P(FileSystemContract, ASecondNameLeavesTheFileInPlaceAndNeverReplaces) {
    fs->writeFile(at("a.wav"), bytesOf("edited"));
    fs->writeFile(at("b.wav"), bytesOf("other"));
    fs->createFolder(at("kept"));
    // False means that the place can't give a file a second name, and the test is skipped. A
    // target that is already taken throws instead, as checked at the end.
    if (!fs->linkFile(at("a.wav"), at("kept/a.wav"))) GTEST_SKIP() << "no second names here";
    EXPECT_EQ(read(at("kept/a.wav")), bytesOf("edited"));
    EXPECT_EQ(read(at("a.wav")), bytesOf("edited"));
    // A new file under the first name leaves the second one as it was.
    fs->writeFile(at("a.wav"), bytesOf("new"));
    // This holds only if writeFile puts a new file under the name. Writing into the existing one
    // would change the bytes seen through both names.
    EXPECT_EQ(read(at("kept/a.wav")), bytesOf("edited"));
    EXPECT_THROW(fs->linkFile(at("b.wav"), at("kept/a.wav")), FileError);
    EXPECT_EQ(read(at("kept/a.wav")), bytesOf("edited"));
}

THREADED_TEST_P(FileSystemContract, SameFile) {
    fs->writeFile(at("a.wav"), bytesOf("1"));
    // Same bytes as a.wav on purpose: identity counts, not content.
    fs->writeFile(at("b.wav"), bytesOf("1"));
    EXPECT_TRUE(fs->sameFile(at("a.wav"), at("a.wav")));
    EXPECT_FALSE(fs->sameFile(at("a.wav"), at("b.wav")));
    // A missing file isn't the same as anything, not even under an identical path.
    EXPECT_FALSE(fs->sameFile(at("none.wav"), at("none.wav")));
}

// The system's own backend works in a fresh temporary folder per test.
struct NativeWorkspace {
    // The root function hands back only a path, so the folder object has to be held here while the
    // test runs. The next native test's assignment replaces it.
    static inline std::unique_ptr<testing::TempFolder> folder;
};

const Backend kBackends[] = {
    {"Native", [] { return makeNativeFileSystem(); },
     [](FileSystem&) {
         NativeWorkspace::folder = std::make_unique<testing::TempFolder>();
         return NativeWorkspace::folder->path();
     },
     [](FileSystem&, const std::string& path) {
         // The char8_t cast makes the path be read as UTF-8; plain char would be taken in the
         // system's narrow encoding on Windows.
         std::filesystem::permissions(std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str())),
                                      std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                      std::filesystem::perm_options::remove);
     }},
    {"Memory", [] { return std::make_unique<testing::MemoryFileSystem>(); },
     [](FileSystem& fs) {
         // The cast relies on make in the same row having built this type. The folder is added
         // without a final separator, but the root is returned with one.
         static_cast<testing::MemoryFileSystem&>(fs).addFolder("C:\\work");
         return std::string("C:\\work\\");
     },
     [](FileSystem& fs, const std::string& path) {
         auto& memory = static_cast<testing::MemoryFileSystem&>(fs);
         // Adds the file again with its own bytes, so only the attributes change.
         memory.addFile(path, memory.fileBytes(path), kReadOnly | kArchive);
     }},
};

// The name function gives readable endings in place of indexes. Googletest requires them to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Backends, FileSystemContract, ::testing::ValuesIn(kBackends),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tamblet
