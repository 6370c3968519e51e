// pack-archive and verify, run as a user runs them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/threaded.h"
#include "support/cli_run.h"
#include "support/sound_containers.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using testing::bytesOf;
using testing::cli;
using testing::CliRun;
using testing::readWholeFile;
using testing::TempFolder;
using testing::toneContainer;
using Bytes = std::vector<std::uint8_t>;

// A square wave between 50 and 200 that flips after each 10 + seed bytes: with seed 1, bytes 0 to
// 10 are 50 and bytes 11 to 21 are 200. Another seed gives other contents at the same size, and
// the repetition compresses well. It has no container header, so the tests extract it with --raw.
Bytes soundLike(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i / (10 + seed)) % 2 ? 200 : 50);
    return bytes;
}

std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> found;
    // Throws when the folder does not exist, which fails the test. Empty folders do not appear in
    // the result.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) found.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Sorted because the order in which a directory is walked is unspecified.
    std::sort(found.begin(), found.end());
    return found;
}

THREADED_TEST(CliArchive, PackThenExtractGivesEveryFileBackAndARepeatChangesNothing) {
    TempFolder tmp;
    tmp.write("mod/sound/wav/weapons/rifle.smf", soundLike(40000, 1));
    tmp.write("mod/sound/wav/weapons/rifle.bsc", bytesOf("descriptor"));
    tmp.write("mod/sound/music/theme.smf", soundLike(9000, 2));
    tmp.write("mod/.tamblet-backup/20261213-101010/sound/old.smf", bytesOf("an earlier run's"));
    tmp.write("mod/.notes", bytesOf("not for the game"));
    const std::string archive = tmp / "Mine.sga";

    const CliRun packed = cli({"pack-archive", tmp / "mod", archive, "--jobs", "2"});
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.out, "");
    // Five files were written and three are packed. Two of them are compressed, in keeping with
    // two long repetitive sounds and a descriptor of ten bytes. The summary goes to standard
    // error; standard output stays empty.
    EXPECT_NE(packed.err.find("packed 3 files into " + archive + " (2 compressed;"), std::string::npos) << packed.err;

    const CliRun extracted = cli({"extract", "--raw", archive, tmp / "out"});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    // Names are stored in lower case; the backup folder and names beginning with "." stay out.
    EXPECT_EQ(filesBelow(tmp / "out"),
              (std::vector<std::string>{"sound/music/theme.smf", "sound/wav/weapons/rifle.bsc", "sound/wav/weapons/rifle.smf"}));
    // The names in the tree are lower case already, so one relative path finds the file on both
    // sides.
    for (const std::string& path : filesBelow(tmp / "out")) EXPECT_EQ(readWholeFile(tmp / "out/" + path), readWholeFile(tmp / "mod/" + path));

    const CliRun verified = cli({"verify", archive});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    // 40000 + 10 + 9000 = 49010 bytes, the unpacked size of the members, counted in units of 1000;
    // units of 1024 would round to 48.
    EXPECT_EQ(verified.out, archive + ": ok, 3 members, 49 KB\n");

    // The same tree again: the archive is left as it is, nothing kept.
    const Bytes first = readWholeFile(archive);
    const CliRun again = cli({"pack-archive", tmp / "mod", archive});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("already holds these 3 files; left as it is"), std::string::npos) << again.err;
    EXPECT_FALSE(std::filesystem::exists(tmp / ".tamblet-backup"));

    // A changed tree: the old archive is kept, and restore brings it back.
    tmp.write("mod/sound/music/theme.smf", soundLike(9000, 3));
    // The file theme.smf keeps its size of 9000 bytes and changes in content alone, with runs of
    // 13 equal bytes where there were 12, so equal sizes must not pass for equal files.
    const CliRun changed = cli({"pack-archive", tmp / "mod", archive});
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(changed.err.find("the archive it replaced is kept in"), std::string::npos) << changed.err;
    EXPECT_NE(readWholeFile(archive), first);
    // restore is given the folder that holds the backup, not the archive.
    EXPECT_EQ(cli({"restore", tmp.path()}).exitCode, 0);
    EXPECT_EQ(readWholeFile(archive), first);
}

TEST(CliArchive, AnArchiveNamedBareIsKeptAndRestoredUnderItsOwnName) {
    for (const std::string name : {"a.sga", "ab.sga", "Mod.sga", "abcdefgh.sga"}) {
        TempFolder tmp;
        tmp.write("mod/sound/a.smf", soundLike(4000, 1));
        // The archive is named without a folder, so the command has to run inside the temporary
        // folder. The backup is then expected in .tamblet-backup beside the archive.
        const std::string here = "cd " + testing::quoted(tmp.path()) + " &&";
        ASSERT_EQ(cli({"pack-archive", "mod", name}, here).exitCode, 0) << name;
        const Bytes first = readWholeFile(tmp / name);
        tmp.write("mod/sound/a.smf", soundLike(4000, 2));
        const CliRun changed = cli({"pack-archive", "mod", name}, here);
        EXPECT_EQ(changed.exitCode, 0) << name << ": " << changed.err;
        std::vector<std::string> kept = filesBelow(tmp / ".tamblet-backup");
        // Drops the run's own record, so that what remains is the kept archive.
        std::erase_if(kept, [](const std::string& path) { return path.ends_with(".tamblet-run"); });
        ASSERT_EQ(kept.size(), 1u) << name;
        // The slash makes the check cover the whole file name: for a.sga, a kept file called
        // ba.sga would fail.
        EXPECT_TRUE(kept[0].ends_with("/" + name)) << kept[0];
        const CliRun restored = cli({"restore", "."}, here);
        EXPECT_EQ(restored.exitCode, 0) << name << ": " << restored.err;
        EXPECT_EQ(readWholeFile(tmp / name), first) << name;
    }
}

TEST(CliArchive, VerifyNamesEachFaultAndFails) {
    TempFolder tmp;
    tmp.write("mod/a.smf", soundLike(30000, 1));
    tmp.write("mod/b.smf", soundLike(30000, 2));
    const std::string archive = tmp / "A.sga";
    ASSERT_EQ(cli({"pack-archive", tmp / "mod", archive}).exitCode, 0);
    Bytes bytes = readWholeFile(archive);
    // Reads two bytes, low byte first: 34 12 gives 0x1234, as the shift binds tighter than the |.
    // This finds the block as long as its offset is below 65536.
    const std::size_t dataBlock = bytes[176] | bytes[177] << 8;
    // XOR with a value other than 0 is certain to change the byte and leaves the file's size
    // alone. The byte lies in the data of a.smf, so both the digest of the contents and that
    // member are reported below.
    bytes[dataBlock + 260 + 40] ^= 0x5A;
    const std::string damaged = tmp.write("Damaged.sga", bytes);
    const std::string notAnArchive = tmp.write("Text.sga", "hello");

    // A fault in one archive does not end the run: the others still get their lines. Exit code 1
    // tells of damage found, 2 of an archive that does not exist.
    const CliRun run = cli({"verify", archive, damaged, notAnArchive});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find(archive + ": ok, 2 members"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(damaged + ": the digest of its contents does not match\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(damaged + ": member a.smf: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(notAnArchive + ": cannot be read: too short for an archive"), std::string::npos) << run.out;
    // Counts archives and not faults: Damaged.sga by itself yields two lines.
    EXPECT_EQ(run.firstErrorLine(), "tamblet-cli: 2 of 3 archives damaged");
    EXPECT_EQ(cli({"verify", tmp / "missing.sga"}).exitCode, 2);
}

TEST(CliArchive, WhatCannotBePackedWritesNothing) {
    TempFolder tmp;
    // Names are stored in lower case, so both files would become rifle.smf. The pair can exist
    // side by side on a case-sensitive file system, which this test needs.
    tmp.write("case/Rifle.smf", "1");
    tmp.write("case/rifle.SMF", "2");
    tmp.write("hostile/caf\xC3\xA9.smf", "3");
    tmp.write("ok/a.smf", "4");
    std::filesystem::create_directories(tmp / "empty/sub");
    // Larger than a member can be, and refused by its size: a sparse file that takes no room, and is never read.
    tmp.write("huge/big.smf", "");
    // 9 << 29 is 4831838208 bytes, or 4.5 GiB, and so above the limit of 4 GiB. The wide type is
    // needed because the shift would overflow an int.
    std::filesystem::resize_file(tmp / "huge/big.smf", (std::uintmax_t{9} << 29));
    // Exit code 1 stands for contents that cannot be packed, 2 for arguments that are refused. The
    // order of the rows matters: the first one for In.sga succeeds, as the file does not exist
    // yet, and the second, with the same arguments, is refused. The row that names an existing
    // folder as its archive ends in 2, although the same source gives 1 for its clash of names.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } cases[] = {
        {{"pack-archive", tmp / "case", tmp / "A.sga"}, 1, "two files differ only in case"},
        {{"pack-archive", tmp / "hostile", tmp / "A.sga"}, 1, "holds characters other than printable ASCII"},
        {{"pack-archive", tmp / "empty", tmp / "A.sga"}, 1, "nothing to pack: no files below"},
        {{"pack-archive", tmp / "huge", tmp / "A.sga"}, 1, "larger than the 4 GiB an archive's member can be"},
        {{"pack-archive", tmp / "missing", tmp / "A.sga"}, 2, "no such folder"},
        {{"pack-archive", tmp / "ok", tmp / "ok/In.sga"}, 0, ""},
        {{"pack-archive", tmp / "ok", tmp / "ok/In.sga"}, 2, "is below FOLDER; it would be packed into itself"},
        {{"pack-archive", tmp / "case", tmp / "empty"}, 2, "a folder of that name exists"},
        {{"pack-archive", tmp / "ok", tmp / "A.zip"}, 2, "name it .sga"},
        {{"verify", tmp / "ok"}, 2, "a folder; verify checks .sga files"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << ": " << run.err;
        if (!c.says.empty()) {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "A.sga"));
    // In.sga comes from the one row that succeeds; its refused repeat leaves nothing else in the
    // folder.
    EXPECT_EQ(filesBelow(tmp / "ok"), (std::vector<std::string>{"In.sga", "a.smf"}));
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

// A game's folder built with our own commands: archives below WW2/Archives and WW2.module naming them.
struct SmallInstall {
    // Each number gives a different container, so the tests can tell by the bytes which archive a
    // sound came from.
    const std::vector<std::uint8_t> commonWind = toneContainer(200), highRain = toneContainer(310), myRain = toneContainer(320);
    TempFolder tmp;
    // Built from tmp, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string game = tmp / "game";
    SmallInstall() {
        // These give three situations: wind.smf is in the common archive and the low tier,
        // rain.smf in the low and the high tier, and click.smf in the common archive alone.
        const std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> archives[] = {
            {"WW2Sound", {{"sound/wav/ui/click.smf", toneContainer(900)}, {"sound/wav/ambient/wind.smf", commonWind}}},
            {"WW2SoundLow", {{"sound/wav/ambient/wind.smf", toneContainer(210)}, {"sound/wav/ambient/rain.smf", toneContainer(300)}}},
            {"WW2SoundHigh", {{"sound/wav/ambient/rain.smf", highRain}}},
        };
        for (const auto& [name, members] : archives) {
            for (const auto& [path, bytes] : members) tmp.write("trees/" + name + "/" + path, bytes);
            // EXPECT and not ASSERT, because googletest's fatal assertions cannot be used in a
            // constructor.
            EXPECT_EQ(cli({"pack-archive", "-q", tmp / ("trees/" + name), game + "/WW2/Archives/" + name + ".sga"}).exitCode, 0);
        }
        // The module names its archives with backslashes and without .sga, and the commands must
        // still find game/WW2/Archives/WW2Sound.sga and its neighbours.
        tmp.write("game/WW2.module",
                  "[global]\r\nModFolder = WW2\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n"
                  "[data:sound_low]\r\narchive.01 = WW2\\Archives\\WW2SoundLow\r\n[data:sound_high]\r\narchive.01 = WW2\\Archives\\WW2SoundHigh\r\n");
    }
};

TEST(CliArchive, AModuleShowsEachPathWhereTheGameTakesItOncePerTier) {
    SmallInstall install;
    const std::string module = install.game + "/WW2.module";
    const CliRun listed = cli({"list", "--module", module});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::string> lines;
    std::istringstream text(listed.out);
    // Cuts off the 31 characters of columns before the data source. A line shorter than that would
    // make substr throw.
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(31));
    // A path both tiers hold once per tier (the game's settings choose one); one common gives, once.
    EXPECT_EQ(lines, (std::vector<std::string>{"common      sound/wav/ambient/wind.smf", "common      sound/wav/ui/click.smf",
                                               "sound_high  sound/wav/ambient/rain.smf", "sound_low   sound/wav/ambient/rain.smf"}));
    const CliRun json = cli({"list", "--json", "--module", module});
    EXPECT_NE(json.out.find("\"dataSource\": \"sound_high\""), std::string::npos) << json.out;

    const CliRun extracted = cli({"extract", "--raw", "--module", module, install.tmp / "out"});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    // One output folder has room for one rain.smf, and the high tier's is taken over the low
    // tier's. For wind.smf the common archive goes before the low tier.
    EXPECT_EQ(readWholeFile(install.tmp / "out/sound/wav/ambient/rain.smf"), install.highRain);
    EXPECT_EQ(readWholeFile(install.tmp / "out/sound/wav/ambient/wind.smf"), install.commonWind);
}

TEST(CliArchive, TheSpeechOfTheInstallsLanguageByDefault) {
    SmallInstall install;
    const Bytes english = toneContainer(400), german = toneContainer(410);
    // The first pair spells out its type because the type of the list is deduced from it; the
    // second can then be plain braces.
    for (const auto& [name, bytes] : {std::pair<std::string, Bytes>{"English", english}, {"German", german}}) {
        install.tmp.write("trees/" + name + "/sound/wav/speech/hello.smf", bytes);
        ASSERT_EQ(cli({"pack-archive", "-q", install.tmp / ("trees/" + name), install.game + "/WW2/Archives/WW2SoundSpeech" + name + ".sga"}).exitCode, 0);
    }
    std::string module = "[global]\r\nModFolder = WW2\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n"
                         "[data:sound_low]\r\narchive.01 = WW2\\Archives\\WW2SoundLow\r\n[data:sound_high]\r\narchive.01 = WW2\\Archives\\WW2SoundHigh\r\n"
                         "[data:english:02]\r\narchive.01 = WW2\\Archives\\WW2SoundSpeechEnglish\r\n"
                         "[data:german:02]\r\narchive.01 = WW2\\Archives\\WW2SoundSpeechGerman\r\n";
    install.tmp.write("game/WW2.module", module);
    // This setting picks the german section although the case differs. A --language on the command
    // line goes before it, as the second listing shows.
    install.tmp.write("game/Locale.ini", "[locale]\r\nlang=German\r\n");
    const std::string modulePath = install.game + "/WW2.module";
    const struct {
        std::vector<std::string> args;
        std::string shows;
    } listings[] = {
        {{"list", "--module", modulePath}, "german      sound/wav/speech/hello.smf"},
        {{"list", "--module", modulePath, "--language", "English"}, "english     sound/wav/speech/hello.smf"},
    };
    for (const auto& l : listings) {
        const CliRun listed = cli(l.args);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.out.find(l.shows), std::string::npos) << listed.out;
    }
    // Every sound once, as the game plays it: nothing skipped for the tiers or the languages.
    const CliRun extracted = cli({"extract", "--raw", "--module", modulePath, install.tmp / "out"});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(readWholeFile(install.tmp / "out/sound/wav/speech/hello.smf"), german);

    // pack-folder compares with the game as it plays, in a folder given with --game.
    const std::vector<std::uint8_t> wave(german.begin() + 12, german.end());
    // The first 12 bytes, the container's head, are cut off, which leaves the bare sound that
    // packing expects. It equals the German original and counts as unchanged; against the English
    // one it would differ.
    install.tmp.write("edits/sound/wav/speech/hello.wav", wave);
    // The sound of myRain (320) differs from the rain of both tiers (300 and 310), so it is
    // packed; as an original exists, it is not new.
    install.tmp.write("edits/sound/wav/ambient/rain.wav", std::vector<std::uint8_t>(install.myRain.begin() + 12, install.myRain.end()));
    const CliRun packed = cli({"pack-folder", install.tmp / "edits", install.tmp / "packed", "--game", install.game});
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    // Four paths remain once each is taken from one place: click, wind, rain and the German hello.
    // Copies in another tier or language do not add to the count.
    EXPECT_NE(packed.err.find("originals: 4 containers (.smf) the game takes through " + modulePath), std::string::npos) << packed.err;
    EXPECT_NE(packed.err.find("1 packed (0 new), 1 unchanged"), std::string::npos) << packed.err;
}

THREADED_TEST(CliArchive, MakeModEndsWithTheLineThatStartsTheGame) {
    SmallInstall install;
    install.tmp.write("game/RelicCoH.exe", "program");
    install.tmp.write("packed/sound/wav/ambient/rain.smf", install.myRain);
    const CliRun made = cli({"make-mod", "Rain", install.tmp / "packed", "--game", install.game});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    // The game holds rain.smf in both tiers, so one archive is made to serve sound_low and
    // sound_high. The check on the next line finds two files for the one sound packed, in step
    // with the two tiers.
    EXPECT_NE(made.out.find("wrote Rain/Archives/Rain_sound_low.sga: 1 file for sound_low, sound_high (1 compressed)\n"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("checked: 2 files found through Rain.module in the mod's copies, 1 archive verified\n"), std::string::npos);
    // Wine maps the root of the file system to drive Z:. The line is checked in two parts because
    // the temporary path stands between them.
    EXPECT_NE(made.out.find("Start the game with the mod:\n  wine 'Z:" ), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("RelicCoH.exe' -dev -mod Rain\n"), std::string::npos) << made.out;
    const CliRun listed = cli({"list", "--module", install.game + "/Rain.module"});
    EXPECT_NE(listed.out.find("sound_high  sound/wav/ambient/rain.smf"), std::string::npos) << listed.out;
    const CliRun extracted = cli({"extract", "--raw", "--module", install.game + "/Rain.module", install.tmp / "out"});
    // Through the mod's module its own sound goes before the game's: the result is myRain and not
    // highRain.
    EXPECT_EQ(readWholeFile(install.tmp / "out/sound/wav/ambient/rain.smf"), install.myRain);

    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } refused[] = {
        {{"make-mod", "My Mod", install.tmp / "packed", "--game", install.game}, 2, "a mod's name may hold letters"},
        {{"make-mod", "Rain", install.tmp / "none", "--game", install.game}, 2, "no such folder"},
        {{"make-mod", "Rain", install.tmp / "packed", "--game", install.tmp / "packed"}, 2, "no .module file in"},
    };
    for (const auto& c : refused) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }

    // A folder of SOURCE that cannot be listed: the mod is made without its files, and the run fails.
    install.tmp.write("packed/sound/locked/x.smf", install.myRain);
    namespace fs = std::filesystem;
    // The command below may run as another user, who must be able to read and write throughout the
    // tree. The iterator does not visit the folder it starts from, hence this separate call. Links
    // are left out of the loop because changing their permissions would change what they point to.
    fs::permissions(install.tmp.path(), fs::perms::all);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(install.tmp.path()))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all);
    // Must come after the loop, which would open the folder again.
    fs::permissions(install.tmp / "packed/sound/locked", fs::perms::none);
    // Permissions bind the superuser only once it is somebody else.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    // The second argument goes in front of the command. For the superuser that is setpriv, which
    // runs it as user 65534 without extra groups; for anyone else it is empty.
    const CliRun partly = cli({"make-mod", "Rain", install.tmp / "packed", "--game", install.game}, asUser);
    // Opened again before the checks, so that the folder can be listed and removed afterwards even
    // if one of them fails.
    fs::permissions(install.tmp / "packed/sound/locked", fs::perms::all);
    EXPECT_EQ(partly.exitCode, 1) << partly.err;
    EXPECT_NE(partly.err.find("1 folder of SOURCE could not be listed: their files are left out"), std::string::npos) << partly.err;
}

// A mod handed out and taken back through the command line, its zip and manifest checked with tools that are not ours.
TEST(CliArchive, AModIsExportedInstalledListedAndRemoved) {
    // The steps build on each other: make, export, remove, install. The mod is gone from the
    // game's folder before the install, so what is there afterwards comes from the package. The
    // machine needs unzip and sha256sum.
    SmallInstall install;
    install.tmp.write("game/RelicCoH.exe", "program");
    install.tmp.write("packed/sound/wav/ambient/rain.smf", install.myRain);
    ASSERT_EQ(cli({"make-mod", "Rain", install.tmp / "packed", "--game", install.game}).exitCode, 0);
    const std::string package = install.tmp / "Rain.zip";
    const CliRun exported = cli({"export-mod", "Rain", "--game", install.game, "-o", package});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, package + "\n");
    const auto shell = [](const std::string& command) {
        TempFolder capture;
        // In a chain such as "cd ... && sha256sum ..." the redirection belongs to the last
        // command, so it is the output and errors of sha256sum that are captured.
        const int status = std::system((command + " >" + testing::quoted(capture / "out") + " 2>&1").c_str());
        // system() gives a wait status and not the exit code itself. A command that did not exit
        // normally is reported as -1.
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::fileText(capture / "out"));
    };
    const auto [unzipped, contents] = shell("unzip -l " + testing::quoted(package));
    EXPECT_EQ(unzipped, 0) << contents;
    for (const char* name : {"Rain.module", "Rain/Archives/Rain_sound_low.sga", "Rain/README.txt", "Rain/tamblet-manifest.sha256"})
        EXPECT_NE(contents.find(name), std::string::npos) << name << " in\n" << contents;
    // sha256sum looks up relative paths from the current folder, and the manifest's paths start at
    // the game's folder, so the check has to run there.
    const auto [checked, sums] = shell("cd " + testing::quoted(install.game) + " && sha256sum -c Rain/tamblet-manifest.sha256");
    EXPECT_EQ(checked, 0) << sums;

    const CliRun removed = cli({"remove-mod", "Rain", "--game", install.game});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(std::filesystem::exists(install.game + "/Rain"));
    const CliRun installed = cli({"install-mod", package, "--game", install.game});
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_NE(installed.out.find("RelicCoH.exe' -dev -mod Rain\n"), std::string::npos) << installed.out;
    const CliRun mods = cli({"mods", "--game", install.game, "--json"});
    EXPECT_EQ(mods.exitCode, 0) << mods.err;
    // The mark is still there after the way through the zip package.
    EXPECT_NE(mods.out.find("\"madeByTamblet\": true"), std::string::npos) << mods.out;

    // Each of these ends in exit code 2. For plain.zip the contents decide, as its name has the
    // right ending; the file is written while the table is built, and write() returns its path.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } refused[] = {
        {{"export-mod", "Nothing", "--game", install.game}, 2, "no mod Nothing in"},
        {{"remove-mod", "Nothing", "--game", install.game}, 2, "no mod Nothing in"},
        {{"install-mod", install.tmp / "none.zip", "--game", install.game}, 2, "no such file"},
        {{"install-mod", install.tmp.write("plain.zip", std::string("not a zip")), "--game", install.game}, 2, "no zip package"},
    };
    for (const auto& c : refused) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace tamblet
