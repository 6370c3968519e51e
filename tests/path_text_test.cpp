// Facts about path text in both styles.
#include <gtest/gtest.h>

#include "platform/path_text.h"

namespace tamblet {
namespace {

// Each row of the tables below names its style outright, so both sets of rules are checked on
// whichever platform runs the test.
constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

TEST(PathText, FileNameAndFolderParts) {
    struct Case {
        PathStyle style;
        const char* path;
        const char* fileName;
        const char* folder;
    };
    // In each row the folder and the file name joined give back the path, so a separator or a
    // drive's colon stays with the folder. "D:door.wav" splits behind the colon into "D:" and
    // "door.wav". In Posix style neither the colon nor the backslash splits, which makes
    // "C:\snd\door.wav" one file name.
    const Case cases[] = {
        {W, "C:\\snd\\door.wav", "door.wav", "C:\\snd\\"},
        {W, "D:", "", "D:"},
        {W, "D:door.wav", "door.wav", "D:"},
        {W, "C:\\", "", "C:\\"},
        {W, "door.wav", "door.wav", ""},
        {W, "a/b\\c", "c", "a/b\\"},
        {P, "/home/me/door.wav", "door.wav", "/home/me/"},
        {P, "dir.d/file", "file", "dir.d/"},
        {P, "C:\\snd\\door.wav", "C:\\snd\\door.wav", ""},
        {P, "/", "", "/"},
        {P, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNamePart(c.path, c.style), c.fileName) << c.path;
        EXPECT_EQ(folderPart(c.path, c.style), c.folder) << c.path;
    }
}

TEST(PathText, ChangeExtension) {
    struct Case {
        PathStyle style;
        const char* path;
        const char* extension;
        const char* result;
    };
    // The extension starts at the last dot of the file name, not of the path: "a.b\c" has none, so
    // ".smf" is added, while "a.b.bsc" loses just ".bsc". An empty extension takes the dot away as
    // well.
    const Case cases[] = {
        {W, "speech\\hit01.smf", ".wav", "speech\\hit01.wav"},
        {W, "a.b\\c", ".smf", "a.b\\c.smf"},
        {W, "a.b.bsc", ".smf", "a.b.smf"},
        {W, "hit", ".smf", "hit.smf"},
        {W, "C:\\snd\\door.wav", "", "C:\\snd\\door"},
        {W, "D:.x", ".y", "D:.y"},
        {W, "x.", ".wav", "x.wav"},
        {P, "dir.d/file", ".wav", "dir.d/file.wav"},
        {P, "dir/a.b.SMF", ".mp3", "dir/a.b.mp3"},
        {P, "dir\\x.y/z", ".wav", "dir\\x.y/z.wav"},
        {P, "a:b.smf", ".wav", "a:b.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(changeExtension(c.path, c.extension, c.style), c.result) << c.path;
}

TEST(PathText, BaseNameRelativePartAndFinalSeparator) {
    EXPECT_EQ(baseName("D:\\mod\\a.b.bsc", W), "a.b");
    EXPECT_EQ(baseName("D:\\mod\\hit", W), "hit");
    EXPECT_EQ(baseName("/mod/door.bsc", P), "door");
    // The folder ends in its separator, so the result begins without one. A path shorter than the
    // folder gives an empty text.
    EXPECT_EQ(relativePart("C:\\game\\speech\\a.smf", "C:\\game\\"), "speech\\a.smf");
    EXPECT_EQ(relativePart("C:\\x", "C:\\longer\\"), "");

    struct Case {
        PathStyle style;
        const char* folder;
        const char* result;
    };
    // "D:" stays as it is because "D:\" would mean the drive's root instead of its current folder.
    // An empty folder stays empty, as a lone separator would name the root.
    const Case cases[] = {
        {W, "D:\\out", "D:\\out\\"}, {W, "D:\\out\\", "D:\\out\\"}, {W, "D:", "D:"},
        {W, "", ""},                 {P, "/out", "/out/"},          {P, "/out/", "/out/"},
    };
    for (const Case& c : cases) EXPECT_EQ(withFinalSeparator(c.folder, c.style), c.result) << c.folder;
}

TEST(PathText, ExtensionsCompareIgnoringAsciiCase) {
    struct Case {
        PathStyle style;
        const char* path;
        bool isSmf;
    };
    const Case cases[] = {
        {W, "D:\\mod\\x.smf", true}, {W, "D:\\mod\\x.SmF", true},   {W, "D:\\mod\\x.smf.bsc", false},
        {W, "D:\\a.smf\\x", false},  {W, "C:x.smf", true},          {P, "/mod/x.smf", true},
        {P, "/a.smf/x", false},      {P, "/mod/x.smfx", false},     {P, "/mod/smf", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasExtension(c.path, ".smf", c.style), c.isSmf) << c.path;
    // Bytes above 0x7F have to come back unchanged, or UTF-8 names would be damaged.
    EXPECT_EQ(asciiLowerCase("D:\\Out\\\xC3\x89t\xC3\xA9.WAV"), "d:\\out\\\xC3\x89t\xC3\xA9.wav") << "only ASCII letters";
}

}  // namespace
}  // namespace tamblet
