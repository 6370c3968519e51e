// make-mod's builder on an install laid out like the game's: archives below
// WW2\Archives for the common data, both quality tiers (of different
// formats) and three languages (German with speech of its own, Italian
// playing the English speech), a module with locale, attrib and movies
// sections and a commented-out line, Locale.ini, and a gameplay mod beside
// it; a folder of packed sounds at their originals' paths.
#include <gtest/gtest.h>

#include <zip.h>
#ifndef _WIN32
#include <archive.h>
#include <archive_entry.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>

#include "formats/container_facts.h"
#include "formats/read_at.h"
#include "formats/sga.h"
#include "formats/sound_format.h"
#include "formats/zip_package.h"
#include "jobs/archives/archive_check.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/files/backups.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/mod_builder.h"
#include "jobs/mods/installed_mods.h"
#include "jobs/mods/mod_export.h"
#include "jobs/mods/mod_install.h"
#include "jobs/mods/mod_manifest.h"
#include "jobs/mods/start_line.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/report_text.h"
#include "support/threaded.h"
#include "support/hooked_file_system.h"
#include "support/sound_containers.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using testing::bytesOf;
using testing::readWholeFile;
using testing::TempFolder;
using testing::toneContainer;
using Bytes = std::vector<std::uint8_t>;

const std::string kGameModule =
    "[global]\r\nUIName = Company of Heroes\r\nDllName = WW2Mod\r\nModFolder = WW2\\Data\r\nSpeechManagerCache = SpeechManagerCoH.cache\r\n"
    ";; the game's own sources\r\n"
    "[data:common:01]\r\nfolder = WW2\\Data\r\narchive.01 = WW2\\Archives\\WW2Data\r\narchive.02 = WW2\\Archives\\WW2Sound\r\n"
    ";archive.03 = WW2\\Archives\\WW2Gone\r\n"
    "[data:common:02]\r\nfolder = CoH\\Engine\\Data\r\narchive.01 = Engine\\Archives\\Engine\r\n"
    "[data:sound_low]\r\nfolder = CoH\\DataSoundLow\r\narchive.01 = WW2\\Archives\\WW2SoundLow\r\n"
    "[data:sound_high]\r\nfolder = CoH\\DataSoundHigh\r\narchive.01 = WW2\\Archives\\WW2SoundHigh\r\n"
    "[data:english:01]\r\narchive.01 = WW2\\Archives\\WW2Locale-English\r\n"
    "[data:english:02]\r\nfolder = CoH\\DataSoundEnglish\r\narchive.01 = WW2\\Archives\\WW2SoundSpeechEnglish\r\n"
    "[data:german:01]\r\narchive.01 = WW2\\Archives\\WW2Locale-German\r\n"
    "[data:german:02]\r\nfolder = CoH\\DataSoundGerman\r\narchive.01 = WW2\\Archives\\WW2SoundSpeechGerman\r\n"
    "[data:italian:01]\r\narchive.01 = WW2\\Archives\\WW2Locale-Italian\r\n"
    "[data:italian:02]\r\nfolder = CoH\\DataSoundEnglish\r\narchive.01 = WW2\\Archives\\WW2SoundSpeechEnglish\r\n"
    "[attrib:common]\r\nfolder = WW2\\Data\r\narchive.01 = WW2\\Archives\\AttribArchive\r\n"
    "[movies:common:01]\r\nfolder = DLC1\\Movies\r\n"
    "[locale:english]\r\nfolder.01 = WW2\\Locale\\English\r\nfolder.03 = Engine\\Locale\\English\r\n";

// A gameplay mod: the game's module with its own folder first.
std::string gameplayModule() {
    // A copy is edited, so the shared text stays as it is for the tests that compare WW2.module
    // with it.
    std::string module = kGameModule;
    // 20 is the length of "ModFolder = WW2\Data"; a changed search text needs its count changed
    // with it.
    module.replace(module.find("ModFolder = WW2\\Data"), 20, "ModFolder = Tanks\\Data");
    // The search text runs on into the archive line to pin the section: [attrib:common] has the
    // same folder line but is followed by AttribArchive. The 17 characters replaced are the folder
    // line alone, so the archive line stays, and the attrib section still reads WW2\Data.
    module.replace(module.find("folder = WW2\\Data\r\narchive.01 = WW2\\Archives\\WW2Data"), 17, "folder = Tanks\\Data");
    return module;
}

// Each line of part appears in whole, in its order.
bool keepsEveryLine(const std::string& whole, const std::string& part) {
    // The search for each line starts where the match of the one before it ended, which is what
    // enforces the order. Extra lines in whole are skipped over.
    std::size_t at = 0;
    for (std::size_t begin = 0; begin < part.size();) {
        const std::size_t end = part.find("\r\n", begin);
        // The line is taken with its CR LF, so part has to end each of its lines that way. A line
        // whose text was erased by the caller is a bare CR LF and matches at the next line end.
        const std::string line = part.substr(begin, end - begin + 2);
        at = whole.find(line, at);
        if (at == std::string::npos) return false;
        at += line.size();
        begin = end + 2;
    }
    return true;
}

// The fixture keeps two trees in one temporary folder: game/ is the install and packed/ is the
// SOURCE that make-mod reads. Tests change either tree, call build, then look at the outcome, the
// log lines of that build, and what seen reads through a module.
class ModBuilding : public ::testing::Test {
protected:
    void SetUp() override {
        // Writing a placeholder file brings the Archives folder into being before writeArchive
        // puts the archives there.
        tmp.write("game/WW2/Archives/.keep", "");
        // The tones differ in their first number, so comparing bytes tells which copy won: the
        // game's rifle is 300 and the mod's 310. The wind stands in both tiers at different
        // formats, 22050 Hz mono and 44100 Hz stereo, so one packed wind cannot serve both as it
        // is. Italian has no speech archive, because its module section names the English one.
        const std::pair<std::string, std::vector<std::pair<std::string, Bytes>>> archives[] = {
            {"WW2Data", {{"attrib\\unit.lua", bytesOf("unit")}}},
            {"WW2Sound", {{"sound\\wav\\weapons\\rifle.smf", rifle}, {"sound\\wav\\weapons\\rifle.bsc", bytesOf("sbhs rifle")},
                          {"sound\\wav\\ui\\click.smf", toneContainer(900)}}},
            {"WW2SoundLow", {{"sound\\wav\\ambient\\wind.smf", toneContainer(200, 22050, 1)}}},
            {"WW2SoundHigh", {{"sound\\wav\\ambient\\wind.smf", toneContainer(200, 44100, 2)}}},
            {"WW2SoundSpeechEnglish", {{"sound\\wav\\speech\\hello.smf", englishHello}}},
            {"WW2SoundSpeechGerman", {{"sound\\wav\\speech\\hello.smf", germanHello}}},
            {"WW2Locale-English", {{"locale\\english.ucs", bytesOf("en")}}},
            {"WW2Locale-German", {{"locale\\german.ucs", bytesOf("de")}}},
            {"WW2Locale-Italian", {{"locale\\italian.ucs", bytesOf("it")}}},
            {"AttribArchive", {{"attrib\\x.lua", bytesOf("x")}}},
        };
        for (const auto& [name, members] : archives) {
            std::vector<ArchiveSource> sources;
            for (const auto& [member, bytes] : members) {
                std::string relative = member;
                // The member keeps its backslashes as its name inside the archive, while the file
                // it is read from is written below originals/ with forward slashes.
                std::replace(relative.begin(), relative.end(), '\\', '/');
                sources.push_back({member, tmp.write("originals/" + name + "/" + relative, bytes)});
            }
            writeArchive(*files, install + "WW2/Archives/" + name + ".sga", sources, {}, never);
        }
        tmp.write("game/Engine/Archives/.keep", "");
        // A loose file of the game's at a path the mod replaces: the mod's must still win.
        tmp.write("game/WW2/Data/sound/wav/ui/click.smf", toneContainer(950));
        tmp.write("game/WW2.module", kGameModule);
        tmp.write("game/Tanks.module", gameplayModule());
        tmp.write("game/Tanks/Data/attrib/tank.lua", "tank");
        // The CR LF line ends matter here: with bare LF the language line is not taken and the
        // build falls back to English.
        tmp.write("game/Locale.ini", "[locale]\r\nlang=English\r\n");
        tmp.write("game/RelicCoH.exe", "program");
        // The packed sounds: common, a descriptor, both tiers, speech, one without an original, one below the loose sound root.
        source("sound/wav/weapons/rifle.smf", newRifle);
        // The descriptor shares the rifle's path except for its extension. It is counted apart
        // from the sounds, but goes into the same common archive.
        source("sound/wav/weapons/rifle.bsc", bytesOf("sbhs new descriptor"));
        source("sound/wav/ambient/wind.smf", newWind);
        source("sound/wav/speech/hello.smf", newHello);
        source("sound/wav/new/extra.smf", toneContainer(700));
        source("ui/click.smf", newClick);
    }
    void source(const std::string& relative, const Bytes& bytes) { tmp.write("packed/" + relative, bytes); }

    // Source and install are filled in here, whatever the request held, so a test that needs
    // another source has to call buildMod itself. The log is emptied first, so logSays speaks of
    // the latest build alone. Passing through puts a hooked file system between the builder and
    // the disk.
    ModOutcome build(ModRequest request, FileSystem* through = nullptr) {
        request.source = tmp / "packed";
        request.installFolder = install;
        log.clear();
        return buildMod(through != nullptr ? *through : *files, request, [&](const std::string& line) { log.push_back(line); }, never);
    }
    // With into left empty the mod gets a module of its own; otherwise into names the module that
    // the sounds are added to. The flag loose asks for folders of files instead of archives.
    static ModRequest named(const std::string& name, const std::string& into = "", bool loose = false) {
        ModRequest request;
        request.name = name;
        request.into = into;
        request.loose = loose;
        return request;
    }
    // What the game reads for path in data source kind, through the module.
    Bytes seen(const std::string& module, const std::string& kind, const std::string& path) {
        // The module is parsed again on each call, so the answer follows whatever the last command
        // left on disk.
        const GameData data(*files, install, readModule(*files, install + module).module);
        const std::optional<DataHit> hit = data.find(kind, path);
        // A path found nowhere gives no bytes, which then fails the comparison with a real sound
        // instead of stopping the test.
        if (!hit) return {};
        Bytes bytes;
        const std::unique_ptr<InputFile> file = data.open(*hit);
        bytes.resize(static_cast<std::size_t>(file->size()));
        file->readAt(0, bytes);
        return bytes;
    }
    std::string text(const std::string& path) {
        const auto bytes = readWholeFile(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // relative (with '/') below the install, as this system writes paths.
    std::string local(std::string relative) const {
        // Outcomes carry paths in the system's own style, so an expected path has to be converted
        // before it is compared as text.
        std::replace(relative.begin(), relative.end(), '/', folderSeparator(files->style()));
        return relative;
    }
    // The match is on the start of a line, so a test can leave out a tail that varies, but it has
    // to give the beginning exactly.
    bool logSays(const std::string& start) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(start); });
    }

    // Declared ahead of install, whose initializer uses it: members are initialized in the order
    // of their declaration.
    TempFolder tmp;
    std::unique_ptr<FileSystem> files = makeNativeFileSystem();
    // The slash at the end is relied on, because tests append relative paths such as "WW2.module"
    // directly to it.
    std::string install = tmp / "game/";
    // Handed to calls that can be aborted; the tests leave it unset, so those calls run to their
    // end.
    AbortFlag never;
    std::vector<std::string> log;
    const Bytes rifle = toneContainer(300), englishHello = toneContainer(400), germanHello = toneContainer(410);
    const Bytes newRifle = toneContainer(310), newClick = toneContainer(910), newHello = toneContainer(420);
    const Bytes newWind = toneContainer(210, 44100, 2);
};

THREADED_TEST_F(ModBuilding, EachSoundGoesFirstWhereItsOriginalIsForEveryPlayer) {
    const ModOutcome outcome = build(named("MyMod"));
    // The first problem is read in the failure message, which gtest evaluates only when the
    // assertion has failed. On success the empty list is not touched.
    ASSERT_TRUE(outcome.problems.empty()) << outcome.problems.front();
    // Counted by source file and not by copy: rifle, wind, hello, extra and click make five,
    // though the wind is written for two tiers.
    EXPECT_EQ(outcome.sounds, 5u);
    EXPECT_EQ(outcome.descriptors, 1u);
    EXPECT_EQ(text(install + "WW2.module"), kGameModule) << "the game's module is left as it is";
    const std::string module = text(install + "MyMod.module");
    EXPECT_TRUE(module.starts_with(";; Made with Tamblet: tamblet-cli make-mod MyMod\r\n[global]\r\nUIName = MyMod\r\n")) << module;
    // Sections of the mod's own ahead of each kind's, the game's moved up a number where they must; the rest as it was.
    for (const char* expected : {
             "[data:common:01]\r\narchive.01 = MyMod\\Archives\\MyMod_common\r\n[data:common:02]\r\nfolder = WW2\\Data\r\n",
             "[data:common:03]\r\nfolder = CoH\\Engine\\Data\r\n",
             "[data:sound_low:01]\r\narchive.01 = MyMod\\Archives\\MyMod_sound_low\r\n[data:sound_low:02]\r\nfolder = CoH\\DataSoundLow\r\n",
             "[data:english:01]\r\narchive.01 = MyMod\\Archives\\MyMod_english\r\n[data:english:02]\r\narchive.01 = WW2\\Archives\\WW2Locale-English\r\n",
             "[data:english:03]\r\nfolder = CoH\\DataSoundEnglish\r\n",
             "[data:italian:01]\r\narchive.01 = MyMod\\Archives\\MyMod_english\r\n[data:italian:02]\r\narchive.01 = WW2\\Archives\\WW2Locale-Italian\r\n",
             "[data:german:01]\r\narchive.01 = WW2\\Archives\\WW2Locale-German\r\n",
             ";archive.03 = WW2\\Archives\\WW2Gone\r\n",
             "[locale:english]\r\nfolder.01 = WW2\\Locale\\English\r\nfolder.03 = Engine\\Locale\\English\r\n",
             "[attrib:common]\r\nfolder = WW2\\Data\r\n", "[movies:common:01]\r\nfolder = DLC1\\Movies\r\n"})
        EXPECT_NE(module.find(expected), std::string::npos) << expected << "\nin\n" << module;

    // What each player hears: the speech of English and of Italian (which plays it) from one archive, never German's.
    const Bytes extra = toneContainer(700);
    // The click is the telling row: the game has it packed and loose (950), and the mod's 910 must
    // come before both. The extra sound has no original, and is expected among the common data.
    const struct {
        std::string kind, path;
        const Bytes* bytes;
    } heard[] = {
        {"common", "sound\\wav\\weapons\\rifle.smf", &newRifle},  {"common", "sound\\wav\\ui\\click.smf", &newClick},
        {"common", "sound\\wav\\new\\extra.smf", &extra},         {"sound_high", "sound\\wav\\ambient\\wind.smf", &newWind},
        {"english", "sound\\wav\\speech\\hello.smf", &newHello},  {"italian", "sound\\wav\\speech\\hello.smf", &newHello},
        {"german", "sound\\wav\\speech\\hello.smf", &germanHello},
    };
    for (const auto& h : heard) EXPECT_EQ(seen("MyMod.module", h.kind, h.path), *h.bytes) << h.kind << " " << h.path;
    EXPECT_EQ(seen("MyMod.module", "common", "sound\\wav\\weapons\\rifle.bsc"), bytesOf("sbhs new descriptor"));
    EXPECT_FALSE(files->folderExists(install + "MyMod/Archives/MyMod_italian.sga"));
    // Italian's section names MyMod_english, so a second archive with the same speech would be
    // waste.
    EXPECT_EQ(files->whatStandsAt(install + "MyMod/Archives/MyMod_italian.sga").kind, StandingEntry::Nothing) << "one archive for both";

    // The low tier's copy is converted to its original's format.
    const Bytes low = seen("MyMod.module", "sound_low", "sound\\wav\\ambient\\wind.smf");
    // The format is read from the sound inside the container, so this looks at the converted audio
    // itself and not at what the log claims.
    const sound::SoundFormat lowFormat =
        sound::formatOf(smf::examineContainer(sound::readerOver(low), low.size()).payload);
    EXPECT_EQ(lowFormat.brief(), "22050 Hz 16 bit mono");
    EXPECT_TRUE(logSays("converted sound\\wav\\ambient\\wind.smf for sound_low: 44100 Hz 16 bit stereo -> 22050 Hz 16 bit mono")) << log[0];

    // A second run finds everything in place.
    const ModOutcome again = build(named("MyMod"));
    EXPECT_TRUE(again.written.empty());
    EXPECT_EQ(again.backupFolder, "");

    // A damaged archive is rebuilt; an archive whose sounds are gone is removed, kept in the backups.
    const std::string common = install + local("MyMod/Archives/MyMod_common.sga");
    Bytes damaged = readWholeFile(common);
    // Flipping all the bits of one byte near the end leaves the size as it was, so the damage can
    // be noticed only by looking at the content.
    damaged[damaged.size() - 3] ^= 0xFF;
    tmp.write("game/MyMod/Archives/MyMod_common.sga", damaged);
    // The hello was the one speech sound in the source, so the English archive has nothing left to
    // hold and the module's sections for it must go as well.
    files->removeFile(tmp / "packed/sound/wav/speech/hello.smf");
    const ModOutcome repaired = build(named("MyMod"));
    ASSERT_TRUE(repaired.problems.empty()) << repaired.problems.front();
    // The module is written again because its English and Italian sections are dropped. The other
    // archives are sound and unchanged, so they are missing from this list.
    EXPECT_EQ(repaired.written, (std::vector<std::string>{common, install + "MyMod.module"}));
    EXPECT_EQ(repaired.removed, (std::vector<std::string>{install + local("MyMod/Archives/MyMod_english.sga")}));
    // The backup run repeats the paths of the install, so a removed file is found at its old
    // relative path below backupFolder.
    EXPECT_EQ(files->whatStandsAt(repaired.backupFolder + "MyMod/Archives/MyMod_english.sga").kind, StandingEntry::File);
    // With the mod's section gone, the search falls through to the game's own English speech.
    EXPECT_EQ(seen("MyMod.module", "english", "sound\\wav\\speech\\hello.smf"), englishHello);
    EXPECT_EQ(text(install + "MyMod.module").find("MyMod_english"), std::string::npos);
}

THREADED_TEST_F(ModBuilding, TheSpeechOfTheLanguageAskedFor) {
    ModRequest german = named("MyMod");
    // Given with a capital letter, while the module's sections and the log line spell it german:
    // the language is matched without regard to case.
    german.language = "German";
    build(german);
    EXPECT_EQ(seen("MyMod.module", "german", "sound\\wav\\speech\\hello.smf"), newHello);
    EXPECT_EQ(seen("MyMod.module", "english", "sound\\wav\\speech\\hello.smf"), englishHello);
    // Italian follows English here: it plays the English archive, which a German speech pack
    // leaves alone.
    EXPECT_EQ(seen("MyMod.module", "italian", "sound\\wav\\speech\\hello.smf"), englishHello);
    EXPECT_TRUE(logSays("speech: german plays the mod's german speech; english, italian keep their own")) << joined(log, "\n");

    // The install's language from Locale.ini; one the game would not read (LF line ends) is English, and said so.
    tmp.write("game/Locale.ini", "[locale]\r\nlang=German\r\n");
    // No language is asked for in this request, so the one in Locale.ini decides, and the same
    // hello now goes to German.
    build(named("MyMod"));
    EXPECT_EQ(seen("MyMod.module", "german", "sound\\wav\\speech\\hello.smf"), newHello);
    tmp.write("game/Locale.ini", "[locale]\nlang=German\n");
    build(named("MyMod"));
    EXPECT_EQ(seen("MyMod.module", "english", "sound\\wav\\speech\\hello.smf"), newHello);
    EXPECT_TRUE(logSays(install + "Locale.ini has LF line ends, which the game does not read: taking english"));
    EXPECT_TRUE(logSays("speech: english, italian play the mod's english speech; german keeps its own")) << joined(log, "\n");
}

THREADED_TEST_F(ModBuilding, IntoAnotherModItsLinesStayAndThePackComesFirst) {
    // The second pass builds the same pack as loose folders. Tanks.module is written anew at the
    // top of each pass, so the sections of the archive pass are not there to be found.
    for (const bool loose : {false, true}) {
        tmp.write("game/Tanks.module", gameplayModule());
        tmp.write("game/Tanks/Data/attrib/tank.lua", "tank");
        build(named("Sounds", "Tanks", loose));
        // The second build meets its own sections in Tanks.module. It has to recognize them and
        // write nothing, where a plain insertion would push the mod's sections up one more number.
        const ModOutcome twice = build(named("Sounds", "Tanks", loose));
        ASSERT_TRUE(twice.problems.empty()) << twice.problems.front();
        EXPECT_TRUE(twice.written.empty()) << "loose " << loose << ": " << twice.written.front();
        EXPECT_EQ(twice.startName, "Tanks");
        std::string tanks = text(install + "Tanks.module");
        EXPECT_NE(tanks.find(loose ? "[data:common:01]\r\nfolder = Sounds\\Data\r\n[data:common:02]\r\nfolder = Tanks\\Data\r\n"
                                   : "[data:common:01]\r\narchive.01 = Sounds\\Archives\\Sounds_common\r\n[data:common:02]\r\nfolder = Tanks\\Data\r\n"),
                  std::string::npos)
            << tanks;
        // Every line of the gameplay mod's is there, in its order, but for section numbers moved up.
        for (const char* kind : {"common:03", "common:02", "sound_low:02", "sound_high:02", "english:03", "english:02", "italian:03", "italian:02"}) {
            const std::string header = std::string("[data:") + kind + "]";
            // A header that is not found is skipped; the assertion on the remaining lines still
            // shows whether something was lost.
            if (const std::size_t at = tanks.find(header); at != std::string::npos) tanks.erase(at, header.size());
        }
        std::string original = gameplayModule();
        for (const char* header : {"[data:common:01]", "[data:common:02]", "[data:sound_low]", "[data:sound_high]", "[data:english:01]",
                                   "[data:english:02]", "[data:italian:01]", "[data:italian:02]"})
            original.erase(original.find(header), std::string(header).size());
        EXPECT_TRUE(keepsEveryLine(tanks, original)) << tanks;
        // A pack that goes into another mod is started through that mod, so it must not leave a
        // module of its own that could be started.
        EXPECT_EQ(files->whatStandsAt(install + "Sounds.module").kind, StandingEntry::Nothing);
        EXPECT_EQ(seen("Tanks.module", "common", "sound\\wav\\ui\\click.smf"), newClick) << "loose " << loose;
        // The unit file comes from the game's WW2Data archive, so reading it shows that the
        // sources behind the pack still answer.
        EXPECT_EQ(seen("Tanks.module", "common", "attrib\\unit.lua"), bytesOf("unit"));
    }
}

THREADED_TEST_F(ModBuilding, NamesThatWouldOverwriteTheGameOrAnotherModAreRefused) {
    // The module names folders below CoH; with one standing on disk, the name CoH meets a real
    // folder of the game's data.
    tmp.write("game/CoH/DataSoundLow/.keep", "");
    tmp.write("game/Other/readme.txt", "another mod's folder");
    // Ours is built up front so that the table can show a name of Tamblet's own being taken again,
    // in contrast to Tanks and Other.
    build(named("Ours"));
    // The says text is a part of the refusal, looked for anywhere in it. The lower-case ww2 must
    // be refused like WW2, since Windows takes both for the same file; its text starts at .module
    // so as not to depend on which spelling the message uses. Engine is refused because of an
    // archive the module names, not because of a folder line.
    const struct {
        ModRequest request;
        std::string says;  // "" for built
    } cases[] = {
        {named("WW2"), "WW2.module is the game's own module: choose another name"},
        {named("ww2"), ".module is the game's own module"},
        {named("Tanks"), "Tanks.module is another mod's module, not one Tamblet made: choose another name (to add the sounds to that mod, give --into Tanks"},
        {named("CoH"), "CoH\\ holds the game's data (CoH\\Engine\\Data): choose another name"},
        {named("Engine"), "Engine\\ holds the game's data (Engine\\Archives\\Engine.sga)"},
        {named("Other"), "a folder " + install + "Other is already there and is not a mod Tamblet made"},
        {named("Sounds", "WW2"), "--into WW2: " + install + "WW2.module is the game's own module"},
        {named("Ours"), ""},
        {named("Fresh"), ""},
    };
    for (const auto& c : cases) {
        const std::string before = text(install + "WW2.module") + text(install + "Tanks.module");
        try {
            const ModOutcome outcome = build(c.request);
            // Reached when no refusal came, so a case that expected one fails here.
            EXPECT_EQ(c.says, "") << c.request.name << " was built";
            EXPECT_TRUE(outcome.problems.empty()) << c.request.name;
        } catch (const ModRefused& refused) {
            EXPECT_NE(c.says, "") << c.request.name << ": " << refused.what();
            if (!c.says.empty()) {
                EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos) << refused.what();
            }
        }
        // Checked after a build as well as after a refusal: making Ours or Fresh may not change
        // the modules of the game or of Tanks either.
        EXPECT_EQ(text(install + "WW2.module") + text(install + "Tanks.module"), before) << c.request.name;
    }
    EXPECT_EQ(text(tmp / "game/Other/readme.txt"), "another mod's folder");
}

THREADED_TEST_F(ModBuilding, SourceHoldsWhatTheGameReadsOrNothingIsWritten) {
    // A stray text file is left out with a line in the log and does not stop the build. It stays
    // in the source for the cases below, so each of their refusals comes from its own file.
    tmp.write("packed/notes.txt", "my notes");
    build(named("MyMod"));
    EXPECT_TRUE(logSays("left out: " + tmp / "packed/notes.txt" + ": neither a sound container (.smf) nor a descriptor (.bsc)"));
    // Each of these stops the whole build, unlike the notes. The file empty.smf has a correct
    // container header with rubbish behind it, so a look at the header is not enough. The last
    // case is a valid sound at sound/wav/ui/click.smf, which clashes with the packed ui/click.smf
    // because both stand for the same file of the game.
    const struct {
        std::string file, bytes, says;
    } cases[] = {
        {"sound/wav/weapons/rifle.wav", "RIFF", "SOURCE holds sounds that are not packed (" + tmp / "packed/sound/wav/weapons/rifle.wav" +
                                                    "): the game reads containers; pack them first: tamblet-cli pack-folder"},
        {"sound/wav/ui/fake.smf", "just text", "SOURCE holds files the game cannot use: " + tmp / "packed/sound/wav/ui/fake.smf" +
                                                   ": not a sound container: its first 12 bytes are not the container's header"},
        {"sound/wav/ui/empty.smf", std::string(reinterpret_cast<const char*>(smf::kWaveHeader.data()), smf::kHeaderSize) + "not a sound",
         "empty.smf: its sound cannot be read: "},
        {"sound/wav/ui/odd.bsc", "text", "odd.bsc: not a sound descriptor"},
        {"sound/wav/ui/click.smf", std::string(newClick.begin(), newClick.end()),
         "SOURCE gives one file of the game twice: sound\\wav\\ui\\click.smf: "},
    };
    for (const auto& c : cases) {
        const std::string path = tmp.write("packed/" + c.file, c.bytes);
        const std::string before = text(install + "MyMod.module");
        try {
            build(named("MyMod"));
            ADD_FAILURE() << c.file << " was taken";
        } catch (const ModRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos) << refused.what();
        }
        // The module of the earlier build has to survive a refused one with the same text.
        EXPECT_EQ(text(install + "MyMod.module"), before);
        // The file is taken out again, or the next case would be refused for this one's reason.
        files->removeFile(path);
    }
}

THREADED_TEST_F(ModBuilding, ABuildTheCheckFindsWrongIsTakenBackWhole) {
    build(named("MyMod"));
    const Bytes moduleBefore = readWholeFile(install + "MyMod.module");
    const Bytes commonBefore = readWholeFile(install + "MyMod/Archives/MyMod_common.sga");
    // What is written is changed behind the builder's back: the common archive damaged. The module is
    // written only after the check, so the check reads the archives through the module about to be written.
    testing::HookedFileSystem hooked(*files);
    // The damage is written through files and not through hooked, since a write through the hooked
    // one would run this hook again.
    hooked.afterEachWrite = [&](const std::string& path) {
        if (!path.ends_with("_common.sga")) return;
        Bytes archive = readWholeFile(path);
        archive[archive.size() - 3] ^= 0xFF;
        files->writeFile(path, archive);
    };
    // The common archive is written only if its sounds changed. Without a new click the build
    // would find it in place, the hook would not fire and there would be nothing to take back.
    source("ui/click.smf", toneContainer(920));
    const ModOutcome outcome = build(named("MyMod"), &hooked);
    ASSERT_FALSE(outcome.problems.empty());
    EXPECT_NE(outcome.problems.front().find(" (common): "), std::string::npos) << outcome.problems.front();
    EXPECT_TRUE(outcome.takenBack);
    EXPECT_EQ(readWholeFile(install + "MyMod.module"), moduleBefore);
    EXPECT_EQ(readWholeFile(install + "MyMod/Archives/MyMod_common.sga"), commonBefore);
    // The old files were put back, so the run has no backup left to report.
    EXPECT_EQ(outcome.backupFolder, "");

    // A first build that fails leaves nothing at all.
    const ModOutcome first = build(named("Fresh"), &hooked);
    // Nothing stood before this build, so taking it back means removing what it made, the mod's
    // folder included, and not restoring earlier files.
    EXPECT_TRUE(first.takenBack);
    EXPECT_NE(first.problems.front().find(" (common): "), std::string::npos) << first.problems.front();
    EXPECT_EQ(files->whatStandsAt(install + "Fresh.module").kind, StandingEntry::Nothing);
    EXPECT_EQ(files->whatStandsAt(install + "Fresh").kind, StandingEntry::Nothing);
    EXPECT_FALSE(files->folderExists(install + ".tamblet-backup/"));
}

THREADED_TEST_F(ModBuilding, ADryRunSaysWhatABuildWouldDoAndWritesNothing) {
    build(named("MyMod"));
    // The click lies in the common archive alone, so that is the one file a real build would
    // write. The module names the same archives as before and counts as unchanged.
    source("ui/click.smf", toneContainer(920));
    ModRequest dry = named("MyMod");
    dry.dryRun = true;
    const ModOutcome outcome = build(dry);
    EXPECT_EQ(outcome.written, (std::vector<std::string>{install + local("MyMod/Archives/MyMod_common.sga")}));
    EXPECT_TRUE(logSays("unchanged " + local("MyMod/Archives/MyMod_sound_low.sga: 1 file for sound_low"))) << log[0];
    // The four files are rifle.smf, rifle.bsc, extra.smf and click.smf: descriptors count as files
    // here.
    EXPECT_TRUE(logSays("would write " + local("MyMod/Archives/MyMod_common.sga: 4 files for common")));
    EXPECT_TRUE(logSays("unchanged MyMod.module"));
    build(named("Loose", "", true));
    ModRequest looseDry = named("Loose", "", true);
    looseDry.dryRun = true;
    // The loose layout needs its own check, since it compares folders of files with the source
    // where the other compares archives.
    EXPECT_EQ(build(looseDry).written, std::vector<std::string>{});
    EXPECT_TRUE(logSays("unchanged " + local("Loose/Data_sound_high: 1 file for sound_high"))) << joined(log, "\n");
    ModRequest fresh = named("Dry");
    fresh.dryRun = true;
    build(fresh);
    // For a mod that does not exist yet, a dry run may not even create the folder.
    EXPECT_EQ(files->whatStandsAt(install + "Dry.module").kind, StandingEntry::Nothing);
    EXPECT_FALSE(files->folderExists(install + "Dry"));
}

THREADED_TEST_F(ModBuilding, RefusesBeforeWritingAnything) {
    // The bad module lies beside the install and not in it, so it is read only when a request
    // names it as its base.
    tmp.write("unparsable.module", "archive.01 = x\r\n");
    tmp.write("empty/.hidden", "");
    // The cases run from bad names through an empty source, an unreadable base module and a
    // missing target to an unknown language. Each refusal has to say what can be changed, which is
    // why the last one lists the languages there are.
    const struct {
        ModRequest request;
        std::string source, says;
    } cases[] = {
        {named("my mod"), "", "mod name my mod: a mod's name may hold letters, digits"},
        {named("CON"), "", "\"CON\" is a name Windows reserves"},
        {named(".x"), "", "cannot begin with \".\""},
        {named("Mod"), "empty", "nothing to pack: no sound containers or descriptors below"},
        {[] {
             ModRequest r = named("Mod");
             r.baseModule = "unparsable";
             return r;
         }(),
         "", "unparsable.module: line 1: a key before the first section"},
        {named("Mod", "Missing"), "", "--into Missing: no Missing.module in"},
        {[] {
             ModRequest r = named("Mod");
             r.language = "klingon";
             return r;
         }(),
         "", "the module has no speech of klingon (its languages: english, german, italian; choose one with --language)"},
    };
    // Taken by value, because the loop fills in paths that are not known when the table is
    // written.
    for (auto c : cases) {
        // The word in the table is a marker; the full path depends on the temporary folder.
        if (c.request.baseModule == "unparsable") c.request.baseModule = tmp / "unparsable.module";
        c.request.source = c.source.empty() ? tmp / "packed" : tmp / c.source;
        c.request.installFolder = install;
        try {
            // Called directly, because build would set the source back to packed and lose the
            // empty folder of the fourth case.
            buildMod(*files, c.request, [](const std::string&) {}, never);
            ADD_FAILURE() << "built " << c.request.name;
        } catch (const ModRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos) << refused.what();
        }
    }
    files->removeFile(install + "WW2.module");
    // Both modules have to go: the refusal expected below is for an install without any .module
    // file, and Tanks.module would still be one.
    files->removeFile(install + "Tanks.module");
    try {
        build(named("Mod"));
        ADD_FAILURE() << "built without the game's module";
    } catch (const ModRefused& refused) {
        EXPECT_EQ(std::string(refused.what()), "no .module file in " + install + " (name one with --module)");
    }
    EXPECT_EQ(files->whatStandsAt(install + "Mod").kind, StandingEntry::Nothing);
}

// Every file below the install with its bytes, by its path relative to it.
std::map<std::string, Bytes> everyFile(const std::string& install) {
    std::map<std::string, Bytes> found;
    // The install path is UTF-8 text, and u8path reads it as such on each system, where a plain
    // path on Windows would take the local code page.
    const std::filesystem::path root = std::filesystem::u8path(install);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) {
            // The generic form has forward slashes on each system, so the keys can be compared
            // with the names inside a package.
            const std::u8string relative = entry.path().lexically_relative(root).generic_u8string();
            const std::u8string full = entry.path().u8string();
            found[std::string(relative.begin(), relative.end())] = readWholeFile(std::string(full.begin(), full.end()));
        }
    return found;
}

// The paths where two such listings differ, for a failure's message.
std::string differences(const std::map<std::string, Bytes>& now, const std::map<std::string, Bytes>& expected) {
    std::string text;
    for (const auto& [path, bytes] : now)
        if (!expected.contains(path) || expected.at(path) != bytes) text += (expected.contains(path) ? " changed " : " added ") + path;
    // The first loop walks now and cannot see what is gone from it, hence this second pass over
    // expected.
    for (const auto& [path, bytes] : expected)
        if (!now.contains(path)) text += " missing " + path;
    return text;
}

std::vector<std::string> namesIn(const Bytes& package) {
    ZipReader zip(package, "package");
    std::vector<std::string> names;
    for (const ZipEntry& entry : zip.entries()) names.push_back(entry.name);
    // Sorted, so that the names line up with those taken from a std::map listing, whatever order
    // the package stores them in.
    std::sort(names.begin(), names.end());
    return names;
}

// Where the game looks for each kind of data, in its order (the sections' numbers aside).
std::vector<std::pair<std::string, std::string>> searchOrder(const std::string& moduleText) {
    std::vector<std::pair<std::string, std::string>> order;
    // Numbers are left out on purpose of the comparison: a pack moves [data:common:01] to 02, but
    // the kinds and paths still follow one another as before.
    for (const module::DataSource& source : module::ModuleFile::parse(moduleText).dataSources())
        for (const module::DataEntry& entry : source.entries) order.emplace_back(source.kind, entry.path);
    return order;
}

// A zip of entries, in their order.
Bytes zipOf(const std::vector<std::pair<std::string, Bytes>>& entries) {
    // Names go in as they are given. The refusal tests depend on that to get entries such as
    // "Evil/../../outside.txt" into a zip.
    ZipWriter zip;
    for (const auto& [name, bytes] : entries) zip.add(name, bytes);
    return zip.finish();
}

#ifndef _WIN32
// A .7z of entries, in their order, as mod sites carry them (written with libarchive, which this build reads them with).
Bytes sevenZipOf(const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes out;
    archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    // The bytes go to a callback, with out passed along as its client data, so the archive is made
    // in memory. The lambda captures nothing, since libarchive takes a plain function pointer.
    archive_write_open(
        writer, &out, nullptr,
        [](archive*, void* target, const void* bytes, std::size_t size) -> la_ssize_t {
            auto& into = *static_cast<Bytes*>(target);
            into.insert(into.end(), static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
            // The return value is the number of bytes taken; giving back the full size tells
            // libarchive that nothing is left over to write again.
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    for (const auto& [name, bytes] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        // Size and file type have to be set before the header is written, because libarchive
        // accepts data for the entry only up to the size declared.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(writer, entry);
        archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    // Closing finishes the .7z and can still call the callback, so out is complete only after this
    // and must not be used earlier.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}
#endif

// Adds installing and removing to the fixture, on the same install and the same log. The tests
// here mostly take an everyFile listing, run commands, and expect the listing back.
class ModSharing : public ModBuilding {
protected:
    // The log is appended to and not emptied, unlike in build, so a test that looks for lines of
    // one install has to clear it beforehand.
    InstallOutcome installPackage(const std::string& package, const std::string& into = "", PackageLimits limits = {}) {
        InstallRequest request;
        request.package = package;
        request.installFolder = install;
        request.into = into;
        request.limits = limits;
        return installMod(*files, request, [&](const std::string& line) { log.push_back(line); }, never);
    }
    RemovalOutcome remove(const std::string& name) {
        return removeMod(*files, install, name, [&](const std::string& line) { log.push_back(line); });
    }
};

// make-mod, export-mod, remove-mod, install-mod: the install goes back to what
// it was before the mod, and the package puts back exactly what make-mod wrote.
TEST_F(ModSharing, ExportedRemovedAndInstalledAgainTheInstallIsTheSame) {
    // Two listings frame the test: before is the install without the mod and built is the install
    // with it. Their difference is what the package has to hold, what removal has to take, and
    // what installation has to bring back.
    const auto before = everyFile(install);
    ASSERT_TRUE(build(named("Sounds")).problems.empty());
    const auto built = everyFile(install);
    ASSERT_TRUE(built.contains("Sounds/" + std::string(kManifestName)));
    const std::string readme = text(install + local("Sounds/README.txt"));
    // The three are rifle, click and extra; the rifle's descriptor is not counted as a sound.
    EXPECT_NE(readme.find("common: 3 sounds\r\n"), std::string::npos) << readme;
    EXPECT_NE(readme.find("english: 1 sound (the speech of this language)\r\n"), std::string::npos) << readme;
    EXPECT_NE(readme.find("italian: 1 sound (the english speech, which this language plays)\r\n"), std::string::npos) << readme;
    EXPECT_NE(readme.find("german: none: players of this language keep its own speech\r\n"), std::string::npos) << readme;
    EXPECT_NE(readme.find("Launch options: -dev -mod Sounds\r\n"), std::string::npos) << readme;

    const ExportOutcome exported = exportMod(*files, install, "Sounds", tmp / "Sounds.zip");
    const std::vector<std::string> names = namesIn(readWholeFile(tmp / "Sounds.zip"));
    std::vector<std::string> expected;
    // The map is walked in the order of its keys, so expected comes out sorted, as namesIn returns
    // its names.
    for (const auto& [path, bytes] : built)
        if (!before.contains(path)) expected.push_back(path);
    EXPECT_EQ(names, expected) << "the module and every file of the mod's folder, the manifest with them";
    EXPECT_EQ(exported.files, expected.size());
    // The manifest lists every other file with its SHA-256.
    const std::vector<ManifestEntry> manifest = parseManifest(text(install + local("Sounds/" + std::string(kManifestName))));
    // One less than the files in the package, because a manifest cannot hold its own digest and so
    // does not list itself.
    EXPECT_EQ(manifest.size(), expected.size() - 1);
    for (const ManifestEntry& entry : manifest) EXPECT_EQ(entry.digest, fileDigest(*files, install + local(entry.path))) << entry.path;

    const RemovalOutcome removed = remove("Sounds");
    EXPECT_TRUE(removed.kept.empty());
    // The manifest and README.txt are part of the listing, so they have to be gone as well, not
    // just the archives and the module.
    EXPECT_EQ(differences(everyFile(install), before), "") << "no trace of the mod";

    const InstallOutcome installed = installPackage(tmp / "Sounds.zip");
    EXPECT_EQ(installed.startName, "Sounds");
    EXPECT_EQ(differences(everyFile(install), built), "") << "the files make-mod wrote, with their bytes";
    EXPECT_EQ(seen("Sounds.module", "common", "sound\\wav\\weapons\\rifle.smf"), newRifle);

    // Installed again over itself: nothing changes; removed: nothing stays.
    EXPECT_TRUE(installPackage(tmp / "Sounds.zip").written.empty());
    remove("Sounds");
    EXPECT_EQ(differences(everyFile(install), before), "");
}

// A pack made --into a gameplay mod travels without a module: it installs only --into a mod, and leaves that mod's lines alone.
TEST_F(ModSharing, APackInstallsIntoAGameplayModAndComesOutAgain) {
    const std::string tanks = text(install + "Tanks.module");
    ASSERT_TRUE(build(named("Pack", "Tanks")).problems.empty());
    const ExportOutcome exported = exportMod(*files, install, "Pack", tmp / "Pack.zip");
    EXPECT_EQ(exported.into, "Tanks");
    const std::vector<std::string> names = namesIn(readWholeFile(tmp / "Pack.zip"));
    EXPECT_TRUE(std::find(names.begin(), names.end(), "Pack/" + std::string(kPackSectionsName)) != names.end());
    // A name without a slash would be a file at the top of the package, where a module stands.
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.find('/') == std::string::npos; }))
        << "no module of its own";

    remove("Pack");
    // Compared by kind and path. That the text itself comes back to the byte is checked in a test
    // further down.
    EXPECT_EQ(searchOrder(text(install + "Tanks.module")), searchOrder(tanks)) << "the gameplay mod's sources as they were";
    // The listing tells nothing of empty folders, so the folder is looked at directly.
    EXPECT_EQ(files->whatStandsAt(install + "Pack").kind, StandingEntry::Nothing) << differences(everyFile(install), {});
    EXPECT_EQ(seen("Tanks.module", "common", "sound\\wav\\weapons\\rifle.smf"), rifle);

    try {
        installPackage(tmp / "Pack.zip");
        ADD_FAILURE() << "a pack installed without a module to add it to";
    } catch (const ModRefused& refused) {
        // The package remembers the mod it was made for, so the refusal can name the very option
        // that would work.
        EXPECT_NE(std::string(refused.what()).find("install it with --into Tanks"), std::string::npos) << refused.what();
    }
    EXPECT_EQ(installPackage(tmp / "Pack.zip", "Tanks").startName, "Tanks");
    EXPECT_EQ(seen("Tanks.module", "common", "sound\\wav\\weapons\\rifle.smf"), newRifle);
    auto order = searchOrder(text(install + "Tanks.module"));
    // Taking out the pack's entries must leave the old order untouched, which shows that the pack
    // was added and nothing was moved among the mod's own sources.
    std::erase_if(order, [](const auto& source) { return source.second.starts_with("Pack\\"); });
    EXPECT_EQ(order, searchOrder(tanks)) << "the gameplay mod's sources kept, in their order, after the pack's";
}

// A zip with one entry that is a symbolic link, as a Unix zip carries one.
Bytes zipWithALink() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the zip gives up its reference to the buffer. The extra one taken here keeps the
    // buffer alive, so the finished bytes can be read from it afterwards.
    zip_source_keep(target);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    static const char kPointsTo[] = "/etc/passwd";
    // The size leaves out the terminating zero, since the content of a link entry is the path it
    // points to and nothing more.
    const zip_int64_t index = zip_file_add(zip, "Evil/link", zip_source_buffer(zip, kPointsTo, sizeof kPointsTo - 1, 0), 0);
    // On Unix the upper 16 bits of the external attributes hold the file mode. Octal 0120777 is a
    // symbolic link with all permissions, and without it the entry would be an ordinary small
    // file.
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    // The zip is written into the buffer at this point, so its size and bytes can be asked for
    // only afterwards.
    zip_close(zip);
    zip_stat_t stat;
    zip_source_stat(target, &stat);
    Bytes bytes(static_cast<std::size_t>(stat.size));
    zip_source_open(target);
    zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    // Gives up the reference taken by zip_source_keep, the last one left.
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

// A package of a module and count entries of 1 MiB of zeros each (a few KiB each once deflated).
Bytes manyZeroEntries(const Bytes& module, int count) {
    std::vector<std::pair<std::string, Bytes>> entries = {{"Evil.module", module}};
    // With a count of 64 the package unpacks to 64 MiB, spread over entries of which none is large
    // by itself. The 8 MiB entry of the other case tests a single one.
    for (int i = 0; i < count; ++i) entries.emplace_back("Evil/Data/zero" + std::to_string(i) + ".smf", Bytes(1 << 20, 0));
    return zipOf(entries);
}

// A package whose one data entry unpacks to more than its directory (and local header) claim.
Bytes lyingSize(const Bytes& module) {
    Bytes sound;
    // The four letters repeat and shift by one every 1000 bytes, so the data deflates without
    // being a run of zeros. At the end the shift is 19, and the largest value, 't' + 19 = 135,
    // still fits in a byte.
    for (int i = 0; i < 20000; ++i) sound.push_back(static_cast<std::uint8_t>("tone"[i % 4] + i / 1000));
    Bytes zip = zipOf({{"Evil.module", module}, {"Evil/Data/a.smf", sound}});
    const std::string name = "Evil/Data/a.smf";
    const auto patch = [&](std::uint32_t signature, std::size_t sizeAt, std::size_t nameAt) {
        // The loop stops while a whole header and name still fit, so the reads below stay inside
        // the zip.
        for (std::size_t at = 0; at + nameAt + name.size() <= zip.size(); ++at) {
            const std::uint32_t here = zip[at] | zip[at + 1] << 8 | zip[at + 2] << 16 | static_cast<std::uint32_t>(zip[at + 3]) << 24;
            // The name is compared as well as the signature, so the headers of Evil.module keep
            // their true sizes.
            if (here != signature || std::string(zip.begin() + at + nameAt, zip.begin() + at + nameAt + name.size()) != name) continue;
            // 0x2710, low byte first, is 10000, while the entry really unpacks to 20000 bytes.
            zip[at + sizeAt] = 0x10, zip[at + sizeAt + 1] = 0x27, zip[at + sizeAt + 2] = 0, zip[at + sizeAt + 3] = 0;  // 10000 bytes
        }
    };
    // Signature, offset of the unpacked size and offset of the name differ between the two kinds
    // of header. Both are patched to agree, so comparing one with the other shows nothing, and the
    // excess comes out only while unpacking.
    patch(0x04034b50, 22, 30);  // the local header
    patch(0x02014b50, 24, 46);  // the central directory
    return zip;
}

// Packages a player may be handed that must not touch the install: each is refused, and every file stays as it was.
TEST_F(ModSharing, HostilePackagesAreRefusedAndChangeNothing) {
    ASSERT_TRUE(build(named("Sounds")).problems.empty());
    exportMod(*files, install, "Sounds", tmp / "Sounds.zip");
    const Bytes good = readWholeFile(tmp / "Sounds.zip");
    // Removed again, so that the tampered packages, which carry the name Sounds, do not meet an
    // installed mod of that name.
    remove("Sounds");
    // The exported package with one file's bytes changed (and, for the second, its manifest left out).
    const auto tampered = [&](bool withManifest) {
        ZipReader zip(good, "good");
        std::vector<std::pair<std::string, Bytes>> entries;
        for (std::size_t i = 0; i < zip.entries().size(); ++i) {
            Bytes bytes = zip.read(i, zip.entries()[i].size);
            const std::string& name = zip.entries()[i].name;
            // One changed byte in the middle of each archive. With the manifest its digest no
            // longer matches; without the manifest the check of the archive itself has to notice.
            if (name.ends_with(".sga")) bytes[bytes.size() / 2] ^= 0x55;
            if (withManifest || !name.ends_with(kManifestName)) entries.emplace_back(name, bytes);
        }
        return zipOf(entries);
    };
    const Bytes module = bytesOf("[data:common:01]\r\narchive.01 = Evil\\Archives\\Evil_common\r\n");
    // Each reason is a part of the refusal, so a package turned away on other grounds fails the
    // test too. In the manifest cases an empty manifest leaves out the module, and a line of 64
    // hex digits, two spaces and a path names a file that the package lacks.
    const struct {
        const char* what;
        Bytes package;
        const char* reason;
    } cases[] = {
        {"a path out of the game's folder", zipOf({{"Evil.module", module}, {"Evil/../../outside.txt", bytesOf("x")}}), "leads out of the game's folder"},
        {"an absolute path", zipOf({{"/Evil/a.txt", bytesOf("x")}}), "an absolute path"},
        {"a drive letter", zipOf({{"C:/Evil/a.txt", bytesOf("x")}}), "a drive letter"},
        {"a folder beside the mod", zipOf({{"Evil.module", module}, {"Evil/a.txt", bytesOf("x")}, {"WW2/RelicCoH.exe", bytesOf("x")}}),
         "outside the mod's folder"},
        {"two modules", zipOf({{"Evil.module", module}, {"Other.module", module}}), "a package holds one mod"},
        {"a link", zipWithALink(), "a link"},
        {"a zip bomb", zipOf({{"Evil.module", module}, {"Evil/Data/big.smf", Bytes(8 << 20, 0)}}), "a zip bomb"},
        {"a damaged archive", tampered(true), "is damaged: its SHA-256"},
        {"a damaged archive, no manifest", tampered(false), "Sounds_common.sga"},
        {"a module that does not parse", zipOf({{"Evil.module", bytesOf("UIName = x\r\n[global]\r\n")}}), "does not parse: line 1"},
        {"the game's module", zipOf({{"WW2.module", module}, {"WW2/Data/a.smf", bytesOf("x")}}), "is the game's own module"},
        {"another mod's module", zipOf({{"Tanks.module", module}}), "is another mod's module"},
        {"no zip at all", bytesOf("PK but not a zip"), "no zip package"},
        {"many entries of 1 MiB of zeros", manyZeroEntries(module, 64), "a zip bomb"},
        {"an entry larger than its directory says", lyingSize(module), "unpacks to more than"},
        {"a manifest that leaves a file out", zipOf({{"Evil.module", module}, {"Evil/" + std::string(kManifestName), bytesOf("")}}),
         "Evil.module is not in the package's manifest"},
        {"a manifest that names a missing file",
         zipOf({{"Evil.module", module}, {"Evil/" + std::string(kManifestName), bytesOf(std::string(64, 'a') + "  Evil/gone.smf\n")}}),
         "Evil/gone.smf is named by the manifest but missing"},
        {"a device's name", zipOf({{"Evil.module", module}, {"Evil/CON", bytesOf("x")}}), "\"CON\" is the name of a device"},
        {"a device's name with an extension", zipOf({{"Evil.module", module}, {"Evil/nul.txt", bytesOf("x")}}), "\"nul.txt\" is the name of a device"},
        {"a device's name as a folder", zipOf({{"Evil.module", module}, {"Evil/AUX/x.txt", bytesOf("x")}}), "\"AUX\" is the name of a device"},
        {"a name ending with a dot", zipOf({{"Evil.module", module}, {"Evil/a.", bytesOf("x")}}), "ends with a dot or a space"},
        {"a name ending with a space", zipOf({{"Evil.module", module}, {"Evil/a ", bytesOf("x")}}), "ends with a dot or a space"},
        {"two names that differ only by case", zipOf({{"Evil.module", module}, {"Evil/README.txt", bytesOf("x")}, {"Evil/readme.txt", bytesOf("y")}}),
         "a second entry of that name"},
    };
    // Taken once before the loop and compared after each case, so a change made by one package is
    // not accepted as the starting point of the next.
    const auto standing = everyFile(install);
    for (const auto& c : cases) {
        // The package is written beside the install and not in it, so it does not show up in the
        // listing.
        const std::string package = tmp.write("hostile.zip", c.package);
        try {
            installPackage(package);
            ADD_FAILURE() << c.what << ": installed";
        } catch (const ModRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.reason), std::string::npos) << c.what << ": " << refused.what();
        }
        // Outside the try block, so it runs whether the package was refused or went in.
        EXPECT_EQ(differences(everyFile(install), standing), "") << c.what << ": the install changed";
    }
}

// What another module or the game names is never written, moved or removed by
// a mod command, whatever the shape of what stands in it: each is refused,
// naming the owner, and every file of the install stays as it was.
TEST_F(ModSharing, WhatAnotherModuleOrTheGameNamesIsNeverTouched) {
    // A gameplay mod whose data folder has another name, loose data below it: the shape of a mod of loose files.
    std::string blitz = gameplayModule();
    // The lengths are those of the texts searched for, 22 for the ModFolder line and 19 for the
    // folder line. The module file is called Blitz and its data folder BlitzMod, so ownership can
    // be found only by reading the module, not from its file name.
    blitz.replace(blitz.find("ModFolder = Tanks\\Data"), 22, "ModFolder = BlitzMod\\Data");
    blitz.replace(blitz.find("folder = Tanks\\Data"), 19, "folder = BlitzMod\\Data");
    tmp.write("game/Blitz.module", blitz);
    tmp.write("game/BlitzMod/Data/sound/wav/weapons/rifle.smf", toneContainer(555));
    tmp.write("game/CoH/DataSoundLow/sound/wav/ambient/wind.smf", toneContainer(556));
    tmp.write("game/Other/readme.txt", "a folder of the player's");
    // A real archive of the install is borrowed as the pack's, so these packs are turned away for
    // their sections and not for a damaged archive.
    const Bytes archive = readWholeFile(install + "WW2/Archives/WW2Locale-English.sga");
    const auto moduleOf = [](const std::string& lines) { return bytesOf("[global]\r\n" + lines); };
    // Makes a package without a module: a sections file alone, or one with the archive beside it.
    // Leaving the archive out is what the last case needs.
    const auto packOf = [&](const std::string& sections, bool withArchive) {
        std::vector<std::pair<std::string, Bytes>> entries = {{"Pack/" + std::string(kPackSectionsName), bytesOf(sections)}};
        if (withArchive) entries.emplace_back("Pack/Archives/Pack_common.sga", archive);
        return tmp.write("pack.zip", zipOf(entries));
    };
    // The cases go through each command that writes or removes: remove-mod, make-mod with and
    // without --into, and install-mod of modules and of packs. Several paths start with the pack's
    // own folder and climb out of it later, as in Pack\Data_x\..\..\Tanks\Data, so looking at the
    // beginning of a path is not enough.
    const struct {
        const char* what;
        std::function<void()> action;
        std::string reason;
    } cases[] = {
        {"remove-mod of another mod's differently named folder", [&] { remove("BlitzMod"); },
         "BlitzMod\\ is another mod's folder: Blitz.module names it (ModFolder = BlitzMod\\Data)"},
        {"remove-mod of the game's folder", [&] { remove("CoH"); }, "CoH\\ holds the game's data (WW2.module: [data:common:02] folder = CoH\\Engine\\Data)"},
        {"remove-mod of a folder without Tamblet's record", [&] { remove("Other"); }, "holds no record of Tamblet's"},
        {"make-mod into another mod's folder", [&] { build(named("BlitzMod")); }, "BlitzMod\\ is another mod's folder: Blitz.module names it"},
        {"make-mod --into the mod that owns the folder", [&] { build(named("BlitzMod", "Blitz")); }, "BlitzMod\\ is another mod's folder"},
        {"install-mod into another mod's folder",
         [&] {
             installPackage(tmp.write("p.zip", zipOf({{"BlitzMod.module", moduleOf("ModFolder = BlitzMod\\Data\r\n")},
                                                       {"BlitzMod/Data/sound/wav/weapons/rifle.smf", toneContainer(557)}})));
         },
         "BlitzMod\\ is another mod's folder: Blitz.module names it"},
        {"install-mod --into of a pack in another mod's folder",
         [&] {
             installPackage(tmp.write("p.zip", zipOf({{"BlitzMod/" + std::string(kPackSectionsName),
                                                       bytesOf("[data:common:01]\r\nfolder = BlitzMod\\Data\r\n")},
                                                      {"BlitzMod/Data/sound/wav/weapons/rifle.smf", toneContainer(557)}})),
                            "Tanks");
         },
         "BlitzMod\\ is another mod's folder"},
        {"install-mod into the game's folder",
         [&] { installPackage(tmp.write("p.zip", zipOf({{"CoH.module", moduleOf("ModFolder = CoH\\Data\r\n")}, {"CoH/Data/a.smf", rifle}}))); },
         "CoH\\ holds the game's data"},
        {"install-mod of a module whose ModFolder is the game's data",
         [&] { installPackage(tmp.write("p.zip", zipOf({{"Evil.module", moduleOf("ModFolder = WW2\\Data\r\n")}, {"Evil/Data/a.smf", rifle}}))); },
         "Evil.module: ModFolder = WW2\\Data is not the mod's own folder (Evil\\...)"},
        {"install-mod of a module that reads another mod's data",
         [&] {
             installPackage(tmp.write("p.zip", zipOf({{"Evil.module", bytesOf("[data:common:01]\r\nfolder = BlitzMod\\Data\r\n")},
                                                      {"Evil/Data/a.smf", rifle}})));
         },
         "[data:common:01] folder = BlitzMod\\Data is neither the mod's own folder nor a source of the game"},
        {"a pack's section that climbs out", [&] { installPackage(packOf("[data:common:01]\r\narchive.01 = Pack\\..\\..\\..\\etc\\passwd\r\n", true), "Tanks"); },
         "names Pack\\..\\..\\..\\etc\\passwd: a path that leads out of the game's folder"},
        {"a pack's section in the gameplay mod's folder",
         [&] { installPackage(packOf("[data:common:01]\r\narchive.01 = Pack\\Archives\\Pack_common\r\n[data:common:02]\r\nfolder = Tanks\\Data\r\n", true), "Tanks"); },
         "names Tanks\\Data, outside the pack's own folder"},
        {"a pack's folder that climbs into the gameplay mod's",
         [&] { installPackage(packOf("[data:common:01]\r\nfolder = Pack\\Data_x\\..\\..\\Tanks\\Data\r\n", true), "Tanks"); },
         "a path that leads out of the game's folder"},
        {"a pack's section naming an archive the package does not hold",
         [&] { installPackage(packOf("[data:common:01]\r\narchive.01 = Pack\\Archives\\Pack_common\r\n", false), "Tanks"); },
         "names Pack\\Archives\\Pack_common.sga, which the package does not hold"},
    };
    const auto standing = everyFile(install);
    for (const auto& c : cases) {
        try {
            // The packages are made inside the actions, one case at a time, so the file names
            // p.zip and pack.zip can be used again and again.
            c.action();
            ADD_FAILURE() << c.what << ": done";
        } catch (const ModRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.reason), std::string::npos) << c.what << ": " << refused.what();
        }
        EXPECT_EQ(differences(everyFile(install), standing), "") << c.what << ": the install changed";
    }
    // A pack of its own name goes into that mod and comes out again, leaving its folder alone.
    ASSERT_TRUE(build(named("Pack", "Blitz")).problems.empty());
    remove("Pack");
    // The loose rifle of the gameplay mod, tone 555, lies at the path the pack replaces, and must
    // come through both the build and the removal.
    EXPECT_EQ(readWholeFile(install + local("BlitzMod/Data/sound/wav/weapons/rifle.smf")), toneContainer(555));
}

// Packages as mods are shipped: the module and its folder at the top, the
// same wrapped in a versioned folder, a mod with archives of its own,
// documents beside the module, Tamblet's own package wrapped. Each installs
// what the game reads (documents left out, and said so) and comes out again
// without a trace.
TEST_F(ModSharing, PackagesAsPlayersMeetThemInstallAndComeOutToTheByte) {
    // The section names the mod's folder and an archive of the game together, both of which hold a
    // rifle. The mod's folder has to come out ahead for the new sound to be heard.
    const Bytes module = bytesOf("[global]\r\nUIName = My Mod\r\nModFolder = MyMod\\Data\r\n[data:common:01]\r\nfolder = MyMod\\Data\r\n"
                                 "archive.01 = WW2\\Archives\\WW2Sound\r\n");
    const Bytes archived = bytesOf("[global]\r\nModFolder = MyMod\\Data\r\n[data:common:01]\r\narchive.01 = MyMod\\Archives\\MyMod\r\n"
                                   "archive.02 = WW2\\Archives\\WW2Sound\r\n");
    // The arguments are evaluated first, so tmp.write has made the folder made/ by the time
    // writeArchive puts the archive there.
    writeArchive(*files, tmp / "made/MyMod.sga", {{"sound\\wav\\weapons\\rifle.smf", tmp.write("made/rifle.smf", newRifle)}}, {}, never);
    const Bytes archive = readWholeFile(tmp / "made/MyMod.sga");
    const std::string data = "MyMod/Data/sound/wav/weapons/rifle.smf";
    ASSERT_TRUE(build(named("Sounds")).problems.empty());
    exportMod(*files, install, "Sounds", tmp / "Sounds.zip");
    remove("Sounds");
    // The package exported above is unpacked and packed again with "Sounds 1.0/" before each name.
    // Its manifest still lists paths without that folder, so the install has to take the folder
    // off before it checks them.
    std::vector<std::pair<std::string, Bytes>> wrappedOwn;
    {
        ZipReader exported(readWholeFile(tmp / "Sounds.zip"), "Sounds.zip");
        for (std::size_t i = 0; i < exported.entries().size(); ++i)
            wrappedOwn.emplace_back("Sounds 1.0/" + exported.entries()[i].name, exported.read(i, exported.entries()[i].size));
    }
    struct Case {
        const char* what;
        std::string name;
        Bytes package;
        std::vector<std::string> log;  // lines the install must say
    };
    // A vector and not an array, because the .7z cases are appended below on systems other than
    // Windows.
    std::vector<Case> cases = {
        {"the module and its folder at the top", "MyMod", zipOf({{"MyMod.module", module}, {data, newRifle}}), {}},
        {"wrapped in a versioned folder", "MyMod", zipOf({{"MyMod_v1.2/MyMod.module", module}, {"MyMod_v1.2/" + data, newRifle}}),
         {"the mod is in the folder MyMod_v1.2 of the package: installed from there"}},
        {"archives of its own", "MyMod", zipOf({{"MyMod.module", archived}, {"MyMod/Archives/MyMod.sga", archive}}), {}},
        {"documents beside the module", "MyMod",
         zipOf({{"readme.txt", bytesOf("by a modder")}, {"MyMod.module", module}, {data, newRifle}, {"shot.png", bytesOf("PNG")}}),
         {"left out readme.txt: a file beside the module, which the game does not read", "left out shot.png: a file beside the module, which the game does not read"}},
        {"wrapped, with a readme inside", "MyMod",
         zipOf({{"MyMod_v1.2/readme.txt", bytesOf("by a modder")}, {"MyMod_v1.2/MyMod.module", module}, {"MyMod_v1.2/" + data, newRifle}}),
         {"left out MyMod_v1.2/readme.txt: a file beside the module, which the game does not read"}},
        {"Tamblet's own package, wrapped", "Sounds", zipOf(wrappedOwn), {"the mod is in the folder Sounds 1.0 of the package: installed from there"}},
    };
#ifndef _WIN32
    cases.push_back({"a .7z, wrapped, a readme beside", "MyMod",
                     sevenZipOf({{"MyMod_v1.2/MyMod.module", module}, {"MyMod_v1.2/" + data, newRifle}, {"MyMod_v1.2/readme.txt", bytesOf("hi")}}),
                     {"left out MyMod_v1.2/readme.txt: a file beside the module, which the game does not read"}});
    cases.push_back({"a .7z of archives", "MyMod", sevenZipOf({{"MyMod.module", archived}, {"MyMod/Archives/MyMod.sga", archive}}), {}});
#endif
    const auto before = everyFile(install);
    for (const auto& c : cases) {
        // Needed because installPackage adds to the log: a line of an earlier package would
        // otherwise satisfy a later case.
        log.clear();
        try {
            installPackage(tmp.write("package.zip", c.package));
        } catch (const std::exception& failure) {
            ADD_FAILURE() << c.what << ": " << failure.what();
            // An install that failed has nothing to read or to remove, so the next package is
            // tried.
            continue;
        }
        for (const std::string& line : c.log) EXPECT_TRUE(logSays(line)) << c.what << ": " << line << "\n" << joined(log, "\n");
        EXPECT_EQ(seen(c.name + ".module", "common", "sound\\wav\\weapons\\rifle.smf"), newRifle) << c.what;
        const std::vector<InstalledMod> mods = installedMods(*files, install);
        // The mod has to be listed under the module's name, not under that of the wrapping folder,
        // and without a file its module names being missing.
        EXPECT_TRUE(std::any_of(mods.begin(), mods.end(), [&](const InstalledMod& mod) { return mod.name == c.name && mod.problems.empty(); }))
            << c.what;
        // A document left out must not end up beside the game's own files under its bare name.
        EXPECT_EQ(files->whatStandsAt(install + "readme.txt").kind, StandingEntry::Nothing) << c.what;
        remove(c.name);
        // The listing was taken before the first package, so anything one of them leaves behind
        // also shows in the cases after it.
        EXPECT_EQ(differences(everyFile(install), before), "") << c.what;
    }
    // A mod's module that reads its folder and the game's archives in one section, added into a gameplay mod: its folder goes first.
    installPackage(tmp.write("package.zip", zipOf({{"MyMod_v1.2/MyMod.module", module}, {"MyMod_v1.2/" + data, newRifle}})), "Tanks");
    EXPECT_EQ(seen("Tanks.module", "common", "sound\\wav\\weapons\\rifle.smf"), newRifle);
    remove("MyMod");
    EXPECT_EQ(differences(everyFile(install), before), "") << "added into a gameplay mod";
}

// A package made elsewhere (no manifest) gets a record of exactly what its
// install wrote, and comes out again to the byte; files of the player's in
// its folder stay.
TEST_F(ModSharing, APackageWithoutAManifestIsRecordedAsItWasInstalled) {
    const auto before = everyFile(install);
    // This module carries no mark of Tamblet's, so the record written by the install is what lets
    // remove-mod take the mod out later.
    const Bytes module = bytesOf("[global]\r\nModFolder = Community\\Data\r\n[data:common:01]\r\nfolder = Community\\Data\r\n"
                                 "archive.01 = WW2\\Archives\\WW2Sound\r\n");
    const std::string package = tmp.write("Community.zip", zipOf({{"Community.module", module},
                                                                   {"Community/Data/sound/wav/weapons/rifle.smf", newRifle},
                                                                   {"Community/readme.txt", bytesOf("by a modder")}}));
    installPackage(package);
    const std::vector<ManifestEntry> record = parseManifest(text(install + local("Community/" + std::string(kManifestName))));
    std::vector<std::string> recorded;
    for (const ManifestEntry& entry : record) recorded.push_back(entry.path);
    // The readme inside the mod's folder is installed and recorded, unlike one beside the module.
    // The record does not list itself.
    EXPECT_EQ(recorded, (std::vector<std::string>{"Community.module", "Community/Data/sound/wav/weapons/rifle.smf", "Community/readme.txt"}));
    EXPECT_EQ(seen("Community.module", "common", "sound\\wav\\weapons\\rifle.smf"), newRifle);
    // Written after the install and so not in the record, which is why the removal has to leave it
    // and the folders above it.
    tmp.write("game/Community/Data/mine.txt", "the player's own");
    remove("Community");
    EXPECT_EQ(text(install + local("Community/Data/mine.txt")), "the player's own");
    files->removeFile(install + local("Community/Data/mine.txt"));
    // The inner folder goes first, since a folder can be removed this way only once it is empty.
    files->removeEmptyFolder(install + local("Community/Data"));
    files->removeEmptyFolder(install + "Community");
    EXPECT_EQ(differences(everyFile(install), before), "");
}

// The module appears last: a kill at the moment it stands (here: a look at
// the install from the hook that runs after each write) finds every archive
// it names in place and sound, for a build, an install and an update.
TEST_F(ModSharing, WhenTheModuleAppearsEveryArchiveItNamesIsThere) {
    testing::HookedFileSystem hooked(*files);
    std::size_t looks = 0;
    // The hook runs right after a file has been written and reads through files, so it sees the
    // install as it would stand if the program ended at that moment.
    hooked.afterEachWrite = [&](const std::string& path) {
        // The sections file of a pack is no module the game would load, so its writing is passed
        // over.
        if (!path.ends_with(".module") || path.ends_with(kPackSectionsName)) return;
        ++looks;
        for (const module::DataSource& source : readModule(*files, path).module.dataSources())
            for (const module::DataEntry& entry : source.entries) {
                // Sources of the game and loose folders are skipped; what matters here are the
                // archives that the mod itself has to supply.
                if (!entry.archive || !entry.path.starts_with("Sounds")) continue;
                // Modules name archives without their extension, so .sga is added to get the file.
                const std::string archive = installedPath(install, entry.path, files->style()) + ".sga";
                // In a lambda a failed ASSERT leaves just the lambda; the command goes on, and the
                // test is marked as failed.
                ASSERT_EQ(files->whatStandsAt(archive).kind, StandingEntry::File) << path << " names " << archive << ", missing";
                EXPECT_TRUE(checkArchive(*files, archive, 1, never).sound()) << archive;
            }
    };
    ASSERT_TRUE(build(named("Sounds"), &hooked).problems.empty());
    exportMod(*files, install, "Sounds", tmp / "Sounds.zip");
    remove("Sounds");
    installMod(hooked, {tmp / "Sounds.zip", install, "", {}}, [](const std::string&) {}, never);
    // An update that drops the tiers' sound: the new module stands before the old archives go.
    files->removeFile(tmp / "packed/sound/wav/ambient/wind.smf");
    ASSERT_TRUE(build(named("Sounds"), &hooked).problems.empty());
    // One module write each for the build, the install and the update. The count also shows that
    // the hook did run, since without a look the checks in it would pass unnoticed.
    EXPECT_EQ(looks, 3u);
}

// An update that fails (a full disk at its archive) leaves the install as the
// earlier version left it, to the byte, without a backup run.
TEST_F(ModSharing, AnUpdateThatFailsLeavesTheEarlierVersionAsItWas) {
    ASSERT_TRUE(build(named("Sounds")).problems.empty());
    // The later version is made first, from the full source, and put aside. The source is then cut
    // down for the earlier one, which lacks the wind and has another rifle, so the update has
    // archives to add as well as one to replace.
    exportMod(*files, install, "Sounds", tmp / "Sounds-2.zip");
    remove("Sounds");
    files->removeFile(tmp / "packed/sound/wav/ambient/wind.smf");
    tmp.write("packed/sound/wav/weapons/rifle.smf", toneContainer(333));
    ASSERT_TRUE(build(named("Sounds")).problems.empty());
    exportMod(*files, install, "Sounds", tmp / "Sounds-1.zip");
    remove("Sounds");
    installPackage(tmp / "Sounds-1.zip");
    // The state to come back to is the earlier version as installed from its package.
    const auto first = everyFile(install);
    testing::HookedFileSystem full(*files);
    full.beforeEachWrite = [](const std::string& path) {
        // Thrown before the write, so the common archive of the earlier version is still whole.
        // Files written ahead of it have to be taken back.
        if (path.ends_with("_common.sga")) throw cannotWrite(path, "No space left on device");
    };
    InstallRequest request{tmp / "Sounds-2.zip", install, "", {}};
    EXPECT_THROW(installMod(full, request, [](const std::string&) {}, never), FileError);
    EXPECT_EQ(differences(everyFile(install), first), "");
    // The same package goes in once the disk takes it, so the failed attempt has left nothing that
    // stands in its way.
    installPackage(tmp / "Sounds-2.zip");
    EXPECT_EQ(seen("Sounds.module", "common", "sound\\wav\\weapons\\rifle.smf"), newRifle);
}

// A pack added to a gameplay mod and removed again leaves no trace: the
// gameplay mod's module comes back to the byte, whatever its author's way
// of writing it, and no backup run stays in the game's folder.
TEST_F(ModSharing, APackAddedToAGameplayModAndRemovedLeavesItToTheByte) {
    const std::string crlf = gameplayModule();
    std::string lf = crlf;
    // Each round replaces the first CR LF that is left, and the loop ends when none is found.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    std::string unnumbered = crlf;
    // Both headers are 16 characters long. The result has an unnumbered section followed by 05, so
    // a removal that merely counted numbers down would not restore it.
    unnumbered.replace(unnumbered.find("[data:common:01]"), 16, "[data:common]");
    unnumbered.replace(unnumbered.find("[data:common:02]"), 16, "[data:common:05]");
    const struct {
        const char* what;
        std::string module;
    } modules[] = {
        {"CR LF, numbered", crlf},
        {"no line end after its last line", crlf.substr(0, crlf.size() - 2)},
        {"LF", lf},
        {"an unnumbered section and a gap", unnumbered},
        {"comments and spelling of its own", ";; my mod\r\n" + crlf + ";archive.09 = gone\r\n[Data:Sound_Low:3]\r\nFolder=Tanks\\Low\r\n"},
    };
    ASSERT_TRUE(build(named("Pack", "Tanks")).problems.empty());
    exportMod(*files, install, "Pack", tmp / "Pack.zip");
    remove("Pack");
    for (const auto& m : modules) {
        tmp.write("game/Tanks.module", m.module);
        // Clears an empty backup folder left by earlier steps, so the checks below speak of this
        // module's commands.
        files->removeEmptyFolder(install + ".tamblet-backup");
        const auto before = everyFile(install);
        ASSERT_TRUE(build(named("Pack", "Tanks")).problems.empty()) << m.what;
        EXPECT_EQ(seen("Tanks.module", "common", "sound\\wav\\weapons\\rifle.smf"), newRifle) << m.what;
        remove("Pack");
        EXPECT_EQ(differences(everyFile(install), before), "") << m.what << ": make-mod --into, then remove-mod";
        EXPECT_FALSE(files->folderExists(install + ".tamblet-backup")) << m.what;
        installPackage(tmp / "Pack.zip", "Tanks");
        // Installing twice must not add the sections twice or take the changed module for the
        // original, or the single removal after it would not restore the text.
        installPackage(tmp / "Pack.zip", "Tanks");  // again, over itself
        remove("Pack");
        EXPECT_EQ(differences(everyFile(install), before), "") << m.what << ": install-mod --into, then remove-mod";
        EXPECT_FALSE(files->folderExists(install + ".tamblet-backup")) << m.what;
    }
    // Changed by its author since: only the pack's sections go, the others get their names back, and the changed text is kept.
    tmp.write("game/Tanks.module", crlf);
    installPackage(tmp / "Pack.zip", "Tanks");
    std::string edited = text(install + "Tanks.module");
    edited += "[game]\r\nnew = line\r\n";
    tmp.write("game/Tanks.module", edited);
    const RemovalOutcome removed = remove("Pack");
    // Putting the earlier text back whole would lose the author's new lines. The expected result
    // keeps them and still has the old section names, so the pack's sections were cut out of the
    // current text.
    EXPECT_EQ(text(install + "Tanks.module"), crlf + "[game]\r\nnew = line\r\n");
    EXPECT_NE(removed.backupFolder, "");
}

// Two packs added to one gameplay mod that both replace the rifle: the newest plays, and mods says so.
TEST_F(ModSharing, ModsNamesTheSoundsTwoPacksFightOverAndTheOneThatPlays) {
    // Both packs come from the same source apart from the rifle, and Second is added later, so its
    // sections stand ahead of First's.
    ASSERT_TRUE(build(named("First", "Tanks")).problems.empty());
    tmp.write("packed/sound/wav/weapons/rifle.smf", toneContainer(333));
    ASSERT_TRUE(build(named("Second", "Tanks")).problems.empty());
    ASSERT_TRUE(build(named("Alone")).problems.empty());
    const std::vector<InstalledMod> mods = installedMods(*files, install);
    // Packs are not listed as mods: First and Second show up as sources of Tanks. The game's own
    // WW2 is not listed either.
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[0].name, "Alone");
    EXPECT_TRUE(mods[0].madeByTamblet);
    EXPECT_TRUE(mods[0].conflicts.empty());
    const InstalledMod& tanks = mods[1];
    EXPECT_EQ(tanks.name, "Tanks");
    EXPECT_FALSE(tanks.madeByTamblet);
    std::vector<std::string> owners;
    for (const InstalledModSource& source : tanks.sources) owners.push_back(source.owner);
    EXPECT_EQ(owners, (std::vector<std::string>{"Second", "First", "Tanks"})) << "the newest pack first, the mod's own data after";
    EXPECT_EQ(tanks.sources[0].sounds.at("common"), 3u);
    // As a player hears it: one count per kind of source, the tiers and the languages each one sound.
    EXPECT_EQ(soundsText(tanks.sources[0]), "common 3, tiers 1, speech 1 (english, italian; german keeps its own)");
    const auto rifle = std::find_if(tanks.conflicts.begin(), tanks.conflicts.end(), [](const SoundConflict& c) {
        return c.kind == "common" && c.path == "sound\\wav\\weapons\\rifle.smf";
    });
    ASSERT_NE(rifle, tanks.conflicts.end());
    EXPECT_EQ(rifle->plays, "Second");
    // The game's archive holds a rifle too, but only the other pack is named: replacing the game's
    // own sound is not a conflict.
    EXPECT_EQ(rifle->hidden, (std::vector<std::string>{"First"}));
    EXPECT_EQ(seen("Tanks.module", "common", "sound\\wav\\weapons\\rifle.smf"), toneContainer(333)) << "the game plays what mods says";

    // An entry whose archive or folder is not there (a mod half deleted by hand) is named.
    files->removeFile(install + local("First/Archives/First_common.sga"));
    const std::vector<InstalledMod> after = installedMods(*files, install);
    // Two modules are listed, and the missing archive is reported for the one that names it; the
    // path is given as the module writes it, with .sga added.
    EXPECT_EQ(after[1].problems, (std::vector<std::string>{"First\\Archives\\First_common.sga: the module names it, and it is not there"}));
    EXPECT_TRUE(after[0].problems.empty()) << joined(after[0].problems, "; ");
}

// Only what Tamblet made is removed, and only what the manifest names as it was made.
TEST_F(ModSharing, RemoveTakesOnlyWhatTheModPutThere) {
    try {
        remove("Tanks");
        ADD_FAILURE() << "another mod removed";
    } catch (const ModRefused& refused) {
        EXPECT_NE(std::string(refused.what()).find("was not made by Tamblet"), std::string::npos) << refused.what();
    }
    ASSERT_TRUE(build(named("Sounds")).problems.empty());
    // Two kinds of player's file are set up: a note the manifest does not know, and a README.txt
    // that it knows with another digest.
    tmp.write("game/Sounds/Data/mine.txt", "the player's own note");
    const std::string readme = install + local("Sounds/README.txt");
    tmp.write("game/Sounds/README.txt", "edited by the player");
    const RemovalOutcome removed = remove("Sounds");
    // Only the edited README.txt is reported as kept. The note is not named by the manifest, so it
    // stays without being mentioned.
    ASSERT_EQ(removed.kept.size(), 1u);
    EXPECT_TRUE(removed.kept[0].starts_with(readme)) << removed.kept[0];
    EXPECT_EQ(text(readme), "edited by the player");
    EXPECT_EQ(text(install + local("Sounds/Data/mine.txt")), "the player's own note");
    EXPECT_EQ(files->whatStandsAt(install + "Sounds.module").kind, StandingEntry::Nothing);

    // A mod built before manifests: known by its marked module, only the files its layout names go, each kept in the backups.
    ASSERT_TRUE(build(named("Older")).problems.empty());
    // Without its manifest and README.txt the mod is left with its archives and its marked module,
    // which is what the removal then has to go by.
    files->removeFile(install + local("Older/" + std::string(kManifestName)));
    files->removeFile(install + local("Older/README.txt"));
    tmp.write("game/Older/Archives/notes.txt", "the player's own note");
    const RemovalOutcome older = remove("Older");
    EXPECT_EQ(older.removed.size(), 5u) << joined(older.removed, "\n");  // the module, the common, both tiers' and the speech's archives
    // There is no digest to show that the files are as they were made, so the removal keeps copies
    // of them.
    EXPECT_NE(older.backupFolder, "");
    EXPECT_EQ(files->whatStandsAt(older.backupFolder + "Older.module").kind, StandingEntry::File);
    EXPECT_EQ(text(install + local("Older/Archives/notes.txt")), "the player's own note");
}

TEST(GameStart, TheLineThatStartsTheGameWithTheMod) {
    // Windows takes the program's path in double quotes. Below a drive_c folder, the folder
    // holding it is the Wine prefix and the path is rewritten from there:
    // /home/u/.wine/drive_c/Program Files becomes C:\Program Files. A game in a Steam library has
    // no drive_c in its path, so it is reached through Z:, with the prefix under compatdata, and
    // the launch options for Steam are given first.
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
