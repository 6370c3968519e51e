// Facts about the POSIX backend: how it maps the platform's rules onto a
// POSIX disk, and the search on a real tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>

#include "platform/file_error.h"
#include "platform/posix_file_system.h"
#include "platform/posix_temporaries.h"
#include "support/search.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using testing::bytesOf;
using testing::TempFolder;
using Paths = std::vector<std::string>;

// Uses a fresh backend for each search. The tests compare the result with a list, so the order of
// the paths found is checked along with the paths.
Paths search(const std::string& folder) {
    PosixFileSystem fs;
    return testing::findContainers(fs, folder);
}

TEST(PosixFileSystem, LeadingDotMeansHiddenAndLookedUpEntriesShowReadOnly) {
    TempFolder tmp;
    tmp.write(".x.smf", "x");
    ::chmod(tmp.write("ro.smf", "x").c_str(), 0444);
    std::filesystem::create_directory(tmp / ".sfx");
    // Nothing is put into this folder: it is about to lose its write bits, and an empty folder can
    // still be removed through its parent.
    std::filesystem::create_directory(tmp / "ro");
    ::chmod((tmp / "ro").c_str(), 0555);
    // The link leads to the file without write bits, so a kReadOnly on the link's entry has to
    // come from its target.
    std::filesystem::create_symlink(tmp / "ro.smf", tmp / "link.smf");
    PosixFileSystem fs;
    // The pattern "*.*" has to match names without a dot too, or "ro" would be missing from the
    // entries.
    std::vector<DirEntry> entries = fs.enumerate(tmp / "*.*", kReadOnly | kHidden | kSystem | kArchive | kDirectory);
    auto attributesOf = [&](const std::string& name) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const DirEntry& e) { return e.name == name; });
        // A name that was not listed gives a value that equals none of the sets expected below, so
        // a missing entry fails its check instead of looking like one without attributes.
        return it == entries.end() ? 0xFFFFFFFFu : it->attributes;
    };
    EXPECT_EQ(attributesOf("."), kDirectory) << "dot entries are not hidden";
    EXPECT_EQ(attributesOf(".."), kDirectory);
    EXPECT_EQ(attributesOf(".x.smf"), kHidden | kArchive);
    // The file has mode 0444, yet its entry does not say so: a caller cannot learn from a listing
    // that a plain file is read-only.
    EXPECT_EQ(attributesOf("ro.smf"), kArchive) << "plain files are not looked up";
    EXPECT_EQ(attributesOf("link.smf"), kReadOnly | kArchive) << "links are looked up, and followed";
    EXPECT_EQ(attributesOf("ro"), kReadOnly | kDirectory);
    EXPECT_EQ(attributesOf(".sfx"), kHidden | kDirectory);
}

TEST(PosixFileSystem, SearchFindsHiddenFilesButDoesNotEnterHiddenFolders) {
    TempFolder tmp;
    tmp.write(".x.smf", "x");
    tmp.write(".sfx/inside.smf", "x");
    tmp.write("sub/b.smf", "x");
    // The folder's own file comes before the one from its subfolder, and inside.smf is left out
    // although its own name is not hidden.
    EXPECT_EQ(search(tmp.path()), (Paths{tmp / ".x.smf", tmp / "sub/b.smf"}));
}

TEST(PosixFileSystem, NamesPassThroughUnchanged) {
    TempFolder tmp;
    // The third name is written as two literals because a hex escape takes in every hex digit
    // behind it, and the "e" of "e.smf" is one.
    const Paths names = {"-dash.smf", "with space.smf", "Gr\xC3\xB6\xC3\x9F" "e.smf", "\xE9\x9F\xB3.smf"};
    for (const std::string& name : names) tmp.write("d/" + name, "x");
    Paths expected;
    for (const std::string& name : names) expected.push_back(tmp / ("d/" + name));
    // std::string compares its characters as unsigned bytes, so the name that begins with \xE9
    // sorts behind the ASCII ones. The search has to give the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(search(tmp.path()), expected);
}

TEST(PosixFileSystem, AFifoIsListedButNeverOpened) {
    TempFolder tmp;
    ASSERT_EQ(::mkfifo((tmp / "pipe.smf").c_str(), 0644), 0);
    // The search goes by the name, so a FIFO counts as found. It is the reading that has to refuse
    // it.
    EXPECT_EQ(search(tmp.path()), (Paths{tmp / "pipe.smf"}));
    PosixFileSystem fs;
    ByteBuffer buffer;
    try {
        fs.readFile(tmp / "pipe.smf", buffer);  // would block forever if it opened the FIFO
        FAIL() << "read a FIFO";
    } catch (const FileError& error) {
        EXPECT_EQ(error.reason(), "not a regular file");
    }
}

TEST(PosixFileSystem, SymlinkLoopsEndAndLinkedFoldersAreFollowed) {
    TempFolder tmp;
    tmp.write("a/one.smf", "x");
    tmp.write("elsewhere/two.smf", "x");
    std::filesystem::create_directory_symlink(tmp / "a", tmp / "a/loop");
    // This link leads to the top folder, which holds "a" again, so following it without a check
    // would never end.
    std::filesystem::create_directory_symlink(tmp.path(), tmp / "a/up");
    std::filesystem::create_directory_symlink(tmp / "elsewhere", tmp / "a/linked");
    // two.smf is expected twice, by way of the link and in its real folder. A folder reached along
    // another branch is therefore listed again, and just the links that lead back to a folder
    // above them add nothing.
    EXPECT_EQ(search(tmp.path()), (Paths{tmp / "a/one.smf", tmp / "a/linked/two.smf", tmp / "elsewhere/two.smf"}));
}

TEST(PosixFileSystem, DeepTreesNeedNeitherManyDescriptorsNorMuchStack) {
    TempFolder tmp;
    std::string relative;
    // 500 levels make 1000 characters of path, well below Linux's limit of 4096, so the test
    // strains the depth and not the length. A search that kept a folder open for each level would
    // hold 500 at once.
    for (int level = 0; level < 500; ++level) relative += "d/";
    tmp.write(relative + "deep.smf", "x");
    EXPECT_EQ(search(tmp.path()), (Paths{tmp / (relative + "deep.smf")}));
}

TEST(PosixFileSystem, CopiesBetweenDifferentFileSystemsToo) {
    // The in-kernel copy refuses to cross file systems; the buffered copy takes over.
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm here";
    TempFolder tmp;
    std::vector<std::uint8_t> content(300000);
    // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of a power
    // of two: a block copied twice or to the wrong place shows.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i % 251);
    // The process number keeps test runs at the same time from using one another's file in the
    // shared folder.
    const std::string source = "/dev/shm/tamblet-test-" + std::to_string(::getpid()) + ".smf";
    {
        // The block closes the input before the source is removed.
        PosixFileSystem fs;
        fs.writeFile(source, content);
        const auto input = fs.openForReading(source);
        // The copy starts at byte 12, so 299988 of the 300000 bytes have to arrive.
        fs.writeFileFrom(tmp / "out.wav", *input, 12);
    }
    // The source lies outside the temporary folder, so it has to be removed by hand.
    std::filesystem::remove(source);
    EXPECT_EQ(testing::readWholeFile(tmp / "out.wav"), std::vector<std::uint8_t>(content.begin() + 12, content.end()));
}

TEST(PosixFileSystem, AWriteThatFailsHalfWayKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder tmp;
    const std::string target = tmp.write("out.wav", "old content");
    PosixFileSystem fs;

    // The file-size limit makes the write stop part way, as a full disk would.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit returns an
    // error that the backend can report.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 1000 of the 5000 bytes fit. Just the soft limit is lowered, because a lowered hard limit
    // could not be raised again without privileges.
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
        fs.writeFile(target, std::vector<std::uint8_t>(5000, 1));
        // FAIL would return from the test here and leave the limit and the signal changed for the
        // tests that follow. ADD_FAILURE lets the code below put them back.
        ADD_FAILURE() << "the write did not fail";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot write file " + target);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);

    EXPECT_EQ(testing::readWholeFile(target), bytesOf("old content"));
    Paths left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) left.push_back(entry.path().filename());
    // The iterator lists names with a leading dot as well, so a leftover temporary would show up
    // here.
    EXPECT_EQ(left, (Paths{"out.wav"}));
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

using testing::bytesOf;
using testing::TempFolder;

// A process number that no process has now.
long freeProcessNumber() {
    // Signal 0 is not delivered; kill just checks whether the process could be signalled. EPERM
    // means that it exists under another user, so ESRCH alone counts as free. With no free number
    // the result is 0, which the caller has to check.
    for (long pid = 32000; pid > 1000; --pid)
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return pid;
    return 0;
}

TEST(PosixFileSystem, ASourceThatChangesUnderTheCopyFailsAndLeavesNothing) {
    struct Case {
        const char* what;
        // It returns void because ASSERT_EQ, used in two of the changes, leaves its function with
        // a plain return.
        std::function<void(const std::string&)> change;
    };
    // The source has 100000 bytes and the copy starts at byte 12. Cut to 5000, it has bytes to
    // copy, but too few; cut to 5, it ends before the copy begins. After growing by 3000 it still
    // holds all the bytes it had, and the copy has to fail even so.
    const Case cases[] = {
        {"cut short", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 5000), 0); }},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << std::string(3000, 'g'); }},
        {"cut below the header", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 5), 0); }},
    };
    // The backend has to keep the same promises with its flag on and off, so the whole table runs
    // for both.
    for (bool unnamedFiles : {true, false}) {
        for (const Case& c : cases) {
            TempFolder tmp;
            const std::string source = tmp.write("in.smf", std::string(100000, 's'));
            tmp.write("out.wav", "old");
            PosixFileSystem fs(unnamedFiles);
            // The input is opened before the source changes. The other way round the copy would
            // see a file of 5000 or 103000 bytes from the start and have no reason to fail.
            const std::unique_ptr<InputFile> input = fs.openForReading(source);
            c.change(source);
            try {
                fs.writeFileFrom(tmp / "out.wav", *input, 12);
                ADD_FAILURE() << c.what << ": the copy must fail";
            } catch (const FileError& failure) {
                EXPECT_EQ(describeFailure(failure), "Cannot read file " + source + ": it changed while it was read") << c.what;
            }
            EXPECT_EQ(testing::readWholeFile(tmp / "out.wav"), bytesOf("old")) << c.what;
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) names.push_back(entry.path().filename());
            // The order in which a folder's entries are iterated is unspecified, so they are
            // sorted before they are compared.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"in.smf", "out.wav"})) << c.what << ": no temporary left";
        }
    }
}

TEST(PosixFileSystem, LeftoversOfEndedProcessesAreRemovedByTheNextWriteInTheirFolder) {
    TempFolder tmp;
    const long dead = freeProcessNumber();
    ASSERT_NE(dead, 0);
    // The number behind ".tamblet-" is that of the writing process, and it decides whether the
    // file is a leftover.
    const std::string stale = tmp.write("sub/.tamblet-" + std::to_string(dead) + "-3.part", "half a sound");
    // This test's own parent runs, and started before the file was written: it may still be writing it.
    const std::string live = tmp.write("sub/.tamblet-" + std::to_string(::getppid()) + "-1.part", "being written");
    const std::string elsewhere = tmp.write("other/.tamblet-" + std::to_string(dead) + "-1.part", "not this folder");
    // This name has the prefix and the ending of a temporary but no process number, so it has to
    // be left alone.
    const std::string similar = tmp.write("sub/.tamblet-notes.part", "not ours");
    PosixFileSystem fs(false);
    fs.writeFile(tmp / "sub/a.wav", bytesOf("a"));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(elsewhere)) << "only folders written into are looked at";
    EXPECT_TRUE(std::filesystem::exists(similar));
    // A running process with the right number is not proof enough, since numbers are used again.
    // Time 0 lies long before this process started, so an earlier owner of its number wrote the
    // file. With the present time, this process may be the writer and the file is kept.
    EXPECT_TRUE(isStaleTemporary(".tamblet-" + std::to_string(::getpid()) + "-1.part", 0))
        << "a process started after the file was written is not its writer";
    EXPECT_FALSE(isStaleTemporary(".tamblet-" + std::to_string(::getpid()) + "-1.part", std::time(nullptr)));
}

TEST(PosixFileSystem, AbandonedWritesLeaveNoTemporaryBehind) {
    TempFolder tmp;
    PosixTemporaries temporaries;
    int fd = -1;
    const std::string name = temporaries.freshName(tmp / "");
    // The callback passes its descriptor back through the untyped pointer and answers 0 or the
    // errno of the failed open. O_EXCL makes it fail on a name that exists instead of taking over
    // that file.
    ASSERT_EQ(temporaries.create(name, [](const std::string& path, void* into) {
        *static_cast<int*>(into) = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return *static_cast<int*>(into) < 0 ? errno : 0;
    }, &fd), 0);
    ::close(fd);
    // Closing the descriptor does not finish the temporary: the file is still on the disk, and
    // abandonAll has to know its name to remove it.
    ASSERT_TRUE(std::filesystem::exists(name));
    temporaries.abandonAll();
    EXPECT_FALSE(std::filesystem::exists(name));
}

}  // namespace
}  // namespace tamblet
