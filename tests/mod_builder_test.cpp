// make-mod's builder on a small install like the game's: its archives below
// WW2\Archives, WW2.module naming them in data sources, a folder of packed
// sounds at their originals' paths.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/sga.h"
#include "jobs/files/backups.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/start_line.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "support/hooked_file_system.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using testing::bytesOf;
using testing::readWholeFile;
using testing::TempFolder;

const std::string kGameModule =
    "[global]\r\nUIName = Company of Heroes\r\nDllName = WW2Mod\r\nModFolder = WW2\\Data\r\n;; the game's own sources\r\n"
    "[data:common:01]\r\nfolder = WW2\\Data\r\narchive.01 = WW2\\Archives\\WW2Data\r\narchive.02 = WW2\\Archives\\WW2Sound\r\n"
    "[data:sound_low]\r\nfolder = CoH\\DataSoundLow\r\narchive.01 = WW2\\Archives\\WW2SoundLow\r\n"
    "[data:sound_high]\r\nfolder = CoH\\DataSoundHigh\r\narchive.01 = WW2\\Archives\\WW2SoundHigh\r\n"
    "[data:english:02]\r\nfolder = CoH\\DataSoundEnglish\r\narchive.01 = WW2\\Archives\\WW2SoundSpeechEnglish\r\n";

class ModBuilding : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.write("game/WW2/Archives/.keep", "");
        // The game: each archive made from a tree of its own.
        const std::pair<std::string, std::vector<std::string>> archives[] = {
            {"WW2Data", {"attrib\\unit.lua"}},
            {"WW2Sound", {"sound\\wav\\weapons\\rifle.smf", "sound\\wav\\weapons\\rifle.bsc", "sound\\wav\\ui\\click.smf"}},
            {"WW2SoundLow", {"sound\\wav\\ambient\\wind.smf"}},
            {"WW2SoundHigh", {"sound\\wav\\ambient\\wind.smf"}},
            {"WW2SoundSpeechEnglish", {"sound\\wav\\speech\\hello.smf"}},
        };
        for (const auto& [name, members] : archives) {
            std::vector<ArchiveSource> sources;
            for (const std::string& member : members) {
                std::string relative = member;
                std::replace(relative.begin(), relative.end(), '\\', '/');
                sources.push_back({member, tmp.write("originals/" + name + "/" + relative, "game's " + member)});
            }
            writeArchive(*files, install + "WW2/Archives/" + name + ".sga", sources, {}, never);
        }
        tmp.write("game/WW2.module", kGameModule);
        tmp.write("game/RelicCoH.exe", "program");
        // The packed sounds: from common, both tiers, speech, one without an original, one below the loose sound root.
        source("sound/wav/weapons/rifle.smf", "new rifle");
        source("sound/wav/weapons/rifle.bsc", "new descriptor");
        source("sound/wav/ambient/wind.smf", "new wind");
        source("sound/wav/speech/hello.smf", "new hello");
        source("sound/wav/new/extra.smf", "extra");
        source("ui/click.smf", "new click");
    }
    void source(const std::string& relative, const std::string& bytes) { tmp.write("packed/" + relative, bytes); }

    ModOutcome build(ModRequest request, FileSystem* through = nullptr) {
        request.source = tmp / "packed";
        request.installFolder = install;
        log.clear();
        return buildMod(through != nullptr ? *through : *files, request, [&](const std::string& line) { log.push_back(line); }, never);
    }
    static ModRequest named(const std::string& name) {
        ModRequest request;
        request.name = name;
        return request;
    }
    // What the game reads for path in data source kind, through the module at modulePath.
    std::string seenByTheGame(const std::string& modulePath, const std::string& kind, const std::string& path) {
        const GameData data(*files, install, readModule(*files, modulePath).module);
        const std::optional<DataHit> hit = data.find(kind, path);
        if (!hit) return "(nothing)";
        ByteBuffer bytes;
        const std::unique_ptr<InputFile> file = data.open(*hit);
        bytes.resize(static_cast<std::size_t>(file->size()));
        file->readAt(0, {bytes.data(), bytes.size()});
        return std::string(bytes.data(), bytes.data() + bytes.size());
    }
    std::string text(const std::string& path) {
        const auto bytes = readWholeFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    TempFolder tmp;
    std::unique_ptr<FileSystem> files = makeNativeFileSystem();
    std::string install = tmp / "game/";
    AbortFlag never;
    std::vector<std::string> log;
};

TEST_F(ModBuilding, EachSoundGoesWhereItsOriginalIsAndTheGameFindsTheModsCopy) {
    const ModOutcome outcome = build(named("MyMod"));
    EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();
    EXPECT_EQ(outcome.checkedFiles, 7u) << "wind goes to both tiers";
    EXPECT_EQ(outcome.checkedArchives, 4u);
    EXPECT_EQ(text(install + "MyMod.module"),
              "[global]\r\nUIName = MyMod\r\nDllName = WW2Mod\r\nModFolder = MyMod\\Data\r\nDescription = MyMod: 6 sound files, made with Tamblet\r\n"
              ";; the game's own sources\r\n"
              "[data:common:01]\r\nfolder = WW2\\Data\r\narchive.01 = MyMod\\Archives\\MyMod_common\r\narchive.02 = WW2\\Archives\\WW2Data\r\n"
              "archive.03 = WW2\\Archives\\WW2Sound\r\n"
              "[data:sound_low]\r\nfolder = CoH\\DataSoundLow\r\narchive.01 = MyMod\\Archives\\MyMod_sound_low\r\narchive.02 = WW2\\Archives\\WW2SoundLow\r\n"
              "[data:sound_high]\r\nfolder = CoH\\DataSoundHigh\r\narchive.01 = MyMod\\Archives\\MyMod_sound_high\r\n"
              "archive.02 = WW2\\Archives\\WW2SoundHigh\r\n"
              "[data:english:02]\r\nfolder = CoH\\DataSoundEnglish\r\narchive.01 = MyMod\\Archives\\MyMod_english\r\n"
              "archive.02 = WW2\\Archives\\WW2SoundSpeechEnglish\r\n");
    EXPECT_EQ(text(install + "WW2.module"), kGameModule) << "the game's module is left as it is";

    const std::string module = install + "MyMod.module";
    const std::tuple<std::string, std::string, std::string> seen[] = {
        {"common", "sound\\wav\\weapons\\rifle.smf", "new rifle"},
        {"common", "sound\\wav\\weapons\\rifle.bsc", "new descriptor"},
        {"common", "sound\\wav\\ui\\click.smf", "new click"},
        {"common", "sound\\wav\\new\\extra.smf", "extra"},
        {"sound_low", "sound\\wav\\ambient\\wind.smf", "new wind"},
        {"sound_high", "sound\\wav\\ambient\\wind.smf", "new wind"},
        {"english", "sound\\wav\\speech\\hello.smf", "new hello"},
        {"common", "attrib\\unit.lua", "game's attrib\\unit.lua"},
    };
    for (const auto& [kind, path, bytes] : seen) EXPECT_EQ(seenByTheGame(module, kind, path), bytes) << kind << " " << path;
    const sga::Archive common(files->openForReading(install + "MyMod/Archives/MyMod_common.sga"));
    EXPECT_EQ(common.members().size(), 4u);
    EXPECT_NE(std::find(log.begin(), log.end(), "1 file has no original in the game; it goes to the common data source"), log.end());

    // A second run finds everything in place; a changed sound replaces its archive, keeping the old one.
    const ModOutcome again = build(named("MyMod"));
    EXPECT_TRUE(again.written.empty());
    EXPECT_EQ(again.unchanged.size(), 5u);
    EXPECT_EQ(again.backupFolder, "");
    source("sound/wav/speech/hello.smf", "newer hello");
    const ModOutcome changed = build(named("MyMod"));
    ASSERT_EQ(changed.written.size(), 1u);
    EXPECT_EQ(files->sameFile(changed.written[0], install + "MyMod/Archives/MyMod_english.sga"), true) << changed.written[0];
    EXPECT_EQ(seenByTheGame(module, "english", "sound\\wav\\speech\\hello.smf"), "newer hello");
    ASSERT_NE(changed.backupFolder, "");
    EXPECT_EQ(files->whatStandsAt(changed.backupFolder + "MyMod/Archives/MyMod_english.sga").kind, StandingEntry::File);
}

TEST_F(ModBuilding, IntoAnotherModLooseFilesAndADryRun) {
    // Into a gameplay mod: its module gets the archives first, once however often it runs.
    std::string gameplay = kGameModule;
    gameplay.replace(gameplay.find("ModFolder = WW2\\Data"), 20, "ModFolder = Tanks\\Data");
    tmp.write("game/Tanks.module", gameplay);
    ModRequest into = named("Sounds");
    into.into = "Tanks";
    build(into);
    const ModOutcome twice = build(into);
    EXPECT_TRUE(twice.problems.empty());
    EXPECT_EQ(twice.startName, "Tanks");
    const std::string tanks = text(install + "Tanks.module");
    EXPECT_NE(tanks.find("ModFolder = Tanks\\Data\r\n"), std::string::npos) << "its global section is its own";
    EXPECT_NE(tanks.find("[data:common:01]\r\nfolder = WW2\\Data\r\narchive.01 = Sounds\\Archives\\Sounds_common\r\narchive.02 = WW2\\Archives\\WW2Data\r\n"),
              std::string::npos)
        << tanks;
    EXPECT_EQ(files->whatStandsAt(install + "Sounds.module").kind, StandingEntry::Nothing);
    EXPECT_EQ(seenByTheGame(install + "Tanks.module", "common", "sound\\wav\\ui\\click.smf"), "new click");

    // Loose: the files below the mod's folders, each folder first in its source.
    ModRequest loose = named("Loose");
    loose.loose = true;
    const ModOutcome looseOutcome = build(loose);
    EXPECT_TRUE(looseOutcome.problems.empty()) << looseOutcome.problems.front();
    EXPECT_EQ(text(install + "Loose/Data_sound_high/sound/wav/ambient/wind.smf"), "new wind");
    EXPECT_NE(text(install + "Loose.module").find("[data:english:02]\r\nfolder = Loose\\Data_english\r\n"), std::string::npos);
    EXPECT_EQ(seenByTheGame(install + "Loose.module", "sound_low", "sound\\wav\\ambient\\wind.smf"), "new wind");

    // A dry run writes nothing at all.
    ModRequest dry = named("Dry");
    dry.dryRun = true;
    build(dry);
    EXPECT_EQ(files->whatStandsAt(install + "Dry.module").kind, StandingEntry::Nothing);
    EXPECT_FALSE(files->folderExists(install + "Dry"));
    EXPECT_NE(std::find(log.begin(), log.end(), "would write Dry\\Archives\\Dry_sound_low.sga: 1 file for sound_low"), log.end());
}

TEST_F(ModBuilding, ATamperedModuleFailsTheCheck) {
    // The module is changed as it is written: the game's archive before the mod's.
    testing::HookedFileSystem hooked(*files);
    hooked.afterEachWrite = [&](const std::string& path) {
        if (!path.ends_with(".module")) return;
        std::string module = text(path);
        const std::string ours = "archive.01 = MyMod\\Archives\\MyMod_english\r\narchive.02 = WW2\\Archives\\WW2SoundSpeechEnglish";
        module.replace(module.find(ours), ours.size(), "archive.01 = WW2\\Archives\\WW2SoundSpeechEnglish\r\narchive.02 = MyMod\\Archives\\MyMod_english");
        files->writeFile(path, bytesOf(module));
    };
    const ModOutcome outcome = build(named("MyMod"), &hooked);
    EXPECT_EQ(outcome.problems, (std::vector<std::string>{"sound\\wav\\speech\\hello.smf (english): the game would take it from "
                                                          "WW2\\Archives\\WW2SoundSpeechEnglish, not from the mod"}));
}

TEST_F(ModBuilding, RefusesBeforeWritingAnything) {
    tmp.write("unparsable.module", "archive.01 = x\r\n");
    tmp.write("empty/.hidden", "");
    const struct {
        ModRequest request;
        std::string source, says;
    } cases[] = {
        {named("my mod"), "", "mod name my mod: a mod's name may hold letters, digits"},
        {named("CON"), "", "\"CON\" is a name Windows reserves"},
        {named(".x"), "", "cannot begin with \".\""},
        {named("Mod"), "empty", "nothing to pack: no files below"},
        {[] {
             ModRequest r = named("Mod");
             r.baseModule = "unparsable";
             return r;
         }(),
         "", "unparsable.module: line 1: a key before the first section"},
        {[] {
             ModRequest r = named("Mod");
             r.into = "Missing";
             return r;
         }(),
         "", "--into Missing: no Missing.module in"},
    };
    for (auto c : cases) {
        if (c.request.baseModule == "unparsable") c.request.baseModule = tmp / "unparsable.module";
        c.request.source = c.source.empty() ? tmp / "packed" : tmp / c.source;
        c.request.installFolder = install;
        try {
            buildMod(*files, c.request, [](const std::string&) {}, never);
            ADD_FAILURE() << "built " << c.request.name;
        } catch (const ModRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos) << refused.what();
        }
    }
    files->removeFile(install + "WW2.module");
    try {
        build(named("Mod"));
        ADD_FAILURE() << "built without the game's module";
    } catch (const ModRefused& refused) {
        EXPECT_EQ(std::string(refused.what()), "no .module file in " + install + " (name one with --module)");
    }
    EXPECT_EQ(files->enumerate(install + "*", kDirectory | kHidden | kArchive).size(), 4u) << "., .., WW2 and the program";
}

TEST(GameStart, TheLineThatStartsTheGameWithTheMod) {
    const struct {
        std::string program;
        PathStyle style;
        std::vector<std::string> lines;
    } cases[] = {
        {"C:\\Games\\CoH\\RelicCoH.exe", PathStyle::Windows, {"\"C:\\Games\\CoH\\RelicCoH.exe\" -dev -mod MyMod"}},
        {"/home/u/.wine/drive_c/Program Files/CoH/RelicCoH.exe", PathStyle::Posix,
         {"WINEPREFIX=/home/u/.wine wine 'C:\\Program Files\\CoH\\RelicCoH.exe' -dev -mod MyMod"}},
        {"/home/u/.steam/steamapps/common/Company of Heroes/RelicCoH.exe", PathStyle::Posix,
         {"In Steam, the game's launch options: -dev -mod MyMod",
          "WINEPREFIX=/home/u/.steam/steamapps/compatdata/228200/pfx wine 'Z:\\home\\u\\.steam\\steamapps\\common\\Company of Heroes\\RelicCoH.exe' -dev -mod MyMod"}},
    };
    for (const auto& c : cases) EXPECT_EQ(gameStart(c.program, c.style, "MyMod").lines, c.lines) << c.program;
}

}  // namespace
}  // namespace tamblet
