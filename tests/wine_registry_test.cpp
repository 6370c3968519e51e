// Facts about finding the game in Wine and Proton prefixes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/posix_file_system.h"
#include "platform/wine_registry.h"
#include "platform/wine_registry_file.h"
#include "support/temp_folder.h"
#include "support/wine_fixture.h"
#include "ui/main_form.h"

namespace tamblet::wine {
namespace {

using testing::makePrefix;
using testing::systemRegWith;
using testing::TempFolder;

// The names are written as system.reg stores them, with every backslash doubled; the four in the
// C++ source are two in the file. The order is the order of preference, so the Wow6432Node section
// stays first.
constexpr std::string_view kGameSections[] = {
    "Software\\\\Wow6432Node\\\\THQ\\\\Company of Heroes",
    "Software\\\\THQ\\\\Company of Heroes",
};

// Each call writes its own system.reg and looks up InstallDir in it under the sections above, so a
// case is nothing more than the text of a registry file.
RegistryFileValue readFrom(const std::string& systemReg) {
    TempFolder tmp;
    const std::string file = tmp.write("system.reg", systemReg);
    return readRegistryValue(file, kGameSections, "InstallDir");
}

// Three outcomes have to stay apart: a text (which may be empty), no value at all (no text,
// wrongKind false) and a value that is not text (no text, wrongKind true).
TEST(WineRegistryFile, ValueKindsAndEscapes) {
    struct Case {
        const char* what;
        std::string reg;
        std::optional<std::string> text;
        bool wrongKind;
    };
    const Case cases[] = {
        {"64-bit prefix", systemRegWith(R"("InstallDir"="C:\\Games\\CoH")"), "C:\\Games\\CoH", false},
        {"32-bit prefix", systemRegWith(R"("InstallDir"="C:\\Games\\CoH\\")", false), "C:\\Games\\CoH\\", false},
        {"value name ignores case", systemRegWith(R"("installdir"="D:\\CoH")"), "D:\\CoH", false},
        {"escapes", systemRegWith(R"("InstallDir"="C:\\Games\\Caf\xe9 \x540d \"x\"")"),
         "C:\\Games\\Caf\xC3\xA9 \xE5\x90\x8D \"x\"", false},
        {"escape of fewer than four digits ends at a non-hex character", systemRegWith(R"("InstallDir"="a\xe9z")"),
         "a\xC3\xA9z", false},
        {"expandable text is kept as stored", systemRegWith(R"("InstallDir"=str(2):"%ProgramFiles%\\CoH")"),
         "%ProgramFiles%\\CoH", false},
        {"text as UTF-16 bytes, continued lines", systemRegWith("\"InstallDir\"=hex(2):43,00,3a,00,\\\n  5c,00,58,00,00,00,59,00"),
         "C:\\X", false},
        {"number", systemRegWith(R"("InstallDir"=dword:00000001)"), std::nullopt, true},
        {"raw bytes", systemRegWith(R"("InstallDir"=hex:01,02)"), std::nullopt, true},
        {"raw bytes without data", systemRegWith(R"("InstallDir"=hex:)"), "", false},
        {"empty text", systemRegWith(R"("InstallDir"="")"), "", false},
        {"value absent", systemRegWith(""), std::nullopt, false},
        {"cut at a zero character", systemRegWith(R"("InstallDir"="C:\\A\x0000B")"), "C:\\A", false},
    };
    for (const Case& c : cases) {
        const RegistryFileValue value = readFrom(c.reg);
        // The key counts as found even where the value is absent or of the wrong kind; only a
        // missing section or file clears keyFound.
        EXPECT_TRUE(value.keyFound) << c.what;
        EXPECT_EQ(value.text, c.text) << c.what;
        EXPECT_EQ(value.wrongKind, c.wrongKind) << c.what;
    }
}

TEST(WineRegistryFile, SectionNamesIgnoreCaseAndOtherKeysDoNotCount) {
    EXPECT_TRUE(readFrom("[SOFTWARE\\\\WOW6432NODE\\\\thq\\\\company OF heroes] 1\n\"InstallDir\"=\"C:\\\\X\"\n").text == "C:\\X");
    const RegistryFileValue absent = readFrom("[Software\\\\Zzz] 1\n\"InstallDir\"=\"C:\\\\Wrong\"\n");
    EXPECT_FALSE(absent.keyFound);
    // A file that cannot be opened reads like one without the key: no exception, just keyFound
    // false.
    EXPECT_FALSE(readRegistryValue("/nonexistent/system.reg", kGameSections, "InstallDir").keyFound);
    // With both keys present, the 32-bit program's view wins.
    const RegistryFileValue both = readFrom(
        "[Software\\\\THQ\\\\Company of Heroes] 1\n\"InstallDir\"=\"C:\\\\Native\"\n\n"
        "[Software\\\\Wow6432Node\\\\THQ\\\\Company of Heroes] 1\n\"InstallDir\"=\"C:\\\\Wow\"\n");
    // The losing key stands first in the file, so a reader that stopped at the first section it
    // recognises would answer C:\Native here.
    EXPECT_EQ(both.text, "C:\\Wow");
}

// A mapped path is spelled as the folders are on disk and ends in a slash whether or not the
// Windows path did. Anything without a drive letter and a separator after the colon, or with a
// part that does not exist, maps to nothing.
TEST(WinePaths, DriveLinkThenComponentsWhateverTheirCase) {
    TempFolder home;
    const std::string prefix = makePrefix(home, ".wine", "");
    std::filesystem::create_directories(prefix + "/drive_c/Games/CoH/WW2/Data/Sound/WAV");
    // Expected paths start from the resolved drive folder, because the mapping follows the drive's
    // link and the temporary folder may itself lie behind one.
    const std::string drive = std::filesystem::canonical(prefix + "/drive_c").string();
    struct Case {
        std::string windows;
        std::optional<std::string> linux;
    };
    // For C:\Games\CoH\..\..\..\.. the first two steps up reach the drive's root and the other two
    // stay there, which leaves drive_c itself.
    const Case cases[] = {
        {"C:\\Games\\CoH\\", drive + "/Games/CoH/"},
        {"c:\\games\\coh", drive + "/Games/CoH/"},
        {"C:\\Games\\CoH\\ww2\\data\\sound\\wav\\", drive + "/Games/CoH/WW2/Data/Sound/WAV/"},
        {"C:\\", drive + "/"},
        {"C:/Games/CoH/", drive + "/Games/CoH/"},
        {"C:\\Games/CoH", drive + "/Games/CoH/"},
        {"C:\\..\\..\\Games\\CoH", drive + "/Games/CoH/"},  // never above the drive's root
        {"C:\\Games\\CoH\\..\\..\\..\\..", drive + "/"},
        {"C:\\Games\\..\\Games\\.\\CoH", drive + "/Games/CoH/"},
        {"C:Games", std::nullopt},  // relative to the drive's current folder
        {"C:", std::nullopt},
        {"C:\\Games\\Missing\\", std::nullopt},
        {"D:\\Games\\", std::nullopt},  // no dosdevices/d: link
        {"Games\\CoH", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(mapWindowsPath(prefix, c.windows), c.linux) << c.windows;
}

TEST(WinePrefixes, OrderIsWineprefixHomeWineThenProtonLibraries) {
    TempFolder home;
    for (const char* prefix : {"custom", ".wine", ".local/share/Steam/steamapps/compatdata/228200/pfx",
                               ".local/share/Steam/steamapps/compatdata/4000/pfx", "games/lib/steamapps/compatdata/10/pfx"})
        std::filesystem::create_directories(home / prefix);
    std::filesystem::create_directories(home / ".steam");
    std::filesystem::create_directory_symlink(home / ".local/share/Steam", home / ".steam/steam");  // the same library twice
    std::ofstream(home / ".local/share/Steam/steamapps/libraryfolders.vdf")
        << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" << home / ".local/share/Steam"
        << "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" << home / "games/lib" << "\"\n\t}\n}\n";
    // The home folder is passed without its trailing slash, the form $HOME usually has.
    const std::vector<std::string> prefixes = findPrefixes(home.path().substr(0, home.path().size() - 1), home / "custom");
    // Five, although the Steam library can be reached through .local/share, through the .steam
    // link and through entry 0 of its own library file. The assertion stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(prefixes.size(), 5u);
    EXPECT_EQ(prefixes[0], home / "custom");
    // From here on both sides are resolved before comparing, since a prefix may be named through
    // the link or through the real folder.
    EXPECT_EQ(std::filesystem::canonical(prefixes[1]), std::filesystem::canonical(home / ".wine"));
    // Within a library the prefixes go by number: 4000 comes before 228200, though as text
    // "228200" would sort first.
    EXPECT_EQ(std::filesystem::canonical(prefixes[2]), std::filesystem::canonical(home / ".local/share/Steam/steamapps/compatdata/4000/pfx"));
    EXPECT_EQ(std::filesystem::canonical(prefixes[3]), std::filesystem::canonical(home / ".local/share/Steam/steamapps/compatdata/228200/pfx"));
    EXPECT_EQ(std::filesystem::canonical(prefixes[4]), std::filesystem::canonical(home / "games/lib/steamapps/compatdata/10/pfx"));
}

// A matcher that recurses once per character could run out of stack on lines like these, so the
// cases check that the reader gets through them and still finds the entries that follow.
TEST(WinePrefixes, LibraryFileWithHugeLinesIsReadWithoutHarm) {
    TempFolder tmp;
    const std::string longPath = "/lib/" + std::string(1 << 20, 'x');
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> paths;
    };
    // The key has to match as a whole, in either case: "PATH" counts, "paths" does not. A value
    // without its closing quote yields no path.
    const Case cases[] = {
        {"a 1 MB line of quotes and escapes", std::string(1 << 20, '"') + "\n\"path\" \"/ok\"\n", {"/ok"}},
        {"a 1 MB run of blanks", "\"path\"" + std::string(1 << 20, ' ') + "\"/far\"\n", {"/far"}},
        {"a 1 MB path", "\t\"path\"\t\t\"" + longPath + "\"\n", {longPath}},
        {"an unterminated 1 MB path", "\"path\" \"" + std::string(1 << 20, '\\') + "\n", {}},
        {"escapes and case", "\"PATH\"\t\"D:\\\\Steam \\\"x\\\"\"\n\"paths\" \"/no\"\n", {"D:\\Steam \"x\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(steamLibraryPaths(tmp.write("libraryfolders.vdf", c.content)), c.paths) << c.what;
}

// The window's choice of source folder on a home with several prefixes.
struct Home {
    TempFolder folder;
    std::string path() const { return folder.path().substr(0, folder.path().size() - 1); }
    // Here installDir is a whole line of the registry file, not a path; an empty one leaves the
    // key without the value. Only Games/CoH is ever created on the drive, so a line naming another
    // folder records one that does not exist.
    std::string prefix(const std::string& relative, const std::string& installDir, bool withSoundFolder) {
        const std::string made = makePrefix(folder, relative, systemRegWith(installDir));
        if (withSoundFolder) std::filesystem::create_directories(made + "/drive_c/Games/CoH/ww2/data/sound/wav");
        else std::filesystem::create_directories(made + "/drive_c/Games/CoH");
        return made;
    }
    // The registry belongs to the caller because the tests question it after the choice, about its
    // source or its reason for failing. "/start/" is the fallback folder.
    ui::SourceFolderChoice choose(WineRegistry& registry) {
        PosixFileSystem fs;
        return ui::chooseSourceFolder(registry, fs, "/start/");
    }
};

// Of four prefixes the first has the game folder but no sounds, the second has no value, and the
// last two both qualify, so compatdata/1 has to win by its place in the order.
TEST(WineRegistry, TakesTheFirstPrefixWhoseSoundFolderExists) {
    Home home;
    home.prefix("custom", R"("InstallDir"="C:\\Games\\CoH")", false);
    home.prefix(".wine", "", false);  // key without the value
    const std::string proton = home.prefix(".local/share/Steam/steamapps/compatdata/1/pfx", R"("InstallDir"="C:\\Games\\CoH\\")", true);
    home.prefix(".local/share/Steam/steamapps/compatdata/2/pfx", R"("InstallDir"="C:\\Games\\CoH\\")", true);
    WineRegistry registry(home.path(), home.folder / "custom");
    const ui::SourceFolderChoice choice = home.choose(registry);
    EXPECT_TRUE(choice.fromGame);
    EXPECT_EQ(choice.folder, std::filesystem::canonical(proton + "/drive_c").string() + "/Games/CoH/ww2/data/sound/wav/");
    EXPECT_NE(registry.describeSource().find("compatdata/1/pfx"), std::string::npos) << registry.describeSource();
    EXPECT_NE(registry.describeSource().find("Wow6432Node\\THQ\\Company of Heroes"), std::string::npos);
}

// With no sound folder anywhere, the game folder itself is the answer rather than the fallback.
// The .wine prefix records Games\Other, which is never created, but custom comes earlier anyway.
TEST(WineRegistry, WithoutASoundFolderTheFirstPrefixWithTheKeyCounts) {
    Home home;
    const std::string custom = home.prefix("custom", R"("InstallDir"="C:\\Games\\CoH")", false);
    home.prefix(".wine", R"("InstallDir"="C:\\Games\\Other")", false);
    WineRegistry registry(home.path(), home.folder / "custom");
    EXPECT_EQ(home.choose(registry).folder, std::filesystem::canonical(custom + "/drive_c").string() + "/Games/CoH/");
}

TEST(WineRegistry, SaysWhyTheGameWasNotFound) {
    struct Case {
        const char* what;
        std::function<void(Home&)> arrange;
        // A fragment of the message, not all of it; that is why the path relative to its drive is
        // arranged twice, once for each part.
        std::string expected;
    };
    const Case cases[] = {
        {"no prefix", [](Home&) {}, "no Wine or Proton prefix was found (looked at $WINEPREFIX, "},
        {"no prefix holds the key", [](Home& h) { testing::makePrefix(h.folder, ".wine", "WINE REGISTRY Version 2\n"); },
         "none of the 1 prefixes holds the key HKEY_LOCAL_MACHINE\\SOFTWARE\\THQ\\Company of Heroes (looked at "},
        {"the recorded folder is missing", [](Home& h) { h.prefix(".wine", R"("InstallDir"="C:\\Gone\\CoH")", false); },
         "the recorded install folder C:\\Gone\\CoH (Wine prefix "},
        {"no drive link", [](Home& h) {
             const std::string prefix = h.prefix(".wine", R"("InstallDir"="C:\\Games\\CoH")", false);
             // The drive_c folder stays in place and only its link goes: a drive is found through
             // dosdevices, not by the folder's name.
             std::filesystem::remove(prefix + "/dosdevices/c:");
         }, "does not exist in that prefix: its drive or a folder on its way is missing below "},
        {"relative to its drive", [](Home& h) { h.prefix(".wine", R"("InstallDir"="C:Games\\CoH")", false); },
         "the recorded install folder C:Games\\CoH (Wine prefix "},
        {"relative to its drive, why", [](Home& h) { h.prefix(".wine", R"("InstallDir"="C:Games\\CoH")", false); },
         "is relative to its drive's current folder (no \\ after C:): that is not a usable install folder"},
    };
    for (const Case& c : cases) {
        // A fresh home for each case keeps one arrangement's prefixes out of the next, and
        // std::nullopt stands for an unset WINEPREFIX.
        Home home;
        c.arrange(home);
        WineRegistry registry(home.path(), std::nullopt);
        EXPECT_FALSE(home.choose(registry).fromGame) << c.what;
        // Asked only after choose, which does the search being explained.
        const std::string why = registry.explainNotFound();
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.what << ": " << why;
    }
}

TEST(WineRegistry, NothingFoundOrWrongKind) {
    {
        Home home;
        WineRegistry registry(home.path(), std::nullopt);
        const ui::SourceFolderChoice choice = home.choose(registry);
        EXPECT_FALSE(choice.fromGame);
        EXPECT_EQ(choice.folder, "/start/");
    }
    {
        Home home;
        home.prefix(".wine", R"("InstallDir"="C:\\Nowhere")", false);
        WineRegistry registry(home.path(), std::nullopt);
        // A recorded folder that does not exist ends in the same fallback as no prefix at all.
        EXPECT_EQ(home.choose(registry).folder, "/start/") << "a value that names no folder";
    }
    {
        Home home;
        // A number where text belongs is an error rather than a miss: it must reach the caller as
        // an exception and not turn into the fallback folder.
        home.prefix(".wine", R"("InstallDir"=dword:00000010)", false);
        WineRegistry registry(home.path(), std::nullopt);
        try {
            home.choose(registry);
            // Reached only if nothing was thrown; FAIL records the failure and returns from the
            // test.
            FAIL() << "no error";
        } catch (const InvalidRegistryData& error) {
            EXPECT_STREQ(error.what(), "Invalid data type for 'InstallDir'");
        }
    }
}

}  // namespace
}  // namespace tamblet::wine
