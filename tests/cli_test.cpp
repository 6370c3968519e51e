// Facts about tamblet-cli, run as a user runs it, on real temporary trees.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "support/threaded.h"
#include "support/wait_until.h"
#include "support/wave_fixture.h"
#include "support/sound_bytes.h"
#include "support/cli_run.h"
#include "support/sanitizers.h"
#include "support/sga_writer.h"
#include "support/temp_folder.h"
#include "support/wine_fixture.h"

namespace tamblet {
namespace {

using testing::bytesOf;
using testing::cli;
using testing::CliRun;
using testing::fileText;
using testing::quoted;
using testing::readWholeFile;
using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Runs the built command-line program as a separate process against temporary file trees, and
// compares its exit code, standard output, standard error and the files it leaves with exact
// expectations. A test first writes its inputs below a fresh temporary folder, then starts the
// program, then reads the results back from disk, so the order of runs inside a test matters
// wherever a later run uses an earlier one's output. The tests share helpers for building inputs
// but no state. Those that must send signals, fill the output device or start the window program
// launch the process themselves instead of through the common runner.
std::string changeExtensionOf(const std::string& path, const std::string& extension) {
    // The last dot of the whole path is the cut, so "dir/text.wav" with ".smf" gives
    // "dir/text.smf". The path needs an extension of its own: with no dot at all, rfind gives
    // npos, substr returns the whole path and the extension is simply appended.
    return path.substr(0, path.rfind('.')) + extension;
}


// The log is expected in byte order of the relative paths, not in the order of the table: '-'
// (0x2D) comes before the letters, and "weapons" before "with" because 'e' is less than 'i'. The
// extension follows the payload's first bytes, not anything in the container's name.
TEST(Cli, ExtractPrintsTheLogAndWritesEachPayload) {
    TempFolder tmp;
    // The name with the umlaut is written as two adjacent literals because a hex escape takes
    // every hex digit that follows it: "\x9Fe" would be read as one escape with the letter e as
    // its last digit.
    const std::vector<std::pair<std::string, Bytes>> sounds = {
        {"speech/a", testing::riffFile("one")},
        {"weapons/deep/er/b", Bytes{0xFF, 0xFB, 1, 2}},
        {"with space/Gr\xC3\xB6\xC3\x9F" "e \xE9\x9F\xB3", testing::riffFile("unicode")},
        {"-dash", testing::riffFile("dash")},
    };
    for (const auto& [name, payload] : sounds) tmp.write("src/" + name + ".smf", smf::wrap(payload));
    // The target ends in a slash here and has none in the other extract tests, so both spellings
    // are run.
    const CliRun run = cli({"extract", tmp / "src", tmp / "out/"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "Searching .smf files...\n\nStarting...\n\n-dash.wav\nspeech/a.wav\n"
              "weapons/deep/er/b.mp3\nwith space/Gr\xC3\xB6\xC3\x9F" "e \xE9\x9F\xB3.wav\n\nFinished.\n");
    for (const auto& [name, payload] : sounds) {
        // The first byte is enough to tell the payloads apart: the RIFF ones begin with 'R' and
        // come out as .wav, while the one that begins FF FB comes out as .mp3.
        const std::string extension = payload[0] == 'R' ? ".wav" : ".mp3";
        EXPECT_EQ(readWholeFile(tmp / ("out/" + name + extension)), payload) << name;
    }
}

// The codes fall into three groups: 0 when the whole job was done, 1 when the run took place but
// found nothing or skipped something, and 2 when it could not start because of its arguments, a
// missing source or a target that cannot be made.
TEST(Cli, ExitCodes) {
    TempFolder tmp;
    tmp.write("good/a.smf", smf::wrap(testing::riffFile("x")));
    tmp.write("mixed/a.smf", smf::wrap(testing::riffFile("x")));
    // Five bytes are fewer than the 12 of a container header, so this file is skipped while its
    // neighbour still converts; that is what turns the code for "mixed" into 1.
    tmp.write("mixed/b.smf", "short");
    tmp.write("none/readme.txt", "x");
    // A plain file standing where a folder is needed: "afile/sub" can never be created, which
    // makes the target itself impossible and gives 2, not 1.
    tmp.write("afile", "x");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"extract", tmp / "good", tmp / "out1"}, 0},
        {{"extract", tmp / "none", tmp / "out2"}, 1},
        {{"extract", tmp / "mixed", tmp / "out3"}, 1},
        {{"extract", tmp / "good", tmp / "afile/sub"}, 2},
        {{"extract", tmp / "missing", tmp / "out4"}, 2},
        {{"extract", tmp / "good"}, 2},
        {{}, 2},
        {{"unpack"}, 2},
        {{"pack"}, 2},
        {{"pack", tmp / "missing.wav"}, 2},
        {{"--version"}, 0},
        {{"--help"}, 0},
        {{"extract", "--help"}, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        // One loop runs the whole table, so the arguments are joined into a label; without it a
        // failure would show two numbers and not which case they belong to.
        for (const std::string& arg : c.args) shown += arg + " ";
        EXPECT_EQ(cli(c.args).exitCode, c.exitCode) << shown;
    }
}

TEST(Cli, SkippedFilesAreNamedWithTheirReasonOnStandardError) {
    TempFolder tmp;
    tmp.write("src/a.smf", smf::wrap(testing::riffFile("x")));
    // The written file's full path is kept because the program names skipped files by their source
    // path, whereas converted ones are logged relative to the target.
    const std::string bad = tmp.write("src/b.smf", "short");
    const CliRun run = cli({"extract", tmp / "src", tmp / "out"});
    EXPECT_EQ(run.exitCode, 1);
    // Standard output is compared as a whole: the list of skipped paths stands after "Finished.",
    // and the reasons are absent from it, since they belong to standard error. A script that reads
    // the log depends on this split.
    EXPECT_EQ(run.out, "Searching .smf files...\n\nStarting...\n\na.wav\n\nFinished.\n\n\nFiles skipped: \n\n" + bad + "\n");
    EXPECT_NE(run.err.find("skipped " + bad + ": the file is shorter than the 12-byte container header\n"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Created target folder " + (tmp / "out")), std::string::npos) << run.err;
    // The source holds two files, so a progress counter would begin with "File 1/2". The runner
    // captures standard error, which is therefore no terminal, and the counter must stay out of
    // it.
    EXPECT_EQ(run.err.find("File 1/2"), std::string::npos) << "no progress into a pipe";
}

TEST(Cli, WhatIsInTheWayIsNamed) {
    TempFolder tmp;
    tmp.write("src/a.smf", smf::wrap(testing::riffFile("a")));
    tmp.write("src/sub/b.smf", smf::wrap(testing::riffFile("b")));
    const std::string file = tmp.write("afile", "x");
    // The target itself is a file here, so nothing can be extracted and the code is 2. The message
    // is compared in full, which also shows that nothing else was written to standard error.
    const CliRun onFile = cli({"extract", tmp / "src", file});
    EXPECT_EQ(onFile.exitCode, 2);
    EXPECT_EQ(onFile.err, "tamblet-cli: cannot create target folder " + file + ": a file of that name is in the way\n");

    // Now only the subfolder is blocked. The target can be used, so a.smf is still extracted and
    // just b.smf fails, which lowers the code from 2 to 1.
    tmp.write("out/sub", "a file where the output folder goes");
    const CliRun blocked = cli({"extract", tmp / "src", tmp / "out"});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_NE(blocked.err.find(": Cannot create folder " + (tmp / "out/sub/") + ": File exists\n"), std::string::npos)
        << blocked.err;
    EXPECT_EQ(readWholeFile(tmp / "out/a.wav"), testing::riffFile("a"));
}

// A WAVE file of 8-bit mono at 8000 Hz whose data chunk states stated bytes and holds present.
Bytes pcm(std::uint32_t stated, std::uint32_t present) { return testing::waveFile({1, 1, 8000, 8, false}, Bytes(present, 0x80), stated); }

// A tree with one sound container and one damaged container of each kind.
struct DamagedTree {
    TempFolder tmp;
    DamagedTree() {
        tmp.write("src/good.smf", smf::wrap(pcm(8000, 8000)));
        // The container is valid up to the overwritten first byte, so its sound can still be read:
        // 4000 bytes of 8-bit mono at 8000 Hz last 0.500 s. The 'X' shows up as the leading 58 in
        // the header bytes that info prints.
        Bytes otherHeader = smf::wrap(pcm(4000, 4000));
        otherHeader[0] = 'X';
        tmp.write("src/sub/header.smf", otherHeader);
        tmp.write("src/sub/text.smf", smf::wrap(bytesOf("just some text")));
        // The data chunk states 8000 bytes and holds 100, so 7900 are missing. The length is
        // reckoned from what is present: 100 / 8000 = 0.0125 s, shown as 0.013 s.
        tmp.write("src/sub/truncated.smf", smf::wrap(pcm(8000, 100)));
    }
};

TEST(Cli, InfoTellsEachFileAndItsProblems) {
    DamagedTree tree;
    // This fifth file is added here and not in DamagedTree because it cannot be extracted at all;
    // in the shared tree it would turn the extract test's warnings into a skipped file and a
    // failing exit code.
    tree.tmp.write("src/short.smf", "short");
    const CliRun run = cli({"info", tree.tmp / "src"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The columns are padded to the longest cell, here "sub/truncated.smf", so a longer name or
    // description in the tree shifts the expected text of every line. Rows come in byte order of
    // the relative paths.
    EXPECT_EQ(run.out,
              "good.smf           WAVE     PCM 8 bit, 8000 Hz, mono, 1.000 s\n"
              "short.smf          unknown  empty                              "
              "problem: the file is shorter than the 12-byte container header\n"
              "sub/header.smf     WAVE     PCM 8 bit, 8000 Hz, mono, 0.500 s  "
              "problem: its header is not the game's: 58 73 73 6D 01 00 00 00 01 00 00 00\n"
              "sub/text.smf       unknown  text                               "
              "problem: not a WAVE or MPEG audio file: text\n"
              "sub/truncated.smf  WAVE     PCM 8 bit, 8000 Hz, mono, 0.013 s  "
              "problem: truncated: its data chunk reaches 7900 bytes past the end of the file\n");
    // Only good.smf has no problem. The total adds the lengths before rounding them: 1.000 + 0.500
    // + 0.0125 = 1.5125 s, shown as 1.513.
    EXPECT_EQ(run.err, "5 files, 4 with problems, 0:00:01.513 in all\n");

    // A file and a folder are given together. The file keeps the path it was given, while files
    // found in the folder are named relative to that folder, hence "header.smf" without "sub/".
    // short.smf lies in src itself, outside both arguments, so four files are counted.
    const CliRun json = cli({"info", "--json", tree.tmp / "src/good.smf", tree.tmp / "src/sub"});
    EXPECT_EQ(json.exitCode, 1);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    ASSERT_EQ(document["files"].size(), 4u);
    EXPECT_EQ(document["files"][0]["path"], tree.tmp / "src/good.smf");
    EXPECT_EQ(document["files"][0]["sampleRate"], 8000);
    EXPECT_EQ(document["files"][0]["container"]["gameHeader"], true);
    EXPECT_EQ(document["files"][1]["path"], "header.smf");
    EXPECT_EQ(document["files"][1]["container"]["gameHeader"], false);
    EXPECT_EQ(document["files"][2]["kind"], "unknown");
    EXPECT_EQ(document["files"][3]["missingBytes"], 7900);
    EXPECT_EQ(document["withProblems"], 3);

    // A bare WAVE file is accepted as well as a container, and 16000 bytes at 8000 bytes a second
    // give 2.000 s. Being the only row, it needs no padding beyond its own name.
    const std::string wav = tree.tmp.write("plain.wav", pcm(16000, 16000));
    const CliRun plain = cli({"info", wav});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, wav + "  WAVE     PCM 8 bit, 8000 Hz, mono, 2.000 s\n");
    EXPECT_EQ(cli({"info", tree.tmp / "none"}).exitCode, 2);
}

TEST(Cli, InfoTellsEditedSoundsAndDescriptorsToo) {
    TempFolder tmp;
    tmp.write("mod/a.wav", pcm(8000, 8000));
    // The name says MP3 but the bytes begin with the Ogg marker. The kind is judged by content, so
    // this is reported as a problem; it is also what makes the folder's exit code 1.
    tmp.write("mod/sub/b.mp3", Bytes{'O', 'g', 'g', 'S', 0, 2, 0, 0});
    tmp.write("mod/c.smf", smf::wrap(pcm(4000, 4000)));
    tmp.write("mod/notes.txt", "not a sound and not looked at");
    // The descriptor lies in the folder but has no row in the folder's listing. It is described
    // only when named directly, as in the run further down, so both behaviours are pinned by the
    // one file.
    const std::string descriptor = tmp.write("mod/c.bsc", bsc::buildDescriptor("c"));
    const CliRun folder = cli({"info", tmp / "mod"});
    EXPECT_EQ(folder.exitCode, 1) << folder.err;
    EXPECT_EQ(folder.out,
              "a.wav      WAVE     PCM 8 bit, 8000 Hz, mono, 1.000 s\n"
              "c.smf      WAVE     PCM 8 bit, 8000 Hz, mono, 0.500 s\n"
              "sub/b.mp3  unknown  an Ogg stream                      problem: not a WAVE or MPEG audio file: an Ogg stream\n");
    const CliRun bscInfo = cli({"info", descriptor});
    EXPECT_EQ(bscInfo.exitCode, 0) << bscInfo.err;
    EXPECT_EQ(bscInfo.out, descriptor + "  BSC      descriptor of the sound \"c\"\n");
    const nlohmann::json document = nlohmann::json::parse(cli({"info", "--json", descriptor}).out);
    EXPECT_EQ(document["files"][0]["kind"], "descriptor");
    EXPECT_EQ(document["files"][0]["soundName"], "c");
    // One changed byte at the start is enough for the descriptor to be refused. The file lies
    // outside mod, so it has no bearing on the folder's expected listing.
    Bytes damaged = bsc::buildDescriptor("c");
    damaged[0] = 'X';
    const CliRun bad = cli({"info", tmp.write("bad.bsc", damaged)});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.out.find("problem: not the game's descriptor"), std::string::npos) << bad.out;
}

TEST(Cli, ExtractWarnsOfDamagedContainersAndStillExtractsThem) {
    DamagedTree tree;
    const CliRun run = cli({"extract", tree.tmp / "src", tree.tmp / "out"});
    EXPECT_EQ(run.exitCode, 0) << "a warning is not a failure";
    // The text payload becomes sub/text.mp3: a payload that does not start like a WAVE file gets
    // .mp3, even when it is no sound at all. The damage is told on standard error only and leaves
    // this log as it would be for sound files.
    EXPECT_EQ(run.out, "Searching .smf files...\n\nStarting...\n\ngood.wav\nsub/header.wav\nsub/text.mp3\nsub/truncated.wav\n\nFinished.\n");
    for (const char* name : {"header", "text", "truncated"})
        EXPECT_NE(run.err.find("warning: " + (tree.tmp / "src/sub/") + name + ".smf: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("4 converted, 0 skipped, 0 kept, 3 with warnings, "), std::string::npos) << run.err;
    // What is present is written as it stands: the output still states 8000 bytes in its data
    // chunk and holds 100, with nothing padded or corrected.
    EXPECT_EQ(readWholeFile(tree.tmp / "out/sub/truncated.wav"), pcm(8000, 100));
}

THREADED_TEST(Cli, AnyNumberOfJobsGivesTheSameFilesAndTheSameLog) {
    TempFolder tmp;
    // The sizes grow with i up to 119 * 97 = 11543 filler bytes, so parallel jobs need not finish
    // in the order they began. The contents differ by length or by their last byte, so an output
    // written under another file's name would be noticed.
    for (int i = 0; i < 120; ++i)
        tmp.write("src/d" + std::to_string(i % 9) + "/f" + std::to_string(i) + ".smf",
                  smf::wrap(i % 4 == 0 ? Bytes{0xFF, 0xFB, 0x90, std::uint8_t(i)} : testing::riffFile(std::string(static_cast<std::size_t>(i) * 97, 'w'))));
    // One short file among the others makes the run end with 1 and adds the skipped list to the
    // log, so that part too has to be the same for any number of jobs.
    tmp.write("src/d3/short.smf", "short");
    // The single-job run is the reference for the others. Its log can be compared with theirs
    // although the targets differ, because standard output names outputs relative to the target.
    const CliRun one = cli({"extract", "--jobs", "1", tmp / "src", tmp / "out1"});
    EXPECT_EQ(one.exitCode, 1);
    for (const char* jobs : {"2", "8"}) {
        const std::string out = tmp / (std::string("out") + jobs);
        const CliRun several = cli({"extract", "-j", jobs, tmp / "src", out});
        EXPECT_EQ(several.exitCode, 1) << jobs;
        EXPECT_EQ(several.out, one.out) << jobs << " jobs";
        // The walk goes over the reference tree, and each relative path is looked up in the other
        // one, so a file missing there fails as well as one with other bytes.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp / "out1")) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = std::filesystem::relative(entry.path(), tmp / "out1").string();
            EXPECT_EQ(readWholeFile(out + "/" + relative), readWholeFile(entry.path().string())) << relative;
        }
    }
}

TEST(Cli, SkipExistingKeepsEditedOutputs) {
    TempFolder tmp;
    tmp.write("src/a.smf", smf::wrap(testing::riffFile("a")));
    tmp.write("src/sub/b.smf", smf::wrap(testing::riffFile("b")));
    // The edit sits exactly where sub/b.smf would be extracted to, and its bytes are no real
    // sound, so an overwritten file could not be mistaken for a kept one.
    const std::string edited = tmp.write("out/sub/b.wav", "my edit");
    const CliRun run = cli({"extract", "--skip-existing", tmp / "src", tmp / "out"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A kept file is left out of the log and named on standard error instead. It does not count as
    // skipped, which is why the exit code stays 0.
    EXPECT_EQ(run.out, "Searching .smf files...\n\nStarting...\n\na.wav\n\nFinished.\n");
    EXPECT_EQ(readWholeFile(edited), bytesOf("my edit"));
    EXPECT_EQ(readWholeFile(tmp / "out/a.wav"), testing::riffFile("a"));
    EXPECT_NE(run.err.find("kept " + edited + ": it exists\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 converted, 0 skipped, 1 kept, "), std::string::npos) << run.err;
    // By now both outputs exist, so this run converts nothing; with --quiet the summary line that
    // contains "converted" must be gone too.
    EXPECT_EQ(cli({"extract", "--quiet", "--skip-existing", tmp / "src", tmp / "out"}).err.find("converted"), std::string::npos);
}

TEST(Cli, JsonReportsEveryFileForScripts) {
    TempFolder tmp;
    tmp.write("src/a.smf", smf::wrap(testing::riffFile("aa")));
    const std::string bad = tmp.write("src/b.smf", "short");
    tmp.write("src/c.smf", smf::wrap(Bytes{0xFF, 0xFB, 0x90, 0x00}));
    const CliRun run = cli({"extract", "--json", tmp / "src", tmp / "out"});
    EXPECT_EQ(run.exitCode, 1);
    // The whole of standard output is parsed, so a single log line printed beside the document
    // would already make this throw.
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["source"], tmp / "src");
    EXPECT_EQ(document["target"], tmp / "out");
    EXPECT_EQ(document["aborted"], false);
    ASSERT_EQ(document["files"].size(), 3u);
    EXPECT_EQ(document["files"][0]["output"], tmp / "out/a.wav");
    // The size is that of the extracted sound, without the 12 bytes of container header that stand
    // before it in the source.
    EXPECT_EQ(document["files"][0]["size"], 6);
    EXPECT_EQ(document["files"][1]["source"], bad);
    EXPECT_EQ(document["files"][1]["skipped"], "the file is shorter than the 12-byte container header");
    EXPECT_EQ(document["files"][2]["output"], tmp / "out/c.mp3");
}

TEST(Cli, PackFolderPacksEverySoundBesideItsDescriptor) {
    TempFolder tmp;
    const Bytes door = pcm(800, 800);
    tmp.write("mod/speech/door.wav", door);
    tmp.write("mod/music/theme.mp3", Bytes{0xFF, 0xFB, 0x90, 0x40, 0, 0, 0, 0});
    // This one has a sound's extension and no sound's content, so it is skipped by name and the
    // run ends with 1. notes.txt has another extension and is passed over without a word.
    const std::string fake = tmp.write("mod/readme.wav", "just text");
    tmp.write("mod/notes.txt", "ignored");
    const CliRun run = cli({"pack-folder", tmp / "mod", tmp / "out"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "Searching .wav and .mp3 files...\n\nStarting...\n\nmusic/theme.smf\nspeech/door.smf\n\nFinished.\n\n\n"
                       "Files skipped: \n\n" + fake + "\n");
    EXPECT_NE(run.err.find("skipped " + fake + ": not a sound: not a WAVE or MPEG audio file"), std::string::npos) << run.err;
    EXPECT_EQ(readWholeFile(tmp / "out/speech/door.smf"), smf::wrap(door));
    // The descriptor: the 118-byte template, the name's length at offset 114, then the name.
    const Bytes descriptor = readWholeFile(tmp / "out/speech/door.bsc");
    // The size is asserted, not just expected, because the lines below index the descriptor at
    // offset 114 and build a string from offset 118. The four extra bytes are the name "door".
    ASSERT_EQ(descriptor.size(), 118u + 4u);
    EXPECT_EQ(std::string(descriptor.begin(), descriptor.begin() + 4), "sbhs");
    EXPECT_EQ(descriptor[114], 4);
    EXPECT_EQ(std::string(descriptor.begin() + 118, descriptor.end()), "door");
    EXPECT_FALSE(std::filesystem::exists(tmp / "out/readme.smf"));

    // With the text file gone nothing is left to skip, so the same folder now packs with 0. The
    // fresh target also lets the output of three jobs be compared with that of the first run.
    std::filesystem::remove(fake);
    EXPECT_EQ(cli({"pack-folder", "--jobs", "3", tmp / "mod", tmp / "out2"}).exitCode, 0);
    EXPECT_EQ(readWholeFile(tmp / "out2/music/theme.smf"), readWholeFile(tmp / "out/music/theme.smf"));
    EXPECT_EQ(cli({"pack-folder", tmp / "none", tmp / "out3"}).exitCode, 2);
    EXPECT_EQ(cli({"pack-folder", tmp / "mod"}).exitCode, 2);
}

// Every container written is headed as the game heads its own: a replacement
// as its original, a new WAVE fssm 1 1, a new MP3 fssm 1 2; info shows the
// words and says where they disagree with the sound.
TEST(Cli, ContainersAreHeadedAsTheGame) {
    TempFolder tmp;
    const Bytes mp3 = {0xFF, 0xFB, 0x90, 0x40, 0, 0, 0, 0}, otherMp3 = {0xFF, 0xFB, 0x90, 0x40, 1, 1, 1, 1};
    // A header with the usual four letters but the words 7 and 1, which match neither the WAVE nor
    // the MP3 header. If door.smf comes out with them, they can only have been taken over from its
    // original.
    const Bytes otherWords = {0x66, 0x73, 0x73, 0x6D, 7, 0, 0, 0, 1, 0, 0, 0};
    // Joins a chosen header to a chosen sound, so a container can be made whose words differ from
    // the usual ones or disagree with the sound inside.
    const auto headed = [](const Bytes& header, const Bytes& sound) {
        Bytes container = header;
        container.insert(container.end(), sound.begin(), sound.end());
        return container;
    };
    tmp.write("originals/music/theme.smf", headed(Bytes(smf::kMpegHeader.begin(), smf::kMpegHeader.end()), mp3));
    tmp.write("originals/speech/door.smf", headed(otherWords, pcm(800, 800)));
    tmp.write("originals/speech/mixed.smf", headed(Bytes(smf::kMpegHeader.begin(), smf::kMpegHeader.end()), mp3));
    tmp.write("edits/music/theme.mp3", otherMp3);
    tmp.write("edits/speech/door.wav", pcm(900, 900));
    tmp.write("edits/speech/mixed.wav", pcm(500, 500));  // a WAVE for an MP3: made an MP3 like its original
    tmp.write("edits/new/horn.mp3", mp3);
    tmp.write("edits/new/bell.wav", pcm(700, 700));
    // An edit is matched to its original by relative path without the extension, so mixed.wav
    // meets mixed.smf although that one holds an MP3. The two sounds below new have no original
    // and take the header of their own kind.
    const CliRun run = cli({"pack-folder", "--no-checks", "--changed-from", tmp / "originals", tmp / "edits", tmp / "out"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const struct {
        const char* container;
        Bytes header;
    } cases[] = {
        {"music/theme.smf", Bytes(smf::kMpegHeader.begin(), smf::kMpegHeader.end())},
        {"speech/door.smf", otherWords},
        {"speech/mixed.smf", Bytes(smf::kMpegHeader.begin(), smf::kMpegHeader.end())},
        {"new/horn.smf", Bytes(smf::kMpegHeader.begin(), smf::kMpegHeader.end())},
        {"new/bell.smf", Bytes(smf::kWaveHeader.begin(), smf::kWaveHeader.end())},
    };
    for (const auto& c : cases) {
        const Bytes written = readWholeFile(tmp / (std::string("out/") + c.container));
        // The assertion guards the next line: begin() + 12 on a shorter vector would run past its
        // end.
        ASSERT_GE(written.size(), 12u) << c.container;
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 12), c.header) << c.container;
    }
    const nlohmann::json theme = nlohmann::json::parse(cli({"info", "--json", tmp / "out/music/theme.smf"}).out)["files"][0];
    EXPECT_EQ(theme["container"]["words"], nlohmann::json::array({1, 2}));
    EXPECT_TRUE(theme["container"]["gameHeader"].get<bool>());
    // The words agree with the sound here, so the field must be absent altogether, not present and
    // empty.
    EXPECT_FALSE(theme.contains("warnings")) << theme;
    // The opposite case: a WAVE header before an MP3 sound. The container is readable, so the
    // disagreement appears as a warning in the listing and not as a problem.
    tmp.write("old/theme.smf", headed(Bytes(smf::kWaveHeader.begin(), smf::kWaveHeader.end()), mp3));
    const CliRun old = cli({"info", tmp / "old/theme.smf"});
    EXPECT_NE(old.out.find("warning: its header says WAVE (fssm 1 1), its sound is MP3: the game heads it fssm 1 2"), std::string::npos) << old.out;
}

TEST(Cli, PackFolderNeverWritesOntoASound) {
    TempFolder tmp;
    const std::string wav = tmp.write("mod/a.wav", pcm(100, 100));
    std::filesystem::create_directories(tmp / "out");
    std::filesystem::create_symlink(wav, tmp / "out/a.smf");  // the container's name leads to the sound
    // The output name out/a.smf differs from the source's, yet opening it for writing would follow
    // the link and destroy mod/a.wav. The check therefore has to compare the files that the names
    // lead to, not their spelling.
    const CliRun run = cli({"pack-folder", tmp / "mod", tmp / "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Cannot pack file " + wav + " onto itself"), std::string::npos) << run.err;
    EXPECT_EQ(readWholeFile(wav), pcm(100, 100));
}

TEST(Cli, ExtractThenPackFolderGivesTheContainersBack) {
    TempFolder tmp;
    // Even numbers are WAVE sounds of 50 to 1950 bytes, odd ones five-byte MP3 heads that end in
    // i. No two contents are alike, so containers swapped on the way would show.
    for (int i = 0; i < 40; ++i)
        tmp.write("game/d" + std::to_string(i % 5) + "/s" + std::to_string(i) + ".smf",
                  smf::wrap(i % 2 == 0 ? pcm(static_cast<std::uint32_t>(i) * 50 + 50, static_cast<std::uint32_t>(i) * 50 + 50)
                                       : Bytes{0xFF, 0xFB, 0x90, 0x40, std::uint8_t(i)}));
    // Two steps depend on each other: pack-folder reads what extract wrote. The containers must
    // come back whole, headers included, with no originals given to copy a header from.
    EXPECT_EQ(cli({"extract", tmp / "game", tmp / "sounds"}).exitCode, 0);
    EXPECT_EQ(cli({"pack-folder", tmp / "sounds", tmp / "back"}).exitCode, 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp / "game")) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), tmp / "game").string();
        EXPECT_EQ(readWholeFile(tmp / ("back/" + relative)), readWholeFile(entry.path().string())) << relative;
    }
}

TEST(Cli, VersionNamesTheToolAndVersionTwo) {
    const CliRun run = cli({"--version"});
    // rfind with position 0 can match only at the very start, so this is a starts-with test: the
    // result is 0 for a match and npos otherwise. Only the major version is fixed, which leaves
    // later 2.x releases passing.
    EXPECT_EQ(run.out.rfind("tamblet-cli 2.", 0), 0u) << run.out;
}

TEST(Cli, ExtractsATree200LevelsDeep) {
    TempFolder tmp;
    std::string relative;
    // Six characters 200 times make a relative path of 1200, so both the walk through the source
    // and the making of target folders have to cope with that depth.
    for (int level = 0; level < 200; ++level) relative += "level/";
    tmp.write("src/" + relative + "deep.smf", smf::wrap(testing::riffFile("deep")));
    const CliRun run = cli({"extract", tmp / "src", tmp / "out"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readWholeFile(tmp / ("out/" + relative + "deep.wav")), testing::riffFile("deep"));
}

TEST(Cli, NeverOverwritesAnOutputOfTheSameRun) {
    TempFolder tmp;
    // 'S' (0x53) sorts before 's' (0x73), so the upper-case name comes first. Both names lead to
    // out/a.wav, which is where the second file collides. The test needs a file system that tells
    // upper from lower case.
    tmp.write("src/a.SMF", smf::wrap(testing::riffFile("upper")));  // listed first: names sort by their bytes
    const std::string lower = tmp.write("src/a.smf", smf::wrap(testing::riffFile("lower")));
    const CliRun run = cli({"extract", tmp / "src", tmp / "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readWholeFile(tmp / "out/a.wav"), testing::riffFile("upper")) << "the first file's sound stays";
    EXPECT_NE(run.err.find("skipped " + lower + ": an earlier file of this run was already written to"),
              std::string::npos) << run.err;
}

TEST(Cli, AFifoNamedLikeAContainerIsSkippedWithoutBlocking) {
    TempFolder tmp;
    tmp.write("src/a.smf", smf::wrap(testing::riffFile("x")));
    std::filesystem::create_directories(tmp / "src");
    // Opening a FIFO for reading waits until somebody opens it for writing, which nobody does
    // here. A program that opened it like a plain file would hang this test, so the kind of file
    // has to be known first.
    ASSERT_EQ(::mkfifo((tmp / "src/pipe.smf").c_str(), 0644), 0);
    const CliRun run = cli({"extract", tmp / "src", tmp / "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(readWholeFile(tmp / "out/a.wav"), testing::riffFile("x"));
}

TEST(Cli, PackThenExtractGivesTheSoundBackByteForByte) {
    TempFolder tmp;
    // The header promises 70000 data bytes and the call supplies none; the loop adds them. Since
    // 31 is odd, i * 31 runs through all 256 byte values, zero and line ends among them, so any
    // text-mode handling would damage the sound.
    Bytes sound = pcm(70000, 0);
    for (int i = 0; i < 70000; ++i) sound.push_back(static_cast<std::uint8_t>(i * 31));
    const std::string wav = tmp.write("in/door slam.wav", sound);
    std::filesystem::create_directories(tmp / "mod");

    // The second argument names the descriptor; the container is put beside it under the same name
    // with .smf. The space in the name has to survive in both.
    const CliRun packed = cli({"pack", wav, tmp / "mod/door slam.bsc"});
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    // The slash binds before the plus, so each "\n" belongs to the path's own literal and the two
    // finished strings are then joined. The container is printed first, then the descriptor.
    EXPECT_EQ(packed.out, tmp / "mod/door slam.smf\n" + tmp / "mod/door slam.bsc\n");
    // The template's 118 bytes and the nine characters of "door slam", the space counted.
    EXPECT_EQ(readWholeFile(tmp / "mod/door slam.bsc").size(), 118u + 9u);

    const CliRun extracted = cli({"extract", tmp / "mod", tmp / "out"});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(readWholeFile(tmp / "out/door slam.wav"), sound);
}

TEST(Cli, PackDefaultsTheDescriptorBesideTheSound) {
    TempFolder tmp;
    const std::string wav = tmp.write("hit.wav", pcm(3, 3));
    const CliRun run = cli({"pack", wav});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readWholeFile(tmp / "hit.smf"), smf::wrap(pcm(3, 3)));
    EXPECT_EQ(readWholeFile(tmp / "hit.bsc").size(), 118u + 3u);
}

TEST(Cli, PackFailuresNameThePathAndTheReason) {
    TempFolder tmp;
    const std::string wav = tmp.write("hit.wav", pcm(3, 3));
    // The missing input ends the run with 2, before any work, while the two refusals below end
    // with 1, because their input is readable and only the place to write is wrong.
    const CliRun missing = cli({"pack", tmp / "none.wav"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "tamblet-cli: Cannot open file " + (tmp / "none.wav") + ": No such file or directory\n");
    const CliRun onto = cli({"pack", wav, wav});
    EXPECT_EQ(onto.exitCode, 1);
    EXPECT_EQ(readWholeFile(wav), pcm(3, 3)) << "the sound is never overwritten";
    // The container takes the descriptor's path with .smf as its extension. A descriptor path that
    // already ends in .smf thus names the same file twice, and the second write would replace the
    // first.
    const CliRun ontoContainer = cli({"pack", wav, tmp / "x.smf"});
    EXPECT_EQ(ontoContainer.exitCode, 1);
    EXPECT_EQ(ontoContainer.err.rfind("tamblet-cli: Cannot write descriptor " + (tmp / "x.smf") + " onto its own container", 0), 0u)
        << ontoContainer.err;
    EXPECT_FALSE(std::filesystem::exists(tmp / "x.smf")) << "nothing is written";
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

TEST(Cli, LocatePrintsTheGamesSoundFolderFromAPrefix) {
    TempFolder home;
    // WINEPREFIX is removed and HOME points into the temporary folder, so a Wine prefix of the
    // machine that runs the tests cannot be found instead of the one built here.
    const std::string environment = "env -u WINEPREFIX HOME=" + quoted(home.path());
    const CliRun nothing = cli({"locate"}, environment);
    // Not finding the game gives an empty standard output as well as code 1, so a script that
    // takes the output as a folder never receives a message in its place.
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.out, "");

    // The raw string keeps the doubled backslashes, which is how a registry file writes a single
    // one; the path meant is C:\Games\CoH\.
    const std::string prefix = testing::makePrefix(home, ".wine", testing::systemRegWith(R"("InstallDir"="C:\\Games\\CoH\\")"));
    std::filesystem::create_directories(prefix + "/drive_c/Games/CoH/WW2/Data/Sound/WAV");
    const CliRun found = cli({"locate"}, environment);
    EXPECT_EQ(found.exitCode, 0) << found.err;
    // Only the drive folder is made canonical, since the temporary path above it may contain
    // links. The part below it must appear as it is spelled on disk, with a slash at the end.
    EXPECT_EQ(found.out, std::filesystem::canonical(prefix + "/drive_c").string() + "/Games/CoH/WW2/Data/Sound/WAV/\n");
    EXPECT_NE(found.err.find("Wine prefix " + prefix), std::string::npos) << found.err;
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

// The whole tree open to every user, for runs under another user's name.
void openToEveryone(const std::string& path) {
    namespace fs = std::filesystem;
    // The top folder is opened first, because another user must be able to pass through it to
    // reach anything below. Links are left out of the walk, since setting permissions on a link
    // changes the file it leads to, which may lie outside the tree.
    fs::permissions(path, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(path))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all);
}

TEST(Cli, NamesThatAreNotTextAreEscapedAndJsonStaysValid) {
    TempFolder tmp;
    // Neither FF nor FE can occur anywhere in UTF-8, so this is a legal file name on Linux that no
    // JSON string can hold as it is.
    const std::string notUtf8 = "\xFF\xFE";
    tmp.write("src/" + notUtf8 + ".smf", smf::wrap(testing::riffFile("a")));
    // Printed raw, the line break would split one log entry into two, and the escape sequence in
    // the next name would change the terminal's colour. Both are valid UTF-8, so a check for
    // encoding alone would let them through.
    tmp.write("src/new\nline.smf", smf::wrap(testing::riffFile("b")));
    tmp.write("src/esc\x1B[31m.smf", smf::wrap(testing::riffFile("c")));
    tmp.write("src/short.smf", "x");

    const CliRun plain = cli({"extract", tmp / "src", tmp / "out"});
    EXPECT_EQ(plain.exitCode, 1) << plain.err;
    EXPECT_NE(plain.out.find("\\xff\\xfe.wav\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("new\\nline.wav\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("esc\\x1b[31m.wav\n"), std::string::npos) << plain.out;
    EXPECT_EQ((plain.out + plain.err).find('\x1B'), std::string::npos) << "no raw escape reaches the terminal";
    EXPECT_TRUE(std::filesystem::exists(tmp / ("out/" + notUtf8 + ".wav"))) << "the file keeps its name";

    // pack-folder reads the folder written by the plain extract above, so that run has to come
    // first: its output with the FF FE name is what this command reports.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"extract", "--json", tmp / "src", tmp / "out2"},
          std::vector<std::string>{"info", "--json", tmp / "src"},
          std::vector<std::string>{"pack-folder", "--json", tmp / "out", tmp / "packed"}}) {
        const CliRun run = cli(args);
        // 134 is 128 + 6, the shell's code for a process ended by SIGABRT. The JSON library throws
        // when it is asked to write invalid UTF-8, and an exception nobody catches ends the
        // program that way.
        EXPECT_NE(run.exitCode, 134) << args[0] << ": " << run.err;
        nlohmann::json document;
        ASSERT_NO_THROW(document = nlohmann::json::parse(run.out)) << args[0] << ": " << run.out << run.err;
        // info calls a file's name "path", the other two "source". The escaped bytes stand in a
        // second field, pathBytes or sourceBytes, and it is this one that is searched for the FF
        // FE name.
        const std::string key = args[0] == "info" ? "path" : "source";
        bool found = false;
        for (const nlohmann::json& file : document["files"])
            if (file.contains(key + "Bytes"))
                found = file[key + "Bytes"].get<std::string>().find("\\xff\\xfe.") != std::string::npos;
        EXPECT_TRUE(found) << args[0] << ": the name's bytes, escaped\n" << run.out;
    }
}

TEST(Cli, FoldersThatCannotBeListedAreNamedAndFailTheRun) {
    TempFolder tmp;
    tmp.write("src/a.smf", smf::wrap(pcm(8, 8)));
    tmp.write("src/locked/b.smf", smf::wrap(pcm(8, 8)));
    tmp.write("sounds/a.wav", pcm(8, 8));
    tmp.write("sounds/locked/b.wav", pcm(8, 8));
    // This has to come before the two folders are locked, since it would open them again. It is
    // needed at all because the runs below may take place under another user, who must reach the
    // sources and create the targets.
    openToEveryone(tmp.path());
    std::filesystem::permissions(tmp / "src/locked", std::filesystem::perms::none);
    std::filesystem::permissions(tmp / "sounds/locked", std::filesystem::perms::none);
    // Permissions bind the superuser only once it is somebody else.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";

    // One locked subfolder does not stop the run: a.smf is converted and b.smf never seen, so
    // nothing counts as skipped. The unlisted folder alone makes the exit code 1.
    const CliRun extract = cli({"extract", tmp / "src", tmp / "out"}, asUser);
    EXPECT_EQ(extract.exitCode, 1) << extract.err;
    EXPECT_NE(extract.err.find("warning: cannot list " + (tmp / "src/locked/") + ": Permission denied\n"), std::string::npos)
        << extract.err;
    EXPECT_NE(extract.err.find("1 converted, 0 skipped, 0 kept, 0 with warnings, 1 folder not listed"), std::string::npos)
        << extract.err;

    const CliRun packFolder = cli({"pack-folder", tmp / "sounds", tmp / "packed"}, asUser);
    EXPECT_EQ(packFolder.exitCode, 1) << packFolder.err;
    EXPECT_NE(packFolder.err.find("cannot list " + (tmp / "sounds/locked/")), std::string::npos) << packFolder.err;

    // Packed all the same, but not the whole folder: the run fails.
    const CliRun packArchive = cli({"pack-archive", tmp / "src", tmp / "packed.sga"}, asUser);
    EXPECT_EQ(packArchive.exitCode, 1) << packArchive.err;
    EXPECT_NE(packArchive.err.find("1 folder of " + (tmp / "src") + " could not be listed"), std::string::npos) << packArchive.err;

    // The folder that cannot be made is named with the system's reason, not its missing children.
    std::filesystem::create_directory(tmp / "readonly");
    // Reading and entering are allowed, writing is not, for the owner and for others alike, so the
    // test holds whichever user the program runs as. The failure is met at deep/, the first
    // missing level, and that is the one the message must name.
    std::filesystem::permissions(tmp / "readonly", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                       std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const CliRun readOnly = cli({"pack-archive", tmp / "sounds", tmp / "readonly/deep/er/x.sga"}, asUser);
    EXPECT_NE(readOnly.err.find("Cannot create folder " + (tmp / "readonly/deep/") + ": Permission denied\n"), std::string::npos)
        << readOnly.err;

    const CliRun info = cli({"info", "--json", tmp / "src"}, asUser);
    EXPECT_EQ(info.exitCode, 1) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["unlistedFolders"][0]["folder"], tmp / "src/locked/") << info.out;

    // Made after the tree was opened, then closed again, so only this file is out of reach and its
    // folder can still be entered. info gives it a row of its own with the system's reason.
    tmp.write("src/closed.smf", smf::wrap(pcm(8, 8)));
    std::filesystem::permissions(tmp / "src/closed.smf", std::filesystem::perms::none);
    const CliRun closed = cli({"info", tmp / "src/closed.smf"}, asUser);
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_EQ(closed.out, (tmp / "src/closed.smf") + "  unreadable    problem: Cannot open file " + (tmp / "src/closed.smf") +
                              ": Permission denied\n");

    // The same locked folder as before, but now as the source itself. Nothing can be read at all,
    // so the code is 2, where a locked folder further down gave 1.
    const CliRun unreadableSource = cli({"extract", tmp / "src/locked", tmp / "out2"}, asUser);
    EXPECT_EQ(unreadableSource.exitCode, 2) << unreadableSource.err << "nothing could start";
    EXPECT_EQ(unreadableSource.err, "tamblet-cli: cannot read SOURCE " + (tmp / "src/locked") + ": Permission denied\n");
    EXPECT_FALSE(std::filesystem::exists(tmp / "out2")) << "no target made for nothing";
}

TEST(Cli, AFullStandardOutputFailsTheRun) {
    TempFolder tmp;
    tmp.write("src/a.smf", smf::wrap(pcm(8, 8)));
    // The two extract runs write to different targets, so the second one also starts with no
    // outputs in place.
    for (const std::string& args : {"info --json " + quoted(tmp / "src"), "extract --json " + quoted(tmp / "src") + " " + quoted(tmp / "out"),
                                    "extract " + quoted(tmp / "src") + " " + quoted(tmp / "out2")}) {
        // Each write to /dev/full fails as on a full disk. Short output may wait in a buffer until
        // the last flush, so the program has to check its stream at the end too and not only after
        // single writes. The command is built by hand because the output must go to that device.
        const std::string command = quoted(TAMBLET_CLI) + " " + args + " >/dev/full 2>" + quoted(tmp / "err");
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 1) << args;
        EXPECT_NE(fileText(tmp / "err").find("tamblet-cli: cannot write to standard output: "), std::string::npos)
            << args << ": " << fileText(tmp / "err");
    }
}

TEST(Cli, PackRefusesWhatIsNoSoundUnlessForced) {
    TempFolder tmp;
    // The empty file has no bytes to judge by and the other has bytes that are no sound; both
    // carry a sound's extension, so the refusal must come from the content.
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"empty.wav", ""}, {"text.wav", "just some text, renamed"}}) {
        const std::string path = tmp.write(name, content);
        const CliRun refused = cli({"pack", path});
        EXPECT_EQ(refused.exitCode, 1) << name;
        EXPECT_NE(refused.err.find(path + ": not a sound: "), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(changeExtensionOf(path, ".smf"))) << name;
        EXPECT_FALSE(std::filesystem::exists(changeExtensionOf(path, ".bsc"))) << name;
        // The refusal left neither file behind, so this run starts from the same state. Forced,
        // the content is wrapped as it is: the empty file gives a container that is nothing but
        // its header.
        const CliRun forced = cli({"pack", "--force", path});
        EXPECT_EQ(forced.exitCode, 0) << name << ": " << forced.err;
        EXPECT_EQ(readWholeFile(changeExtensionOf(path, ".smf")), smf::wrap(bytesOf(content))) << name;
    }
}

TEST(Cli, SkipExistingKeepsOnlyARealSound) {
    TempFolder tmp;
    // Six sources, and for each of them something already stands at the output's name. Only the
    // last of these, a regular file with content, is worth keeping; the other five would leave the
    // user without a sound if they were counted as kept.
    for (const char* name : {"folder", "fifo", "dangling", "loop", "empty", "edited"})
        tmp.write(std::string("src/") + name + ".smf", smf::wrap(pcm(8, 8)));
    std::filesystem::create_directories(tmp / "out/folder.wav");
    ASSERT_EQ(::mkfifo((tmp / "out/fifo.wav").c_str(), 0644), 0);
    std::filesystem::create_symlink(tmp / "nowhere", tmp / "out/dangling.wav");
    // A link that points at itself: following it fails with an error of its own kind, which is why
    // it is told apart from the link to a missing file.
    std::filesystem::create_symlink(tmp / "out/loop.wav", tmp / "out/loop.wav");
    tmp.write("out/empty.wav", "");
    tmp.write("out/edited.wav", "my edit");
    const CliRun run = cli({"extract", "--skip-existing", tmp / "src", tmp / "out"});
    // Five of the six are skipped, so the run ends with 1 although nothing went wrong while
    // reading. Opening the FIFO would also block, so its kind has to be found out without opening
    // it.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::pair<const char*, const char*> reasons[] = {
        {"folder", "a folder"}, {"fifo", "a FIFO"}, {"dangling", "a link that leads nowhere"},
        {"loop", "a link that loops"}, {"empty", "an empty file"}};
    for (const auto& [name, what] : reasons)
        EXPECT_NE(run.err.find("skipped " + (tmp / "src/") + name + ".smf: its output " + (tmp / "out/") + name +
                               ".wav exists as " + what + ", not a sound to keep\n"),
                  std::string::npos)
            << name << "\n" << run.err;
    EXPECT_NE(run.err.find("0 converted, 5 skipped, 1 kept"), std::string::npos) << run.err;
    EXPECT_EQ(readWholeFile(tmp / "out/edited.wav"), bytesOf("my edit"));
    // is_symlink looks at the link itself, so it still holds for a link that leads nowhere, where
    // exists would say false.
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "out/dangling.wav")) << "nothing is replaced";
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

// The temporary files below folder, by their pattern.
std::vector<std::string> temporariesBelow(const std::string& folder) {
    std::vector<std::string> found;
    // The folder must exist, or the iterator throws. A match needs the prefix at the very start of
    // the file's own name, so the names of the folders above it do not matter.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind(".tamblet-", 0) == 0) found.push_back(entry.path());
    return found;
}

THREADED_TEST(Cli, SigtermAndASecondCtrlCLeaveNoTemporaryFiles) {
    // Named temporaries are what a signal could leave behind: the system
    // makes them where /proc is missing, as it is here, in a mount namespace.
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "needs a mount namespace";
    TempFolder tmp;
    // 300 files of 262144 data bytes come to about 79 MB, enough to keep the program writing when
    // the signal arrives. Much smaller inputs could let it finish first.
    Bytes big = pcm(1 << 18, 1 << 18);
    for (int i = 0; i < 300; ++i) tmp.write("src/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".smf", smf::wrap(big));
    struct Case {
        std::vector<int> signals;
        int exitCode;
    };
#ifdef TAMBLET_ADDRESS_SANITIZER
    // Without /proc the leak checker of this build fails any normal exit, and a
    // run may end normally between two Ctrl-C: only SIGTERM, which never does.
    const Case cases[] = {{{SIGTERM}, 143}, {{SIGTERM}, 143}};
#else
    // A program ended by a signal is reported as 128 plus the signal's number: SIGTERM is 15,
    // giving 143, and SIGINT is 2, giving 130. Both cases are run twice, as each run is hit at
    // another moment.
    const Case cases[] = {{{SIGTERM}, 143}, {{SIGINT, SIGINT}, 130}, {{SIGTERM}, 143}, {{SIGINT, SIGINT}, 130}};
#endif
    int round = 0;
    for (const Case& c : cases) {
        // A fresh target for each round: the wait below looks for the round's first output, and
        // one left from an earlier round would end it at once.
        const std::string out = tmp / ("out" + std::to_string(++round));
        std::fflush(nullptr);
        // The test needs the process number in order to signal it, so it forks by itself. unshare
        // and sh both replace themselves with the next program by exec, so the number stays the
        // same and the signals reach the program under test, not a wrapper.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // From here on the child may only redirect and exec. If exec fails it leaves with
            // _exit(127), the shell's code for a command not found, so it never runs on as a
            // second copy of the test program.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("unshare", "unshare", "-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\"", TAMBLET_CLI,
                     "extract", "-j", "4", (tmp / "src").c_str(), out.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Signalled while it writes: once its first outputs are there.
        for (int wait = 0; wait < 2000; ++wait) {
            // At most 2000 rounds of one millisecond, so about two seconds or a little more; after
            // that the signals are sent anyway. The error code keeps exists from throwing while
            // the folder is still being made.
            std::error_code ignored;
            if (std::filesystem::exists(out + "/d0/f0.wav", ignored)) break;
            ::usleep(1000);
        }
        // The pause after each signal matters for the double Ctrl-C: two pending signals of the
        // same kind merge into one, so the second is sent once the first has had time to arrive.
        for (int signal : c.signals) {
            ::kill(child, signal);
            ::usleep(2000);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The program must catch the signal and exit by itself. Had the signal killed it,
        // WIFEXITED would be false, and its clean-up would not have run.
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << "round " << round;
        // Looked at only after waitpid, when the process is gone and can neither add nor remove
        // files.
        EXPECT_EQ(temporariesBelow(out), std::vector<std::string>{}) << "round " << round;
    }
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

THREADED_TEST(Cli, CtrlCFinishesTheLogAndSaysHowFarItGot) {
    TempFolder tmp;
    const Bytes big = pcm(1 << 18, 1 << 18);
    // Numbers from 1000 to 1299 have the same count of digits, so the byte order of the names is
    // also their numeric order and f1001 is the second file of the run.
    for (int i = 0; i < 300; ++i) tmp.write("src/f" + std::to_string(1000 + i) + ".smf", smf::wrap(big));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both streams go to files because the parent is busy waiting and signalling; it reads
        // them once the child has ended. As in the test before, the fork is there to have a
        // process number to signal.
        const int out = ::open((tmp / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((tmp / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execl(TAMBLET_CLI, TAMBLET_CLI, "extract", "-j", "2", (tmp / "src").c_str(), (tmp / "out").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    testing::waitUntil([&] { return std::filesystem::exists(tmp / "out/f1001.wav"); }, {}, std::chrono::seconds(2));
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A single Ctrl-C lets the program end in order, log and summary included, and the code is
    // still 130, so a calling script can tell an interrupted run from a finished one.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string out = fileText(tmp / "out.txt"), err = fileText(tmp / "err.txt");
    // "\nFinished.\n" has 11 characters. The size is tested first because size() is unsigned: with
    // a shorter log the subtraction would wrap round to a huge position and substr would throw.
    EXPECT_TRUE(out.size() > 10 && out.substr(out.size() - 11) == "\nFinished.\n") << out;
    // The summary has to begin a line of its own, either as the very first text or directly after
    // a line break, so that it is not glued to a progress line.
    EXPECT_EQ(err.rfind("interrupted after ", 0) == 0 || err.find("\ninterrupted after ") != std::string::npos, true) << err;
    EXPECT_NE(err.find(" of 300 files, "), std::string::npos) << err;
}

}  // namespace
}  // namespace tamblet

#ifdef TAMBLET_WINDOW
namespace tamblet {
namespace {

TEST(Window, WithoutADisplaySaysWhatToUseInstead) {
    // With the display variables removed the window program finds no screen, even when the tests
    // run on a desktop. Standard error is joined to standard output because the pipe carries only
    // the latter.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + quoted(TAMBLET_WINDOW) + " </dev/null 2>&1";
    std::string said;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    for (char buffer[256]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) said += buffer;
    // The loop has read to the end of the pipe by now, so closing it cannot cut the program off
    // while it writes. pclose gives the wait status, from which the exit code is taken.
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The full text is compared, so extra messages from the window toolkit would fail the test as
    // well.
    EXPECT_EQ(said, "Tamblet needs a display; tamblet-cli does the same jobs in a terminal (tamblet-cli --help)\n");
}

}  // namespace
}  // namespace tamblet
#endif

namespace tamblet {
namespace {

// The commands are taken from the program's own help, not from a list in the test, so a newly
// added command is checked in all three documents without a change here.
TEST(Cli, EveryCommandIsDocumentedWhereUsersLook) {
    const CliRun help = cli({"--help"});
    const std::size_t list = help.out.find("Subcommands:\n");
    ASSERT_NE(list, std::string::npos) << help.out;
    std::vector<std::string> commands;
    // 13 is the length of "Subcommands:\n", so reading starts at the first command. Such a line
    // has two spaces and then the name; a space in the third place marks a continuation. In "
    // list  ..." the next space is at 6, and 6 - 2 = 4 characters give "list".
    std::istringstream lines(help.out.substr(list + 13));
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line[2] != ' ') commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    // Should the layout of the help change, the loop above might find nothing and the checks below
    // would pass without looking at anything; this lower bound prevents that.
    ASSERT_GE(commands.size(), 5u) << help.out;
    const std::string source = TAMBLET_SOURCE_DIR;
    const std::string manual = fileText(source + "/data/tamblet-cli.1");
    const std::string windowsReadme = fileText(source + "/data/windows/README.txt");
    const std::string readme = fileText(source + "/README.md");
    for (const std::string& command : commands) {
        // The name has to be followed by a space or a line end, so that "pack" is not taken as
        // documented merely because "pack-folder" is.
        EXPECT_TRUE(manual.find(".B " + command + " ") != std::string::npos || manual.find(".B " + command + "\n") != std::string::npos)
            << command << " in the manual page";
        EXPECT_NE(windowsReadme.find("tamblet-cli " + command), std::string::npos) << command << " in the Windows README.txt";
        EXPECT_NE(readme.find("tamblet-cli " + command), std::string::npos) << command << " in README.md";
    }
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

using testing::ArchiveMember;
using testing::makeArchive;

std::string writeArchive(const TempFolder& tmp, const std::string& name, const std::vector<ArchiveMember>& members) {
    return tmp.write(name, makeArchive(members));
}

TEST(Cli, ExtractListAndDescribeTheGamesArchives) {
    TempFolder tmp;
    // Eight bytes of sound and 12 of header make the 20 that the listing shows twice for theme.smf
    // when it is stored, once for each of its two size columns.
    const Bytes rifle = testing::riffFile("rifle"), theme = Bytes{0xFF, 0xFB, 0x90, 0x44, 0, 0, 0, 0};
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        // The same name is written in both rounds, so the second archive replaces the first. After
        // the loop, Sound.sga is the compressed one, and the later runs read that.
        const std::string archive = writeArchive(tmp, "Sound.sga", {
            {"sound\\wav\\weapons\\rifle_01.smf", smf::wrap(rifle), compressed},
            {"sound\\wav\\weapons\\rifle_01.bsc", bytesOf("descriptor"), compressed},
            {"sound\\music\\theme.smf", smf::wrap(theme), compressed},
        });
        const std::string out = tmp / (compressed ? "compressed" : "stored");
        const CliRun run = cli({"extract", archive, out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The backslashes of the archive become folders, and the rows are sorted, so music comes
        // before wav although it was added last. Without --raw the descriptor is neither written
        // nor mentioned.
        EXPECT_EQ(run.out, "Searching .smf files...\n\nStarting...\n\nsound/music/theme.mp3\nsound/wav/weapons/rifle_01.wav\n\nFinished.\n");
        EXPECT_EQ(readWholeFile(out + "/sound/wav/weapons/rifle_01.wav"), rifle);
        EXPECT_EQ(readWholeFile(out + "/sound/music/theme.mp3"), theme);
        EXPECT_FALSE(std::filesystem::exists(out + "/sound/wav/weapons/rifle_01.bsc"));

        // --raw: every member as the archive holds it.
        const CliRun raw = cli({"extract", "--raw", archive, out + "-raw"});
        EXPECT_EQ(raw.exitCode, 0) << raw.err;
        EXPECT_EQ(readWholeFile(out + "-raw/sound/wav/weapons/rifle_01.smf"), smf::wrap(rifle));
        EXPECT_EQ(readWholeFile(out + "-raw/sound/wav/weapons/rifle_01.bsc"), bytesOf("descriptor"));

        const CliRun list = cli({"list", archive});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        // "zlib" is padded to the six characters of "stored" so that the names line up. The packed
        // size is not fixed for the compressed archive, because it depends on the compressor; only
        // the end of the row is compared there.
        const std::string storage = compressed ? "zlib  " : "stored";
        if (!compressed) {
            EXPECT_NE(list.out.find("        20         20  stored  sound/music/theme.smf\n"), std::string::npos) << list.out;
        }
        EXPECT_NE(list.out.find(storage + "  sound/music/theme.smf\n"), std::string::npos) << list.out;
        EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3);
        const nlohmann::json listed = nlohmann::json::parse(cli({"list", "--json", archive}).out);
        EXPECT_EQ(listed["count"], 3);
        // JSON gives the member's name as the archive spells it, with backslashes, whereas the
        // plain listing shows slashes.
        EXPECT_EQ(listed["members"][0]["member"], "sound\\music\\theme.smf");
        EXPECT_EQ(listed["members"][0]["storage"], compressed ? "zlib" : "stored");

        // Only the two sounds are described, and the .bsc member is not counted, hence "2 files".
        // The descriptor's presence in the archive is covered by list above.
        const CliRun info = cli({"info", archive});
        EXPECT_EQ(info.exitCode, 1) << info.err;  // these sounds are only heads, with problems
        EXPECT_NE(info.out.find("sound/wav/weapons/rifle_01.smf  unknown"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("sound/music/theme.smf           MP3"), std::string::npos) << info.out;
        EXPECT_NE(info.err.find("2 files, "), std::string::npos) << info.err;
    }

    // Several archives are one tree; damaged and unsafe members are skipped with their reason.
    const std::string second = writeArchive(tmp, "Speech.sga", {
        {"sound\\speech\\hello.smf", smf::wrap(testing::riffFile("hello")), true},
        {"..\\..\\escape.smf", smf::wrap(testing::riffFile("escape"))},
    });
    // With several arguments the last is the target and the ones before it are archives laid over
    // each other. The member with the unsafe path costs the run its 0 but keeps no other member
    // from being written.
    const CliRun both = cli({"extract", "--jobs", "2", tmp / "Sound.sga", second, tmp / "both"});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_EQ(readWholeFile(tmp / "both/sound/speech/hello.wav"), testing::riffFile("hello"));
    EXPECT_EQ(readWholeFile(tmp / "both/sound/wav/weapons/rifle_01.wav"), rifle);
    EXPECT_NE(both.err.find("member ..\\..\\escape.smf: its folder ..\\.. is no safe path"), std::string::npos) << both.err;
    EXPECT_FALSE(std::filesystem::exists(tmp / "escape.wav"));
    // From the target "both", two steps up lead out of the temporary folder altogether, so that
    // place is checked as well as the folder in between.
    EXPECT_FALSE(std::filesystem::exists(tmp.path() + "../escape.wav"));
    const CliRun listBad = cli({"list", second});
    EXPECT_EQ(listBad.exitCode, 1);
    EXPECT_NE(listBad.err.find("Speech.sga: member ..\\..\\escape.smf: its folder ..\\.. is no safe path"), std::string::npos) << listBad.err;

    Bytes damaged = makeArchive({{"a.smf", smf::wrap(testing::riffFile("a"))}});
    // Cut off at 200 bytes, the file still has its beginning, but the table of contents announced
    // there reaches past the end. The archive is refused before any folder is made.
    damaged.resize(200);
    const std::string broken = tmp.write("Broken.sga", damaged);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"extract", broken, tmp / "broken"},
                                                    std::vector<std::string>{"list", broken}}) {
        const CliRun refused = cli(command);
        // extract cannot start at all; list reports each archive it was given.
        EXPECT_EQ(refused.exitCode, command[0] == "extract" ? 2 : 1) << command[0];
        EXPECT_NE(refused.err.find("Cannot read file " + broken + ": table of contents reaches past the end of the file"), std::string::npos)
            << refused.err;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "broken"));
    // "both" is a folder from the earlier run and stands here as a second source beside an
    // archive. Such a mixture is refused as a whole, with 2, before anything is extracted.
    const CliRun mixed = cli({"extract", tmp / "Sound.sga", tmp / "both", tmp / "out3"});
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_NE(mixed.err.find("several sources must all be archives"), std::string::npos) << mixed.err;
}

TEST(Cli, LocateArchivesPrintsTheGamesArchivesThatHoldSounds) {
    TempFolder home;
    const std::string environment = "env -u WINEPREFIX HOME=" + quoted(home.path());
    const std::string prefix = testing::makePrefix(home, ".wine", testing::systemRegWith(R"("InstallDir"="C:\\Games\\CoH\\")"));
    const std::string archives = prefix + "/drive_c/Games/CoH/ww2/ARCHIVES/";
    std::filesystem::create_directories(archives);
    // The folder of archives exists but is empty, so this differs from a game that was not found:
    // the message speaks of archives that hold sounds.
    const CliRun none = cli({"locate", "--archives"}, environment);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("holds sounds"), std::string::npos) << none.err;

    const Bytes sound = makeArchive({{"a.smf", smf::wrap(testing::riffFile("a"))}});
    // The stream is a temporary object that ends with the statement, which flushes and closes the
    // file before the program is started to read it.
    std::ofstream(archives + "Sound.sga", std::ios::binary).write(reinterpret_cast<const char*>(sound.data()), static_cast<std::streamsize>(sound.size()));
    // A proper archive without a .smf member. It must stay out of the answer, so the program has
    // to look into each archive and cannot go by the extension.
    const Bytes art = makeArchive({{"art.rgd", bytesOf("no sound")}});
    std::ofstream(archives + "Art.sga", std::ios::binary).write(reinterpret_cast<const char*>(art.data()), static_cast<std::streamsize>(art.size()));
    const CliRun found = cli({"locate", "--archives"}, environment);
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, std::filesystem::canonical(prefix + "/drive_c").string() + "/Games/CoH/ww2/ARCHIVES/Sound.sga\n");
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

std::filesystem::file_time_type modified(const std::string& path) {
    // Going through char8_t makes the path be read as UTF-8, whatever the locale of the test run.
    return std::filesystem::last_write_time(std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str())));
}

TEST(Cli, OnlyChangedSoundsArePackedAndNothingIsReplacedWithoutAWayBack) {
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is needed";
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "sounds/speech");
    const std::string make = "cd " + quoted(tmp / "sounds/speech") + " && sox -n -r 22050 -c 1 -b 16 a.wav synth 0.3 sine 440 && " +
                             "sox -n -r 22050 -c 1 -b 16 b.wav synth 0.3 sine 550";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // The game's files are made by packing the first sounds, and the folder to edit by extracting
    // them again. Everything below compares against these two trees, so both steps must succeed
    // before the test can go on.
    ASSERT_EQ(cli({"pack-folder", tmp / "sounds", tmp / "game"}).exitCode, 0);  // the game's originals
    ASSERT_EQ(cli({"extract", tmp / "game", tmp / "edited"}).exitCode, 0);

    // The user edits one sound (in a format the game may not play) and adds another.
    const std::string edit = "cd " + quoted(tmp / "edited/speech") + " && sox -n -r 48000 -c 2 -e floating-point -b 32 a.wav synth 0.2 sine 300 && " +
                             "sox -n -r 22050 -c 1 -b 16 new.wav synth 0.2 sine 660";
    ASSERT_EQ(std::system(edit.c_str()), 0);
    // The edit's bytes are remembered now, because the later extract replaces the file and the
    // restore has to bring back exactly these.
    const Bytes edited = readWholeFile(tmp / "edited/speech/a.wav");

    // a.wav was changed, new.wav has no original and b.wav is as extracted, so two are packed, one
    // of them new, and one is unchanged. The dry run must report the same numbers as the real one
    // without making the target.
    const CliRun dry = cli({"pack-folder", "--dry-run", "--changed-from", tmp / "game", tmp / "edited", tmp / "mod"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_FALSE(std::filesystem::exists(tmp / "mod")) << "a dry run writes nothing";
    const CliRun pack = cli({"pack-folder", "--changed-from", tmp / "game", tmp / "edited", tmp / "mod"});
    EXPECT_EQ(pack.exitCode, 0) << pack.err;
    // The edit is made like its original on the way.
    EXPECT_EQ(pack.out,
              "Searching .wav and .mp3 files...\n\nStarting...\n\n"
              "speech/a.smf  (48000 Hz float stereo -> 22050 Hz 16 bit mono)\nspeech/new.smf\n\nFinished.\n");
    for (const CliRun* run : {&dry, &pack}) {
        EXPECT_EQ(run->err.find("warning: "), std::string::npos) << run->err;
        EXPECT_NE(run->err.find("2 packed (1 new), 1 unchanged, 0 skipped, 0 kept, 0 with warnings"), std::string::npos) << run->err;
    }
    // The duration is that of the edit, 0.2 s, while rate, width and channels are those of the
    // original: the sound was converted, not swapped for the old one.
    EXPECT_NE(cli({"info", tmp / "mod/speech/a.smf"}).out.find("PCM 16 bit, 22050 Hz, mono, 0.200 s"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(tmp / "mod/speech/b.smf"));
    // Packed as it is, its format is named; strictly, it is skipped.
    const CliRun kept = cli({"pack-folder", "--keep-format", "--changed-from", tmp / "game", tmp / "edited", tmp / "kept"});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_NE(kept.err.find("warning: " + (tmp / "edited/speech/a.wav") +
                            ": IEEE float 32 bit, 48000 Hz, stereo; the original: PCM 16 bit, 22050 Hz, mono"),
              std::string::npos)
        << kept.err;
    // With --strict the warning of the run before becomes a reason to skip. new.wav has no
    // original to differ from, so it is still packed.
    const CliRun strict =
        cli({"pack-folder", "--strict", "--keep-format", "--changed-from", tmp / "game", tmp / "edited", tmp / "strict"});
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_NE(strict.err.find("1 packed (1 new), 1 unchanged, 1 skipped"), std::string::npos) << strict.err;

    // Extracting again over the edit keeps it; the unchanged output is not written again.
    const auto before = modified(tmp / "edited/speech/b.wav");
    // The game holds a and b only, hence 2. b is already up to date, and a differs because of the
    // edit, so the edit is moved to the backup before the original's sound takes its place.
    // new.wav has no container and is not touched.
    const CliRun again = cli({"extract", tmp / "game", tmp / "edited"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("2 converted (1 already up to date), 0 skipped, 0 kept, 0 with warnings, 1 replaced, replaced files kept in " +
                             tmp / "edited/.tamblet-backup/"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(modified(tmp / "edited/speech/b.wav"), before);
    EXPECT_NE(readWholeFile(tmp / "edited/speech/a.wav"), edited);

    const CliRun list = cli({"restore", "--list", tmp / "edited"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("  1 file\n"), std::string::npos) << list.out;
    const CliRun restore = cli({"restore", tmp / "edited"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out, "speech/a.wav\n");
    EXPECT_EQ(readWholeFile(tmp / "edited/speech/a.wav"), edited) << "the edit, byte for byte";
    // A restore also keeps what it replaces, so a second one swaps the files back: after the first
    // the edit is in place, after this one the sound extracted from the game.
    EXPECT_EQ(cli({"restore", tmp / "edited"}).exitCode, 0);
    EXPECT_NE(readWholeFile(tmp / "edited/speech/a.wav"), edited) << "a restore of a restore gives the first state back";
    // Nothing was ever replaced in mod, as its files were written once into a new folder, so there
    // is no backup to return to.
    const CliRun noBackup = cli({"restore", tmp / "mod"});
    EXPECT_EQ(noBackup.exitCode, 1);
    EXPECT_NE(noBackup.err.find("no backups in " + (tmp / "mod") + ": nothing to restore"), std::string::npos) << noBackup.err;
}

TEST(Cli, DecodeWritesOneSoundAsPlainPcmFromAFileAContainerOrAnArchive) {
    if (std::system("command -v sox >/dev/null && command -v lame >/dev/null && command -v mpg123 >/dev/null") != 0)
        GTEST_SKIP() << "sox, lame and mpg123 are needed";
    TempFolder tmp;
    // mpg123 decodes the same MP3 into b-ref.wav, which serves as the expected result. The
    // comparison is byte for byte, so the header that decode writes has to match as well as the
    // samples.
    const std::string make = "cd " + quoted(tmp.path()) + " && sox -n -r 44100 -c 2 s.wav synth 0.4 sine 300 && " +
                             "lame --quiet s.wav b.mp3 && mpg123 -q -w b-ref.wav b.mp3";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const Bytes mp3 = readWholeFile(tmp / "b.mp3");
    tmp.write("b.smf", smf::wrap(mp3));
    const std::string archive = writeArchive(tmp, "Sound.sga", {{"sound\\music\\b.smf", smf::wrap(mp3), true}});
    const Bytes mp3Reference = readWholeFile(tmp / "b-ref.wav");

    // Four ways to name the same sound. The last two name a member after the archive and a colon;
    // the second spelling differs in case and uses slashes, and must find the same member.
    const struct { std::string input; Bytes expected; } cases[] = {
        {tmp / "b.mp3", mp3Reference},
        {tmp / "b.smf", mp3Reference},
        {archive + ":sound\\music\\b.smf", mp3Reference},
        {archive + ":SOUND/Music/b.smf", mp3Reference},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const CliRun toFile = cli({"decode", c.input, "-o", tmp / "out.wav"});
        EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
        EXPECT_TRUE(readWholeFile(tmp / "out.wav") == c.expected);
        // Without -o the sound goes to standard output. The output is compared as a whole, so not
        // even a single line of log may be mixed into it.
        const CliRun toPipe = cli({"decode", c.input});
        EXPECT_EQ(toPipe.exitCode, 0) << toPipe.err;
        EXPECT_TRUE(bytesOf(toPipe.out) == c.expected);
    }
    // An input that cannot be found gives 2, one that is found but cannot be decoded gives 1. An
    // archive named without a member is taken for a sound file itself, which is why the complaint
    // there is about missing MPEG frames.
    const struct { std::vector<std::string> args; int exitCode; std::string error; } failures[] = {
        {{"decode", tmp / "missing.mp3", "-o", tmp / "x.wav"}, 2, "no such file, nor ARCHIVE.sga:MEMBER"},
        {{"decode", archive + ":sound\\nothing.smf", "-o", tmp / "x.wav"}, 2, "no member sound\\nothing.smf"},
        {{"decode", archive, "-o", tmp / "x.wav"}, 1, "cannot decode it: no MPEG audio frame was found in it"},
    };
    for (const auto& f : failures) {
        const CliRun run = cli(f.args);
        EXPECT_EQ(run.exitCode, f.exitCode) << run.err;
        EXPECT_NE(run.err.find(f.error), std::string::npos) << run.err;
    }
    // The three failing runs share this output name, so one check after the loop shows that none
    // of them left a file behind.
    EXPECT_FALSE(std::filesystem::exists(tmp / "x.wav"));
}

}  // namespace
}  // namespace tamblet
