// Facts about the game's module file: what it reads, what it keeps, what it writes.
#include <gtest/gtest.h>

#include "formats/module_file.h"

namespace tamblet::module {
namespace {

// A module as a published mod writes it (abridged), with a comment and a section we do not know.
constexpr std::string_view kPublished =
    ";; made by hand\r\n"
    "[global]\r\n"
    "UIName = My Mod\r\n"
    "ModFolder = MyMod\\Data\r\n"
    "\r\n"
    "[data:common:02]\r\n"
    "folder = CoH\\Engine\\Data\r\n"
    "archive.01 = Engine\\Archives\\Engine\r\n"
    "[data:common:01]\r\n"
    "archive.02 = WW2\\Archives\\WW2Sound\r\n"
    "archive.01 = WW2\\Archives\\WW2Data\r\n"
    "folder = MyMod\\Data\r\n"
    "[data:sound_high]\r\n"
    "folder = CoH\\DataSoundHigh\r\n"
    "archive.01 = WW2\\Archives\\WW2SoundHigh\r\n"
    "[something:else]\r\n"
    "key = kept\r\n";

// Puts the given line end in place of each CR LF. The text must end with CR LF, because the loop
// takes a line up to the next one and goes on two characters behind it. With "\n", "a\r\nb\r\n"
// gives "a\n" from position 0, then "b\n" from position 3, and stops at 6, the text's size.
std::string withLineEnds(std::string_view text, std::string_view end) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t cr = text.find("\r\n", at);
        out += std::string(text.substr(at, cr - at)) + std::string(end);
        at = cr + 2;
    }
    return out;
}

TEST(ModuleFile, AnUnchangedFileIsWrittenBackByteForByte) {
    // The three texts have CR LF, LF alone, and a last line with no line end at all. None of these
    // may be evened out on writing.
    for (const std::string& text : {std::string(kPublished), withLineEnds(kPublished, "\n"), std::string(kPublished) + "tail = 1"}) {
        std::string padded = text;
        // The inserted header ends in LF among CR LF lines, so the third text also mixes both
        // kinds within one file.
        if (padded.find("tail") != std::string::npos) padded.insert(padded.find("tail"), "[t]\n");
        const ModuleFile file = ModuleFile::parse(padded);
        EXPECT_EQ(file.text(), padded);
        EXPECT_FALSE(file.changed());
    }
}

TEST(ModuleFile, ReadsKeysAndDataSourcesInTheOrderTheGameSearches) {
    for (const std::string& text : {std::string(kPublished), withLineEnds(kPublished, "\n")}) {
        const ModuleFile file = ModuleFile::parse(text);
        // Section and key are found whatever their case: the file has [global] and UIName.
        EXPECT_EQ(file.value("GLOBAL", "uiname"), "My Mod");
        // A key that is not there gives no value at all, which a caller can tell from an empty
        // one.
        EXPECT_EQ(file.value("global", "DllName"), std::nullopt);
        const std::vector<DataSource> sources = file.dataSources();
        // The file has five sections, but global and something:else are no data sources.
        ASSERT_EQ(sources.size(), 3u);
        // The section numbered 02 stands first in the text, so this order comes from the numbers.
        // The same holds within the section, where the lines run archive.02, archive.01, folder
        // and the entries come out the other way round.
        EXPECT_EQ(sources[0].section, "data:common:01");
        EXPECT_EQ(sources[0].kind, "common");
        EXPECT_EQ(sources[0].order, 1u);
        ASSERT_EQ(sources[0].entries.size(), 3u);
        EXPECT_FALSE(sources[0].entries[0].archive);
        EXPECT_EQ(sources[0].entries[0].path, "MyMod\\Data") << "the folder first";
        EXPECT_EQ(sources[0].entries[1].path, "WW2\\Archives\\WW2Data") << "then the archives by number";
        EXPECT_EQ(sources[0].entries[2].path, "WW2\\Archives\\WW2Sound");
        EXPECT_EQ(sources[1].section, "data:common:02");
        EXPECT_EQ(sources[2].kind, "sound_high");
        // A section without a number has no order, and here it comes after the numbered ones.
        EXPECT_EQ(sources[2].order, std::nullopt);
    }
}

TEST(ModuleFile, ChangesKeepEverythingElseInPlaceAndWriteCrLf) {
    // Parsed with LF alone, yet the changed file is expected with CR LF on each line, including
    // the lines nobody touched.
    ModuleFile file = ModuleFile::parse(withLineEnds(kPublished, "\n"));
    file.setValue("global", "UIName", "Better Sounds");
    // A new key goes behind the last key of its section and before the blank line, so the gap to
    // the next section stays.
    file.setValue("global", "Description", "Sounds");
    // The search from position 0 matches only keys that begin with "archive.". Both archives of
    // this section go, its folder stays, and the archive of data:common:02 is not touched.
    file.removeKeys("data:common:01", [](const std::string& key) { return key.rfind("archive.", 0) == 0; });
    // There is no such section yet, so its header is added at the end of the file with the key
    // below it.
    file.setValue("data:english", "archive.01", "Mod\\Archives\\Speech");
    EXPECT_TRUE(file.changed());
    const std::string text = file.text();
    EXPECT_EQ(text,
              ";; made by hand\r\n"
              "[global]\r\n"
              "UIName = Better Sounds\r\n"
              "ModFolder = MyMod\\Data\r\n"
              "Description = Sounds\r\n"
              "\r\n"
              "[data:common:02]\r\n"
              "folder = CoH\\Engine\\Data\r\n"
              "archive.01 = Engine\\Archives\\Engine\r\n"
              "[data:common:01]\r\n"
              "folder = MyMod\\Data\r\n"
              "[data:sound_high]\r\n"
              "folder = CoH\\DataSoundHigh\r\n"
              "archive.01 = WW2\\Archives\\WW2SoundHigh\r\n"
              "[something:else]\r\n"
              "key = kept\r\n"
              "[data:english]\r\n"
              "archive.01 = Mod\\Archives\\Speech\r\n");
    EXPECT_EQ(ModuleFile::parse(text).text(), text) << "read back, unchanged";
}

TEST(ModuleFile, EachLineKeepsItsOwnSpellingWhenItsValueOrNumberChanges) {
    // The lines differ in capitals, indentation and the space around the equals sign, so a rewrite
    // in one common style would show.
    ModuleFile file = ModuleFile::parse("[data:sound_high]\r\n"
                                        "Folder=CoH\\DataSoundHigh\r\n"
                                        "Archive.01=WW2\\Archives\\High\r\n"
                                        "  archive.02 =  WW2\\Archives\\More\r\n"
                                        "[data:english]\r\n"
                                        "archive.01\t=\tWW2\\Archives\\Speech\r\n");
    file.setValue("data:sound_high", "folder", "Mod\\Data");
    // Three values for two lines: the first goes into Archive.01 and the second into archive.02,
    // each in its line's own style. The third needs a new line, which takes the indentation and
    // spacing of the last one and the number 03.
    file.setNumberedValues("data:sound_high", "archive.", {"Mod\\Archives\\High", "WW2\\Archives\\High", "WW2\\Archives\\More"});
    file.setNumberedValues("data:english", "archive.", {"WW2\\Archives\\Speech"});
    // The new folder line takes the tabs around its equals sign from the archive line already in
    // that section.
    file.setValue("data:english", "folder", "Mod\\Speech");
    EXPECT_EQ(file.text(),
              "[data:sound_high]\r\n"
              "Folder=Mod\\Data\r\n"
              "Archive.01=Mod\\Archives\\High\r\n"
              "  archive.02 =  WW2\\Archives\\High\r\n"
              "  archive.03 =  WW2\\Archives\\More\r\n"
              "[data:english]\r\n"
              "archive.01\t=\tWW2\\Archives\\Speech\r\n"
              "folder\t=\tMod\\Speech\r\n");
    // Fewer values than lines: the last lines go.
    file.setNumberedValues("data:sound_high", "archive.", {"WW2\\Archives\\High"});
    // The keys come back as spelled in the file and in its order. One value was given for three
    // lines, so Archive.01 took it and 02 and 03 are gone.
    EXPECT_EQ(file.keys("data:sound_high"), (std::vector<std::pair<std::string, std::string>>{
                                                 {"Folder", "Mod\\Data"}, {"Archive.01", "WW2\\Archives\\High"}}));
}

TEST(ModuleFile, TextThatIsNoModuleFileIsRefusedWithItsLine) {
    const struct {
        std::string_view text;
        std::string message;
    } cases[] = {
        {"key = value\r\n", "line 1: a key before the first section"},
        {"[global]\r\n[data:common\r\n", "line 2: a section header without its closing \"]\""},
        {"[global]\r\njust words\r\n", "line 2: neither a section, a key = value line nor a comment"},
        {"[ ]\r\n", "line 1: a section without a name"},
        {"[global]\r\n = x\r\n", "line 2: a value without a key"},
    };
    for (const auto& c : cases) {
        try {
            ModuleFile::parse(c.text);
            // Reached only when parse accepts the text. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const ParseError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace tamblet::module
