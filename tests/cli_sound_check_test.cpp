// Facts about what tamblet-cli info tells of sounds beyond their headers: the
// loudness and true peak of each, and the formats in use below each folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "support/cli_run.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using testing::cli;
using testing::CliRun;
using testing::TempFolder;

// The shell's exit status answers: "command -v" gives 0 only when it finds sox. Each test that
// makes its sounds with sox asks this first and skips itself without it, so a machine lacking the
// tool reports skipped tests, not failed ones.
bool soxPresent() { return std::system("command -v sox >/dev/null") == 0; }

// Runs sox inside the temporary folder, so paths in the arguments are relative to it. -R makes
// sox's random numbers, and so its dither, the same on every run, which keeps measured figures
// steady. The ASSERT leaves only this helper: after a failed sox the calling test is marked failed
// but still runs on.
void sox(const TempFolder& tmp, const std::string& arguments) {
    const std::string command = "cd '" + tmp.path() + "' && sox -R " + arguments + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
}

// Puts a plain tone, a very short one, silence, a wrapped sound and a descriptor below one folder,
// then checks the same measurements twice: as the text lines a user reads and as JSON fields.
TEST(CliSoundCheck, InfoLoudnessMeasuresEverySoundWhereverItLives) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    // Creates mod as well as mod/sub; sox writes into folders but doesn't make them.
    std::filesystem::create_directories(tmp / "mod/sub");
    // A 1 kHz tone at -20 dBFS in one channel reads -23 LUFS (with a peak of -20).
    sox(tmp, "-n -r 22050 -c 1 -b 16 mod/tone.wav synth 3 sine 1000 gain -20");
    // At 0.15 s this is shorter than the 400 ms block that loudness is normally gated in, so there
    // is no full block to measure. The figure is taken over the whole sound instead, which the
    // text marks with "(whole sound)" and the JSON with wholeSoundAsOneBlock.
    sox(tmp, "-n -r 22050 -c 1 -b 16 mod/shot.wav synth 0.15 sine 1000 gain -20");
    // The null input never ends by itself; trim 0 1 cuts it to one second.
    sox(tmp, "-D -n -r 22050 -c 1 -b 16 mod/silence.wav trim 0 1");  // no dither: digital silence
    // Loudness adds up the power of the channels. One channel at -23 dBFS would read -26 LUFS, and
    // two equal ones are 3 dB more: -23 LUFS again, while the true peak stays at -23 dBTP.
    sox(tmp, "-n -r 44100 -c 2 -b 16 mod/sub/stereo.wav synth 2 sine 1000 gain -23");
    // The wrapped copy holds the same WAVE bytes as its neighbour, so both must be listed with
    // identical figures.
    tmp.write("mod/sub/stereo.smf", smf::wrap(testing::readWholeFile(tmp / "mod/sub/stereo.wav")));
    tmp.write("mod/sub/stereo.bsc", bsc::buildDescriptor("stereo"));

    const CliRun run = cli({"info", "--loudness", tmp / "mod"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The shot is cut off part way up a wave: the checks of an edit hear a click at its end.
    for (const char* line : {"shot.wav        WAVE     PCM 16 bit, 22050 Hz, mono, 0.150 s, -23.0 LUFS (whole sound), true peak -20.0 dBTP  warning: "
                             "a click at the end: its last sample at -27.5 dBFS\n",
                             "silence.wav     WAVE     PCM 16 bit, 22050 Hz, mono, 1.000 s, silent\n",
                             "sub/stereo.smf  WAVE     PCM 16 bit, 44100 Hz, stereo, 2.000 s, -23.0 LUFS, true peak -23.0 dBTP\n",
                             "sub/stereo.wav  WAVE     PCM 16 bit, 44100 Hz, stereo, 2.000 s, -23.0 LUFS, true peak -23.0 dBTP\n",
                             "tone.wav        WAVE     PCM 16 bit, 22050 Hz, mono, 3.000 s, -23.0 LUFS, true peak -20.0 dBTP\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;

    // Parsing throws on anything but valid JSON, which fails the test, so this also proves that
    // --json prints nothing else on standard output.
    const nlohmann::json files = nlohmann::json::parse(cli({"info", "--loudness", "--json", tmp / "mod"}).out)["files"];
    for (const nlohmann::json& file : files) {
        if (file["path"] == "silence.wav") {
            EXPECT_TRUE(file["loudness"]["integrated"].is_null()) << file;  // JSON has no -infinity
            EXPECT_TRUE(file["loudness"]["truePeak"].is_null()) << file;
        } else if (file["path"] == "shot.wav") {
            // The only sound here too short for a full block. Its loudness is still a number, as
            // the text line above shows.
            EXPECT_TRUE(file["loudness"]["wholeSoundAsOneBlock"]) << file;
        } else if (file["kind"] == "descriptor") {
            // A descriptor holds no samples, so it must lack the key altogether, unlike silence,
            // which has the key with null figures.
            EXPECT_FALSE(file.contains("loudness")) << file;
        } else {
            // Reached by the tone and both stereo files. JSON gives the figure unrounded, hence a
            // tolerance of 0.1 instead of an exact match.
            EXPECT_NEAR(file["loudness"]["integrated"].get<double>(), -23.0, 0.1) << file;
        }
    }
    // Without the option nothing is decoded.
    EXPECT_EQ(cli({"info", tmp / "mod/tone.wav"}).out.find("LUFS"), std::string::npos);

    // A sound that stops decoding half way tells why, and fails the run.
    tmp.write("cut/tone.mp3", std::vector<std::uint8_t>{0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0});
    // Only a few bytes follow the start of the MP3, too little to decode. The file exists and the
    // command line is in order, so the exit code is 1, not the 2 that refused arguments get
    // elsewhere in these tests.
    const CliRun damaged = cli({"info", "--loudness", tmp / "cut/tone.mp3"});
    EXPECT_EQ(damaged.exitCode, 1) << damaged.out;
}

// Compares the whole census text, so order, spacing and totals are all fixed: folders by name, the
// formats in each by falling count, then the sum over all folders.
TEST(CliSoundCheck, InfoCensusCountsTheFormatsBelowEachFolder) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "game/speech");
    std::filesystem::create_directories(tmp / "game/weapons");
    for (const char* name : {"a", "b", "c"})
        sox(tmp, std::string("-n -r 22050 -c 1 -b 16 game/weapons/") + name + ".wav synth 0.1 sine 500");
    sox(tmp, "-n -r 44100 -c 2 -b 16 game/weapons/wide.wav synth 0.1 sine 500");
    // No bit depth is asked for: IMA ADPCM stores 4 bits a sample, and the census names it so.
    sox(tmp, "-n -r 22050 -c 1 -e ima-adpcm game/speech/hello.wav synth 0.1 sine 500");
    // A wrapped sound counts beside the plain file it was made from, which gives speech/ its 2
    // ADPCM sounds from one recording.
    tmp.write("game/speech/hello.smf", smf::wrap(testing::readWholeFile(tmp / "game/speech/hello.wav")));
    tmp.write("game/speech/hello.bsc", bsc::buildDescriptor("hello"));  // not a sound: not counted

    const CliRun run = cli({"info", "--census", tmp / "game"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The totals follow from the files made above: 2 in speech/ and 3 + 1 in weapons/ make 6. In
    // the last block the formats are sorted anew over all folders, so the 2 ADPCM sounds come
    // between the 3 mono and the 1 stereo PCM.
    EXPECT_EQ(run.out,
              "speech/ (2 sounds)\n"
              "  2  IMA ADPCM 4 bit, 22050 Hz, mono\n"
              "weapons/ (4 sounds)\n"
              "  3  PCM 16 bit, 22050 Hz, mono\n"
              "  1  PCM 16 bit, 44100 Hz, stereo\n"
              "all folders (6 sounds)\n"
              "  3  PCM 16 bit, 22050 Hz, mono\n"
              "  2  IMA ADPCM 4 bit, 22050 Hz, mono\n"
              "  1  PCM 16 bit, 44100 Hz, stereo\n");

    const nlohmann::json document = nlohmann::json::parse(cli({"info", "--census", "--json", tmp / "game"}).out);
    EXPECT_EQ(document["all"]["sounds"], 6);
    // A reference into document, which has to outlive it. Index 0 is the most frequent format, the
    // three mono PCM files.
    const nlohmann::json& first = document["all"]["formats"][0];
    EXPECT_EQ(first["count"], 3);
    EXPECT_EQ(first["encoding"], "PCM");
    EXPECT_EQ(first["sampleRate"], 22050);
    EXPECT_EQ(first["channels"], 1);
    EXPECT_EQ(first["bitsPerSample"], 16);
    // Folders are listed by name, so speech/ precedes weapons/ although it holds fewer sounds.
    EXPECT_EQ(document["folders"][0]["folder"], "speech/");
}

// Follows one edit through convert: the format and loudness are taken from a member of an archive,
// the gain is limited by the peak, and then a table of requests must each fail with their own
// message and exit code.
TEST(CliSoundCheck, ConvertMakesAnEditLikeItsOriginalInTheGamesArchive) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "game/sound/weapons");
    sox(tmp, "-n -r 22050 -c 1 -e ima-adpcm game/sound/weapons/rifle.wav synth 1 sine 1000 gain -20");
    tmp.write("game/sound/weapons/rifle.smf", smf::wrap(testing::readWholeFile(tmp / "game/sound/weapons/rifle.wav")));
    // Leaves only the wrapped copy in the tree, so the archive gets the .smf and not the .wav too.
    std::filesystem::remove(tmp / "game/sound/weapons/rifle.wav");
    // ASSERT, since the conversion below reads its original from this archive.
    ASSERT_EQ(cli({"pack-archive", tmp / "game", tmp / "WW2Sound.sga"}).exitCode, 0);
    sox(tmp, "-n -r 48000 -c 2 -e floating-point -b 32 edit.wav synth 2 sine 1000 gain -6");
    // The slash binds tighter than the plus, so the member's path is appended to the archive's
    // full path, giving ARCHIVE:MEMBER.
    const std::string original = tmp / "WW2Sound.sga" + ":sound/weapons/rifle.smf";

    const CliRun run = cli({"convert", tmp / "edit.wav", "-o", tmp / "rifle.smf", "--like", original, "--match-loudness", original});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The edit's loudness is that of the mono sound to be made, not of the stereo input. Both
    // channels are the same tone at -6 dBFS, so mixed to one it reads -6 - 3 = -9 LUFS, where the
    // stereo file would read -6. The gain is then -23 - (-9) = -14 dB.
    EXPECT_EQ(run.out, tmp / "edit.wav" + ": 48000 Hz float stereo -> 22050 Hz IMA ADPCM mono\n" + tmp / "edit.wav" +
                           ": loudness -9.0 LUFS, the original's -23.0 LUFS: gain -14.0 dB\n");
    // As loud as the original, give or take ADPCM's own noise.
    const nlohmann::json made = nlohmann::json::parse(cli({"info", "--loudness", "--json", tmp / "rifle.smf"}).out)["files"][0];
    EXPECT_EQ(made["format"], "IMA ADPCM");
    EXPECT_EQ(made["sampleRate"], 22050);
    EXPECT_NEAR(made["loudness"]["integrated"].get<double>(), -23.0, 0.2) << made;

    // Louder than the room below -1 dBTP allows: held back, and said so.
    sox(tmp, "-n -r 22050 -c 1 -b 16 quiet.wav synth 1 sine 1000 gain -20");
    // The quiet tone peaks at -20 dBFS, so it can rise by 19 dB before it meets -1 dBTP. A square
    // wave at -1 dBFS is so much louder that matching it would take more than that.
    sox(tmp, "-n -r 22050 -c 1 -b 16 loud.wav synth 1 square 1000 gain -1");
    const CliRun held = cli({"convert", tmp / "quiet.wav", "-o", tmp / "louder.wav", "--match-loudness", tmp / "loud.wav"});
    // A gain that is held back is reported but is no failure: the file is still written.
    EXPECT_EQ(held.exitCode, 0) << held.err;
    EXPECT_NE(held.out.find("held back to keep the true peak at -1 dBTP"), std::string::npos) << held.out;

    // Each entry is a command line, its exit code and a part of its error text. Code 2 stands
    // where an argument is refused, including an input or member that doesn't exist; code 1 where
    // the request is well formed but the sound or the output folder defeats it. Entries may name
    // files not yet made, since nothing runs before the loop below.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } errors[] = {
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.wav"}, 2, "convert needs --like ORIGINAL"},
        {{"convert", tmp / "missing.wav", "-o", tmp / "x.wav", "--rate", "8000"}, 2, "INPUT " + tmp / "missing.wav" + ": no such file"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.wav", "--like", tmp / "WW2Sound.sga:sound/none.smf"}, 2, "no member sound/none.smf"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.wav", "--bits", "12"}, 2, "--bits 12: PCM samples have 8, 16, 24 or 32 bits"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.wav", "--channels", "3"}, 1, "2 channels cannot be made 3"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "no/such/folder/x.wav", "--rate", "8000"}, 1, tmp / "no/such/folder"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.mp3", "--mp3", "100"}, 2, "an MP3 at 48000 Hz cannot have 100 kbit/s; it has 32, 40"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.mp3", "--mp3", "64", "--rate", "44000"}, 2, "an MP3 cannot have 44000 Hz"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.wav", "--mp3", "128"}, 2, "the sound would be an MP3; name it .mp3"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.mp3", "--rate", "8000"}, 2, "the sound would be a WAVE file; name it .wav"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.mp3", "--mp3", "128", "--bits", "16"}, 2, "give one"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.wav", "--rate", "1"}, 2, "--rate 1: a sound has 1000 to 384000 samples per second"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.wav", "--rate", "5000000"}, 2, "--rate 5000000: a sound has 1000 to 384000"},
        {{"convert", tmp / "edit.wav", "-o", tmp / "x.wav", "--channels", "65535"}, 2, "--channels 65535: a sound has 1 to 8 channels"},
        {{"convert", tmp / "one-hertz.wav", "-o", tmp / "x.wav", "--rate", "48000"}, 1, "its rate of 1 Hz is no sound's"},
        {{"convert", tmp / "one-sample.wav", "-o", tmp / "x.wav", "--bits", "8"}, 1, "a single sample: too short to be a sound"},
    };
    // A header that claims 1 Hz for a few kilobytes; a sound of one sample.
    std::vector<std::uint8_t> oneHertz = testing::readWholeFile(tmp / "quiet.wav");
    // Bytes 24 to 27 of this WAVE header hold the sample rate, lowest byte first, so 1, 0, 0, 0
    // claims 1 Hz. The samples and the rest of the header stay as sox wrote them.
    oneHertz[24] = 1, oneHertz[25] = oneHertz[26] = oneHertz[27] = 0;
    tmp.write("one-hertz.wav", oneHertz);
    // The s after the number makes trim count samples, so exactly one is left.
    sox(tmp, "quiet.wav one-sample.wav trim 0 1s");
    for (const auto& e : errors) {
        const CliRun failed = cli(e.args);
        EXPECT_EQ(failed.exitCode, e.exitCode) << e.args[4] << failed.err;
        EXPECT_NE(failed.err.find(e.message), std::string::npos) << failed.err;
    }
    // Checked once after all the failures: whichever way a request fails, it must not leave an
    // output file, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(tmp / "x.wav"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "x.mp3"));
}

// The first half aims the output at each file the command reads and expects a refusal. The second
// half replaces an unrelated file and gets it back with restore.
TEST(CliSoundCheck, ConvertNeverWritesOverWhatItReadsAndKeepsWhatItReplaces) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    sox(tmp, "-n -r 22050 -c 1 -b 16 original.wav synth 0.2 sine 500 gain -20");
    sox(tmp, "-n -r 44100 -c 1 -b 16 edit.wav synth 0.2 sine 1000 gain -6");
    // Read before any run, so that the comparison after the loop would show a single changed byte.
    const std::vector<std::uint8_t> original = testing::readWholeFile(tmp / "original.wav"), edit = testing::readWholeFile(tmp / "edit.wav");
    // A second name for the input. Comparing paths as text would not match it, so the output has
    // to be resolved to the file it leads to.
    std::filesystem::create_symlink(tmp / "edit.wav", tmp / "edit-link.wav");
    for (const auto& [output, named] : std::vector<std::pair<std::string, std::string>>{
             {tmp / "original.wav", "ORIGINAL"}, {tmp / "edit.wav", "INPUT"}, {tmp / "edit-link.wav", "INPUT"}}) {
        const CliRun run = cli({"convert", tmp / "edit.wav", "--like", tmp / "original.wav", "--match-loudness", tmp / "original.wav", "-o", output});
        EXPECT_EQ(run.exitCode, 2) << output;
        EXPECT_NE(run.err.find("that is " + named), std::string::npos) << run.err;
    }
    EXPECT_EQ(testing::readWholeFile(tmp / "original.wav"), original);
    EXPECT_EQ(testing::readWholeFile(tmp / "edit.wav"), edit);

    // An earlier output is replaced, and kept in the folder's backups.
    testing::TempFolder out;
    // The old file is not a sound at all: replacing and keeping it must work on its bytes,
    // whatever they are.
    out.write("made.wav", testing::bytesOf("an earlier result"));
    // A shell prefix that runs the command from the output folder. That lets the test use a bare
    // file name, and it is why the backup folder is reported as ./.tamblet-backup/.
    const std::string here = "cd " + testing::quoted(out.path()) + " &&";
    const CliRun replaced = cli({"convert", tmp / "edit.wav", "--like", tmp / "original.wav", "-o", "made.wav"}, here);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_NE(replaced.err.find("made.wav: the file it replaced is kept in ./.tamblet-backup/"), std::string::npos) << replaced.err;
    // Takes the folder, not the file: the backup alone must be enough to know what goes back
    // where.
    EXPECT_EQ(cli({"restore", "."}, here).exitCode, 0);
    EXPECT_EQ(testing::readWholeFile(out / "made.wav"), testing::bytesOf("an earlier result"));
}

// Puts a FIFO, a symbolic link and, where it can be made, a device at the output path of convert
// and pack-archive. Each must be refused and still be the same kind of entry afterwards.
TEST(CliSoundCheck, OnlyAPlainFileIsEverReplaced) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    sox(tmp, "-n -r 22050 -c 1 -b 16 edit.wav synth 0.2 sine 1000 gain -6");
    tmp.write("tree/a.smf", testing::bytesOf("member"));
    tmp.write("elsewhere.wav", testing::bytesOf("what the link leads to"));
    // Opening a FIFO for writing waits until something reads it, so a command that opened its
    // output before looking at its type would hang here.
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink(tmp / "elsewhere.wav", tmp / "link");
    std::vector<std::string> entries = {tmp / "fifo", tmp / "link"};
    // Making a device node needs privileges, and may be denied even to root, as in a container.
    // The case joins the list only when mknod succeeds; otherwise the test runs with the other
    // two.
    if (::geteuid() == 0 && ::mknod((tmp / "device").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) entries.push_back(tmp / "device");
    for (const std::string& entry : entries) {
        // symlink_status looks at the link itself. With status the link would report the type of
        // the file it leads to, and replacing it with a plain file would go unnoticed.
        const auto before = std::filesystem::symlink_status(entry).type();
        for (const std::vector<std::string>& args : {std::vector<std::string>{"convert", tmp / "edit.wav", "--bits", "8", "-o", entry + ".wav"},
                                                      std::vector<std::string>{"pack-archive", tmp / "tree", entry + ".sga"}}) {
            // Gives the entry the name that this command will write to, by adding the last four
            // characters of its output: fifo becomes fifo.wav for convert and fifo.sga for
            // pack-archive.
            std::filesystem::rename(entry, entry + args.back().substr(args.back().size() - 4));
            const std::string target = args.back();
            const CliRun run = cli(args);
            EXPECT_NE(run.exitCode, 0) << target;
            EXPECT_NE(run.err.find("only a plain file is replaced"), std::string::npos) << run.err;
            EXPECT_EQ(std::filesystem::symlink_status(target).type(), before) << target;
            // Back to the bare name, so the next command starts from the same entry.
            std::filesystem::rename(target, entry);
        }
    }
    // Neither command may write through the link into its target.
    EXPECT_EQ(testing::readWholeFile(tmp / "elsewhere.wav"), testing::bytesOf("what the link leads to"));
    // The refusal must come before anything is moved to a backup.
    EXPECT_FALSE(std::filesystem::exists(tmp / ".tamblet-backup"));
}

// Packs four edits at once: one for an ADPCM original, one for a PCM original of the same format,
// one for an MP3 original and one that has no original. The text output, the packed files and the
// JSON are then checked against what each case calls for.
TEST(CliSoundCheck, PackFolderMakesEachEditLikeItsOriginalInFormatAndLoudness) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "game/speech");
    std::filesystem::create_directories(tmp / "edits/speech");
    sox(tmp, "-n -r 22050 -c 1 -e ima-adpcm game/speech/hello.wav synth 1 sine 1000 gain -20");
    sox(tmp, "-n -r 22050 -c 1 -b 16 game/speech/bye.wav synth 1 sine 1000 gain -20");
    for (const char* name : {"hello", "bye"}) {
        const std::string sound = tmp / (std::string("game/speech/") + name + ".wav");
        tmp.write(std::string("game/speech/") + name + ".smf", smf::wrap(testing::readWholeFile(sound)));
        // Only the .smf stays as the original. The edit is a .wav, so the two are matched by
        // folder and name without the extension.
        std::filesystem::remove(sound);
    }
    // An MP3 original (speech at 22050 Hz, 32 kbit/s), replaced by a WAVE edit.
    std::filesystem::create_directories(tmp / "game/music");
    std::filesystem::create_directories(tmp / "edits/music");
    sox(tmp, "-n -r 22050 -c 1 -b 16 theme.wav synth 2 sine 1000 gain -20");
    ASSERT_EQ(std::system(("cd '" + tmp.path() + "' && lame --quiet -b 32 theme.wav theme.mp3").c_str()), 0);
    tmp.write("game/music/theme.smf", smf::wrap(testing::readWholeFile(tmp / "theme.mp3")));
    sox(tmp, "-n -r 48000 -c 2 -e floating-point -b 32 edits/music/theme.wav synth 1 sine 1000 gain -6");
    sox(tmp, "-n -r 48000 -c 2 -e floating-point -b 32 edits/speech/hello.wav synth 1.5 sine 1000 gain -6");
    // Already in its original's format but 10 dB too quiet: -33 LUFS against -23, so the gain has
    // to be +10.
    sox(tmp, "-n -r 22050 -c 1 -b 16 edits/speech/bye.wav synth 1 sine 1000 gain -30");
    // Has no counterpart in the game folder, so there is no format to copy and no loudness to
    // match.
    sox(tmp, "-n -r 44100 -c 2 -b 16 edits/speech/new.wav synth 1 sine 1000 gain -6");

    // --format is RATE:CHANNELS:BITS and serves the edit without an original; the other three take
    // their format from their originals, whatever it says.
    const CliRun run = cli({"pack-folder", "--changed-from", tmp / "game", "--match-loudness", "--format", "22050:1:16",
                            tmp / "edits", tmp / "mod"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("speech/hello.smf  (48000 Hz float stereo -> 22050 Hz IMA ADPCM mono; loudness -9.0 LUFS, the "
                           "original's -23.0 LUFS: gain -14.0 dB)\n"),
              std::string::npos)
        << run.out;
    // The same format as its original: only the loudness changes.
    EXPECT_NE(run.out.find("speech/bye.smf  (22050 Hz 16 bit mono -> 22050 Hz 16 bit mono; loudness -33.0 LUFS, the original's "
                           "-23.0 LUFS: gain +10.0 dB)\n"),
              std::string::npos)
        << run.out;
    // The closing bracket follows the format directly: no loudness is mentioned, as there is no
    // original to measure.
    EXPECT_NE(run.out.find("speech/new.smf  (44100 Hz 16 bit stereo -> 22050 Hz 16 bit mono)\n"), std::string::npos) << run.out;

    // The original lost 0.5 dB in its encoder, and so does the edit: the gain makes that up.
    EXPECT_NE(run.out.find("music/theme.smf  (48000 Hz float stereo -> MP3 32 kbit/s 22050 Hz mono; loudness -9.0 LUFS, the "
                           "original's -23.5 LUFS: gain -14.0 dB)\n"),
              std::string::npos)
        << run.out;

    const nlohmann::json files = nlohmann::json::parse(cli({"info", "--loudness", "--json", tmp / "mod"}).out)["files"];
    // ASSERT, because the checks below index into the list. Files come sorted by path, so
    // music/theme.smf is first.
    ASSERT_EQ(files.size(), 4u);
    // The MP3 states its exact length: the edit's, to the sample.
    EXPECT_EQ(files[0]["path"], "music/theme.smf");
    EXPECT_EQ(files[0]["kind"], "MP3");
    EXPECT_EQ(files[0]["channelMode"], "mono");
    // An MP3 holds whole frames, 576 samples each at this rate. One second is 22050 samples, which
    // needs at least 39 frames, or 22464 samples and 1.019 s. Exactly 1.0 is only possible when
    // the stated length is used and the padding is left out.
    EXPECT_DOUBLE_EQ(files[0]["seconds"].get<double>(), 1.0) << files[0];
    for (const nlohmann::json& file : files) {
        EXPECT_EQ(file["sampleRate"], 22050) << file;
        // The MP3 gives its channels as channelMode, checked above, so this field is asked only of
        // the WAVE files.
        if (file["kind"] == "WAVE") {
            EXPECT_EQ(file["channels"], 1) << file;
        }
        const double originals = file["path"] == "music/theme.smf" ? -23.5 : -23.0;
        // new.smf keeps its own loudness, having nothing to be matched to.
        if (file["path"] != "speech/new.smf") {
            EXPECT_NEAR(file["loudness"]["integrated"].get<double>(), originals, 0.2) << file;
        }
    }
    // Packs again without --match-loudness, so converted depends on the format alone. That is why
    // bye, which was rewritten above for its gain, has no such entry here.
    const nlohmann::json packed = nlohmann::json::parse(
        cli({"pack-folder", "--json", "--changed-from", tmp / "game", tmp / "edits", tmp / "json"}).out);
    EXPECT_EQ(packed["files"][0]["converted"], "48000 Hz float stereo -> MP3 32 kbit/s 22050 Hz mono") << packed;
    EXPECT_FALSE(packed["files"][1].contains("converted")) << packed;  // bye: its original's format already
    EXPECT_EQ(packed["files"][2]["converted"], "48000 Hz float stereo -> 22050 Hz IMA ADPCM mono") << packed;

    for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"pack-folder", "--format", "22050:1", tmp / "edits", tmp / "x"}, "--format 22050:1: not RATE:CHANNELS:BITS"},
             {{"pack-folder", "--match-loudness", tmp / "edits", tmp / "x"}, "--match-loudness needs the originals"},
         }) {
        const CliRun refused = cli(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace tamblet

namespace tamblet {
namespace {

using testing::cli;
using testing::CliRun;
using testing::TempFolder;

// Samples of a 16-bit mono WAVE file made by sox (after its 44-byte header).
std::vector<std::int16_t> samplesOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = testing::readWholeFile(path);
    // The file must have its full 44-byte header, or the subtraction would wrap round. One second
    // at 22050 Hz is 44144 bytes, and (44144 - 44) / 2 gives 22050 samples.
    std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
    // Copied as raw bytes, which is right where the machine stores the low byte first, as WAVE
    // does.
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// Uses one edit for each outcome: rifle has clicks and a wrong length, cannon is clipped, horn has
// nothing wrong. They go through compare, then pack-folder, then pack-folder with a fade, and the
// findings must agree throughout.
TEST(CliSoundCheck, CompareAndPackFolderSayWhatIsWrongWithAnEditAndTheFadeMendsOnlyItsEnds) {
    if (!soxPresent()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    for (const char* folder : {"game/sound", "edits/sound"}) std::filesystem::create_directories(tmp / folder);
    // The originals rise from and fall to silence; the rifle's edit is cut off
    // (a click at both ends) and longer, the cannon's is clipped, the horn's clean.
    sox(tmp, "-n -r 22050 -c 1 -b 16 game/sound/rifle.wav synth 1 sine 440 fade h 0.01 1 0.01 gain -6");
    sox(tmp, "-n -r 22050 -c 1 -b 16 game/sound/cannon.wav synth 1 sine 440 fade h 0.01 1 0.01 gain -6");
    sox(tmp, "-n -r 22050 -c 1 -b 16 game/sound/horn.wav synth 1 sine 440 fade h 0.01 1 0.01 gain -6");
    // The 3 ms cut off the front are 1.32 periods of 440 Hz, so the sound starts at about nine
    // tenths of its peak. It ends after 661.32 periods, at the same height. What is left is 1.503
    // - 0.003 = 1.5 s.
    sox(tmp, "-n -r 22050 -c 1 -b 16 edits/sound/rifle.wav synth 1.503 sine 440 gain -6 trim 0.003");
    // A full-scale sine raised by 6 dB can't fit in 16 bits, so its tops are cut flat.
    sox(tmp, "-n -r 22050 -c 1 -b 16 edits/sound/cannon.wav synth 1 sine 440 fade h 0.01 1 0.01 gain 6");
    // Three dB above its original and otherwise the same: a difference in loudness alone must not
    // count as a finding.
    sox(tmp, "-n -r 22050 -c 1 -b 16 edits/sound/horn.wav synth 1 sine 440 fade h 0.01 1 0.01 gain -3");
    for (const char* name : {"rifle", "cannon", "horn"}) {
        const std::string sound = tmp / (std::string("game/sound/") + name + ".wav");
        tmp.write(std::string("game/sound/") + name + ".smf", smf::wrap(testing::readWholeFile(sound)));
        std::filesystem::remove(sound);
    }
    ASSERT_EQ(cli({"pack-archive", tmp / "game", tmp / "Sound.sga"}).exitCode, 0);

    // compare: a member of an archive or a file, each beside an edit; exit 1 when something is found.
    const CliRun rifle = cli({"compare", tmp / "Sound.sga:sound/rifle.smf", tmp / "edits/sound/rifle.wav"});
    EXPECT_EQ(rifle.exitCode, 1) << rifle.err;
    for (const char* line : {"  22050 Hz 16 bit mono, 1.000 s, -9.", "  22050 Hz 16 bit mono, 1.500 s, -9.",
                             "difference: +0.0 LU, true peak +0.1 dB, length +0.500 s\n",
                             "check: a click at the start: its first sample at ", ", the original starts in silence\n",
                             "check: a click at the end: its last sample at ", "check: 50 % longer than the original (1.500 s, the original 1.000 s)\n"})
        EXPECT_NE(rifle.out.find(line), std::string::npos) << line << "\n" << rifle.out;
    // Here the original is a plain file instead of an archive member; compare takes either.
    const CliRun horn = cli({"compare", tmp / "game/sound/horn.smf", tmp / "edits/sound/horn.wav"});
    EXPECT_EQ(horn.exitCode, 0) << horn.out;
    EXPECT_NE(horn.out.find("difference: +3.0 LU, true peak +3.0 dB, length +0.000 s\nchecks: nothing found\n"), std::string::npos) << horn.out;
    const nlohmann::json cannon = nlohmann::json::parse(cli({"compare", "--json", tmp / "Sound.sga:sound/cannon.smf", tmp / "edits/sound/cannon.wav"}).out);
    // A check is known in JSON by a short fixed name, so a script needn't search the wording of
    // the message.
    EXPECT_EQ(cannon["checks"][0]["check"], "clipping") << cannon;
    EXPECT_GT(cannon["difference"]["loudness"].get<double>(), 6.0) << cannon;  // clipped: less than the 12 dB of gain
    EXPECT_LT(cannon["difference"]["loudness"].get<double>(), 12.0) << cannon;
    EXPECT_EQ(cannon["original"]["path"], tmp / "Sound.sga:sound/cannon.smf");
    EXPECT_NEAR(cannon["edit"]["seconds"].get<double>(), 1.0, 0.001);
    for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"compare", tmp / "Sound.sga:sound/none.smf", tmp / "edits/sound/horn.wav"}, "no member sound/none.smf"},
             {{"compare", tmp / "game/sound/horn.smf", tmp / "nothing.wav"}, "EDIT " + tmp / "nothing.wav" + ": no such file"},
         }) {
        const CliRun refused = cli(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
    }

    // pack-folder: every finding a warning of its sound, and a check list in JSON.
    const nlohmann::json packed =
        nlohmann::json::parse(cli({"pack-folder", "--json", "--changed-from", tmp / "Sound.sga", tmp / "edits", tmp / "mod"}).out);
    // Gathers the names of the checks by output path, in the order reported. A sound without
    // findings adds no key, so comparing the whole map also proves that horn was not flagged.
    std::map<std::string, std::vector<std::string>> checks;
    for (const nlohmann::json& file : packed["files"])
        for (const nlohmann::json& check : file.value("checks", nlohmann::json::array())) checks[file["output"]].push_back(check["check"]);
    EXPECT_EQ(checks, (std::map<std::string, std::vector<std::string>>{
                          {tmp / "mod/sound/cannon.smf", {"clipping"}}, {tmp / "mod/sound/rifle.smf", {"click-start", "click-end", "length"}}}))
        << packed;
    // Counts sounds, not findings: rifle has three and cannon one, yet two sounds are flagged.
    EXPECT_EQ(packed["flagged"], 2);
    EXPECT_EQ(packed["warnings"], 0);  // the checks' findings are their own

    // --fade-edges: the rifle's ends are faded over 5 ms (110 samples) and every other sample is the edit's.
    const CliRun faded = cli({"pack-folder", "--fade-edges", "5", "--changed-from", tmp / "Sound.sga", tmp / "edits", tmp / "faded"});
    // Findings don't fail pack-folder, whereas compare returns 1 for them.
    EXPECT_EQ(faded.exitCode, 0) << faded.err;
    EXPECT_NE(faded.out.find("sound/rifle.smf  (22050 Hz 16 bit mono -> 22050 Hz 16 bit mono; faded the start and the end, 5 ms)\n"),
              std::string::npos)
        << faded.out;
    // The click is still reported as it was in the edit, now with a note that it was faded.
    EXPECT_NE(faded.err.find("a click at the end: its last sample at "), std::string::npos) << faded.err;
    EXPECT_NE(faded.err.find("(faded over 5 ms)"), std::string::npos) << faded.err;
    // Unwraps the packed sound into a plain WAVE file, so its samples can be set beside those of
    // the edit.
    ASSERT_EQ(cli({"decode", tmp / "faded/sound/rifle.smf", "-o", tmp / "rifle-faded.wav"}).exitCode, 0);
    const std::vector<std::int16_t> before = samplesOf(tmp / "edits/sound/rifle.wav"), after = samplesOf(tmp / "rifle-faded.wav");
    // The fade must not change the length, and the loop below reads both lists by the same index.
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(i);
    ASSERT_FALSE(changed.empty());
    EXPECT_LT(changed.back() - changed.front(), before.size());
    // 5 ms at 22050 Hz are 110.25 samples, cut to 110. In the 33075 samples of 1.5 s, only 0 to
    // 109 and 32965 to 33074 may differ.
    for (const std::size_t i : changed) EXPECT_TRUE(i < 110 || i >= before.size() - 110) << i;
    // The outermost samples must be exactly zero, not merely quieter, or a small step would remain
    // at each end.
    EXPECT_EQ(after.front(), 0);
    EXPECT_EQ(after.back(), 0);
    // The fade's clicks are gone: compare finds only the length.
    const CliRun again = cli({"compare", tmp / "game/sound/rifle.smf", tmp / "rifle-faded.wav"});
    EXPECT_EQ(again.out.find("click"), std::string::npos) << again.out;
    // The horn and cannon had no click: written as they were.
    EXPECT_EQ(testing::readWholeFile(tmp / "faded/sound/horn.smf"), smf::wrap(testing::readWholeFile(tmp / "edits/sound/horn.wav")));

    // Without --changed-from there is no original to judge the ends by, so the option is refused
    // instead of being ignored.
    const CliRun refused = cli({"pack-folder", "--fade-edges", "5", tmp / "edits", tmp / "x"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--fade-edges needs the originals"), std::string::npos) << refused.err;
    // A fade longer than half the sound is capped there, and said so as it was done.
    const CliRun long_ = cli({"pack-folder", "--fade-edges", "1000", "--changed-from", tmp / "Sound.sga", tmp / "edits", tmp / "long"});
    EXPECT_EQ(long_.exitCode, 0) << long_.err;
    EXPECT_NE(long_.out.find("faded the start and the end, "), std::string::npos) << long_.out;
    EXPECT_NE(long_.out.find(" ms, capped at half the sound)"), std::string::npos) << long_.out;
    EXPECT_EQ(long_.out.find("1000 ms"), std::string::npos) << long_.out;
    // Common number parsers accept these words as floating-point values, and NaN answers false to
    // every ordered comparison, so a simple range check can let it through.
    for (const char* notANumber : {"nan", "NaN", "inf"})
        EXPECT_EQ(cli({"pack-folder", "--fade-edges", notANumber, "--changed-from", tmp / "Sound.sga", tmp / "edits", tmp / "x"}).exitCode, 2)
            << notANumber;
}

// A float WAVE damaged by samples far beyond full scale: compare and info say
// so and count them, and no figure goes beyond what a sound can be.
TEST(CliSoundCheck, ADamagedSoundIsNamedAndItsFiguresStayWithinBounds) {
    // Needs no sox: the WAVE file is built byte by byte, which allows sample values that a sound
    // tool would not write.
    TempFolder tmp;
    std::vector<std::uint8_t> wave;
    // Appends the lowest bytes of a value, low byte first, as WAVE wants: put(22050, 4) adds 22 56
    // 00 00 in hexadecimal. At most 4 bytes, since a 32-bit value can't be shifted further.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wave.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::uint32_t frames = 22050;
    wave.insert(wave.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of header remain, plus 22050 * 4 of
    // samples, 88236 in all.
    put(36 + frames * 4, 4);
    wave.insert(wave.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format block in order: its size of 16, type 3 for floating point, one channel, the rate,
    // bytes per second, bytes per frame and bits per sample. Order and widths are fixed by WAVE.
    put(16, 4), put(3, 2), put(1, 2), put(22050, 4), put(22050 * 4, 4), put(4, 2), put(32, 2);
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    put(frames * 4, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        float sample = static_cast<float>(0.25 * std::sin(i * 0.1));
        // Hits samples 7, 5007, 10007, 15007 and 20007. The value is huge but still a finite
        // float, so a test for infinity or NaN alone would miss it.
        if (i % 5000 == 7) sample = 2e35f;  // five samples of damage
        std::uint32_t bits = 0;
        // Copies the bit pattern of the float; a cast would convert the value to an integer
        // instead.
        std::memcpy(&bits, &sample, 4);
        put(bits, 4);
    }
    const std::string damaged = tmp.write("damaged.wav", wave);
    // The same file on both sides, so there is no difference to report and the finding must come
    // from the sound itself.
    const CliRun compared = cli({"compare", "--json", damaged, damaged});
    EXPECT_EQ(compared.exitCode, 1) << compared.err;
    const nlohmann::json document = nlohmann::json::parse(compared.out);
    EXPECT_EQ(document["edit"]["damagedSamples"], 5) << document;
    EXPECT_LT(document["edit"]["loudness"].get<double>(), 0.0) << document;
    // The sine peaks at 0.25, about -12 dB. If the damaged samples were counted, the peak would
    // read some +706 dB.
    EXPECT_LT(document["edit"]["truePeak"].get<double>(), 0.0) << document;
    // The five samples alone would pull the mean to about 4.5e31, so this holds only if they are
    // left out.
    EXPECT_LT(std::abs(document["edit"]["dcOffset"].get<double>()), 0.01) << document;
    EXPECT_EQ(document["checks"][0]["check"], "damaged") << document;
    const CliRun info = cli({"info", "--loudness", damaged});
    EXPECT_NE(info.out.find("damaged: 5 samples lie far beyond full scale or are no numbers"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace tamblet
