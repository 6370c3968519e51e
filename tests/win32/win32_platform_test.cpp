// Facts about the Windows backends, run under Windows (or wine): attributes
// and the search on a real volume, unicode and long paths, the registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "formats/smf.h"
#include "jobs/batch/extraction_job.h"
#include "jobs/files/backups.h"
#include "jobs/files/restore.h"
#include "jobs/one_sound/packaging_job.h"
#include "platform/win32_file_system.h"
#include "platform/win32_registry.h"
#include "platform/win32_text.h"
#include "support/recording_view.h"
#include "support/search.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using testing::TempFolder;
using Paths = std::vector<std::string>;

// SetFileAttributesW replaces the whole set of attributes, so one call also clears the marks not
// passed. A failed ASSERT in here leaves only this helper: the calling test records the failure
// and goes on.
void setAttributes(const std::string& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(win32::widen(path).c_str(), attributes)) << path;
}

Paths search(const std::string& folder) {
    Win32FileSystem fs;
    return testing::findContainers(fs, folder);
}

// Six files are written and four must be found: a hidden file counts like another, while a folder
// marked hidden or system is passed over with what is in it, which drops h.smf and s.smf.
TEST(Win32FileSystem, SearchFollowsTheVolumesAttributes) {
    TempFolder tmp;
    tmp.write("b.smf", "x");
    setAttributes(tmp.write("x.smf", "x"), FILE_ATTRIBUTE_HIDDEN);
    tmp.write("A.SMF", "x");
    tmp.write("hidden/h.smf", "x");
    setAttributes(tmp / "hidden", FILE_ATTRIBUTE_HIDDEN);
    tmp.write("system/s.smf", "x");
    setAttributes(tmp / "system", FILE_ATTRIBUTE_SYSTEM);
    tmp.write("sub/c.smf", "x");
    Paths found = search(tmp.path());
    // The volume's own order within a folder; the folder's files before its subfolders.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found.back(), tmp / "sub/c.smf");
    // The last element stays out of the sort, or the check of sub/c.smf's place would be lost. By
    // character code A.SMF comes before b.smf, and its capital extension must match too.
    std::sort(found.begin(), found.end() - 1);
    EXPECT_EQ(found, (Paths{tmp / "A.SMF", tmp / "b.smf", tmp / "x.smf", tmp / "sub/c.smf"}));
}

TEST(Win32FileSystem, DirectoryLinkLoopsEnd) {
    TempFolder tmp;
    tmp.write("a/one.smf", "x");
    // The link leads back to the folder that holds it, so a search that kept following it would
    // find a/loop/one.smf, a/loop/loop/one.smf and so on. Making such a link can need a right the
    // user lacks, hence the skip.
    if (!CreateSymbolicLinkW(win32::widen(tmp / "a/loop").c_str(), win32::widen(tmp / "a").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "this system cannot make a directory link: " << win32::errorText(GetLastError());
    EXPECT_EQ(search(tmp.path()), (Paths{tmp / "a/one.smf"}));
}

TEST(Win32FileSystem, ExtractsUnicodeSpacedAndLongPaths) {
    TempFolder tmp;
    // Each round adds 19 characters to the first 4, so the loop ends at 308 after 16 rounds: past
    // the classic 260 limit, though each single folder name is short.
    std::string deep = "src/";
    while (deep.size() < 300) deep += "a long folder name/";
    // The literals are split before "e/" because a hex escape takes in every hex digit that
    // follows, and e is one.
    const std::vector<std::string> names = {"src/Gr\xC3\xB6\xC3\x9F" "e/\xE9\x9F\xB3.smf", "src/with space/x y.smf", deep + "deep.smf"};
    // Each sound holds its own name, so an output's bytes tell which source it came from.
    for (const std::string& name : names) tmp.write(name, smf::wrap(testing::bytesOf("RIFF" + name)));
    // Only as char8_t is the text read as UTF-8; plain char would be taken in the system's code
    // page.
    std::filesystem::create_directories(std::filesystem::path(reinterpret_cast<const char8_t*>((tmp / "out").c_str())));
    tmp.write("out/with space/x y.wav", "old");
    setAttributes(tmp / "out/with space/x y.wav", FILE_ATTRIBUTE_READONLY);

    Win32FileSystem fs;
    testing::RecordingView view;
    NoEvents events;
    AbortFlag abort;
    const BatchOutcome outcome = runExtractionJob({view, fs, events, abort, tmp / "src/", tmp / "out/"});
    EXPECT_EQ(outcome.converted, 2u);
    ASSERT_EQ(view.skipped.size(), 1u) << "the read-only output fails, and only it";
    EXPECT_EQ(view.skipped[0].first, tmp / "src/with space/x y.smf");
    EXPECT_EQ(testing::readWholeFile(tmp / "out/Gr\xC3\xB6\xC3\x9F" "e/\xE9\x9F\xB3.wav"),
              testing::bytesOf("RIFFsrc/Gr\xC3\xB6\xC3\x9F" "e/\xE9\x9F\xB3.smf"));
    ByteBuffer deepOutput;
    // substr(4) drops "src/", since outputs repeat the tree below the source folder.
    const std::string deepTarget = tmp / ("out/" + deep.substr(4) + "deep.wav");
    ASSERT_GT(deepTarget.size(), 260u);
    fs.readFile(deepTarget, deepOutput);
    // "RIFF", the 308 characters of deep and "deep.smf" make 320 bytes.
    EXPECT_EQ(deepOutput.size(), 4 + deep.size() + 8);
}

TEST(Win32FileSystem, RestoreWhateverMarksTheKeptFilesCarry) {
    // Wine marks dot-files hidden (the run's record); a copy tool may make everything read-only.
    for (const DWORD marks : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}) {
        TempFolder tmp;
        Win32FileSystem fs;
        const std::string target = tmp / "mod\\";
        tmp.write("mod/sound.smf", "old");
        {
            BackupRun run(fs, target, "20261214-100000");
            // The old file must be kept before the write below, or the backup would hold "new".
            // The block ends this run before its files get their marks.
            run.keep(target + "sound.smf");
            fs.writeFile(target + "sound.smf", testing::bytesOf("new"));
        }
        const std::string runFolder = target + ".tamblet-backup\\20261214-100000\\";
        setAttributes(runFolder + ".tamblet-run", marks);
        setAttributes(runFolder + "sound.smf", marks);
        const std::vector<KeptRun> runs = keptRuns(fs, target);
        ASSERT_EQ(runs.size(), 1u);
        // Restoring gets a run of its own, under another stamp than the one being put back. It is
        // made after the listing above, which therefore counts the first run alone.
        BackupRun current(fs, target, "20261214-100100");
        const RestoreOutcome outcome = restoreRun(fs, target, runs[0], current);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(outcome.failed.empty()) << outcome.failed.front().second;
        EXPECT_EQ(testing::readWholeFile(target + "sound.smf"), testing::bytesOf("old"));
        EXPECT_FALSE(fs.folderExists(runFolder)) << "the restored run's folder is gone";
    }
}

TEST(Win32Packaging, DescriptorNameIsWrittenInTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "the checks below are for code page 1252, this system has " << GetACP();
    TempFolder tmp;
    const std::string wav = tmp.write("door.wav", "RIFF");
    Win32FileSystem fs;
    packSound(fs, wav, tmp / "caf\xC3\xA9.bsc");
    const std::vector<std::uint8_t> descriptor = testing::readWholeFile(tmp / "caf\xC3\xA9.bsc");
    // The name comes from the descriptor's path: é is one byte in code page 1252, so "café" takes
    // 4, where UTF-8 would take 5. "door" has 4 letters as well, so the last byte is checked too.
    EXPECT_EQ(descriptor.size(), 118u + 4u);
    EXPECT_EQ(descriptor.back(), 0xE9);
    try {
        packSound(fs, wav, tmp / "\xE9\x9F\xB3.bsc");
        FAIL() << "a name the code page cannot hold was written";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("code page"), std::string::npos) << error.what();
    }
}

// The game's key in the registry's 32-bit view, made and removed by the test.
class GameKey {
public:
    // Each call here names the 32-bit view, so that making, checking and removing meet the same
    // key whatever the test's own bitness.
    GameKey() { RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key_, nullptr); }
    // The handle is closed first: Windows keeps a deleted key until its last handle is closed.
    ~GameKey() {
        RegCloseKey(key_);
        remove();
    }
    // The result is ignored, so this may be called when the key does not exist.
    static void remove() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kPath, KEY_WOW64_32KEY, 0); }
    static bool exists() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    void set(DWORD kind, const std::wstring& text) {
        // The size is in bytes and includes the ending null: the 12 characters of C:\Games\CoH are
        // stored as 26 bytes.
        RegSetValueExW(key_, L"InstallDir", 0, kind, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    void setNumber(DWORD value) {
        RegSetValueExW(key_, L"InstallDir", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

private:
    static constexpr const wchar_t* kPath = L"SOFTWARE\\THQ\\Company of Heroes";
    HKEY key_ = nullptr;
};

TEST(Win32Registry, ReadsTheInstallFolderAsStored) {
    GameKey::remove();
    Win32Registry registry;
    EXPECT_EQ(registry.readInstallDir(), std::nullopt) << "key absent";
    EXPECT_FALSE(GameKey::exists()) << "reading never creates the key";

    struct Case {
        DWORD kind;
        std::wstring stored;
        std::string read;
    };
    const Case cases[] = {
        {REG_SZ, L"C:\\Games\\CoH\\", "C:\\Games\\CoH\\"},
        {REG_SZ, L"C:\\Games\\CoH", "C:\\Games\\CoH"},
        {REG_EXPAND_SZ, L"%ProgramFiles%\\CoH", "%ProgramFiles%\\CoH"},
        {REG_SZ, L"D:\\Caf\u00e9 \u540d", "D:\\Caf\xC3\xA9 \xE5\x90\x8D"},
    };
    GameKey key;
    // A key without the value reads as an empty string, unlike the missing key above, which gives
    // nullopt.
    EXPECT_EQ(registry.readInstallDir(), "") << "value absent";
    for (const Case& c : cases) {
        // Each case overwrites the same value. Text must come back unchanged: no separator added,
        // no %variable% expanded, and UTF-16 turned into UTF-8.
        key.set(c.kind, c.stored);
        EXPECT_EQ(registry.readInstallDir(), c.read);
    }
    key.setNumber(16);
    try {
        registry.readInstallDir();
        FAIL() << "a number was read as text";
    } catch (const InvalidRegistryData& error) {
        EXPECT_STREQ(error.what(), "Invalid data type for 'InstallDir'");
    }
}

}  // namespace
}  // namespace tamblet
