// Facts about tamblet-cli on an install as the game ships it (sounds only in
// archives), and what fault injection found: memory, signals, restore order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "formats/smf.h"
#include "support/threaded.h"
#include "support/cli_run.h"
#include "support/sanitizers.h"
#include "support/sga_writer.h"
#include "support/temp_folder.h"
#include "support/wave_fixture.h"
#include "support/wine_fixture.h"

namespace tamblet {
namespace {

using testing::cli;
using testing::CliRun;
using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

#if defined(TAMBLET_ADDRESS_SANITIZER) || defined(TAMBLET_THREAD_SANITIZER)
constexpr bool kSanitized = true;  // their allocators and shadow memory set the peak, not ours
#else
constexpr bool kSanitized = false;
#endif

// Runs tamblet-cli with args, its output thrown away; gives its exit code and peak memory in KiB.
std::pair<int, long> peakMemoryOf(const std::vector<std::string>& args) {
    // execv wants mutable char pointers, hence the casts. The pointers lead into args, which
    // outlives the call, and the array is finished before the fork, so the child has nothing to
    // allocate before it execs.
    std::vector<char*> argv{const_cast<char*>(TAMBLET_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Empties the stdio buffers first, so that the child does not start with a copy of output
    // still waiting in the parent.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(TAMBLET_CLI, argv.data());
        ::_exit(127);
    }
    // wait4 rather than getrusage(RUSAGE_CHILDREN): it reports the usage of this one child, where
    // the other would give the largest peak among the children waited for so far, and a later run
    // could inherit an earlier one's number.
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // A child killed by a signal gives -1, which no expected exit code equals. A failed exec shows
    // up as 127 from the _exit above.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// Both a run that succeeds and one that fails on the same members are measured, because either
// could be the one that loads a member whole.
TEST(CliInstall, MemoryStaysBoundedWhateverAMemberInflatesTo) {
    // A zlib bomb: a small archive whose members inflate to 128 MiB of zeros each.
    TempFolder tmp;
    // Twice the 64 MiB limit checked below, so holding even one inflated member in memory breaks
    // the bound.
    constexpr std::size_t kInflated = 128u << 20;
    {
        const Bytes zeros(kInflated, 0);  // gone before the runs: a child starts with its parent's pages
        tmp.write("bomb.sga", testing::makeArchive({{"sound\\a.smf", zeros, true}, {"sound\\b.smf", zeros, true}}));
    }
    // Guards the setup: 256 MiB of zeros must have been stored compressed in under 1 MiB, or the
    // runs below would not be about inflating at all.
    ASSERT_LT(std::filesystem::file_size(tmp / "bomb.sga"), 1u << 20);
    const auto [exitCode, peakKiB] = peakMemoryOf({"extract", "--raw", "-j", "2", tmp / "bomb.sga", tmp / "out"});
    EXPECT_EQ(exitCode, 0);
    // The full size on disk shows that the low peak was not reached by writing less. The member's
    // backslash has become a folder below out.
    EXPECT_EQ(std::filesystem::file_size(tmp / "out/sound/b.smf"), kInflated);
    if (!kSanitized) {
        // ru_maxrss counts KiB on Linux, so 64 * 1024 is 64 MiB: half of one member and a quarter
        // of the two together.
        EXPECT_LT(peakKiB, 64 * 1024) << "peak memory in KiB";
    }
    // The text after the colon names a member inside the archive. This run has to turn the data
    // down, and must do so without first inflating its 128 MiB into memory.
    const auto [decodeCode, decodePeakKiB] = peakMemoryOf({"decode", tmp / "bomb.sga:sound\\a.smf", "-o", tmp / "a.wav"});
    EXPECT_EQ(decodeCode, 1);  // zeros are no sound
    if (!kSanitized) {
        EXPECT_LT(decodePeakKiB, 64 * 1024) << "peak memory in KiB";
    }
}

// The state is built by hand, file by file, since a real kill could not be timed to fall between
// the two moves.
TEST(CliInstall, RestoreFinishesAnInterruptedRestoreFirst) {
    // As a restore killed half-way leaves it: b.wav back, a.wav not yet; what b.wav replaced kept in the second run.
    TempFolder tmp;
    // The user's a.wav is still in the first run's folder because its move back is the one that
    // never happened.
    tmp.write("t/.tamblet-backup/20261213-100000/a.wav", "edit a");
    // The restoring-into line ties this run to the folder that collects what its restore replaces;
    // it is what marks the restore as begun but not finished.
    tmp.write("t/.tamblet-backup/20261213-100000/.tamblet-run", "sequence 1\nrestoring-into 20261213-110000\n");
    tmp.write("t/.tamblet-backup/20261213-110000/b.wav", "game b");
    tmp.write("t/.tamblet-backup/20261213-110000/.tamblet-run", "sequence 2\n");
    tmp.write("t/a.wav", "game a");
    tmp.write("t/b.wav", "edit b");
    // Listing must report the interruption without repairing it: the restore after it still finds
    // its one file to put back. The count of 1 file leaves out the .tamblet-run marker.
    const CliRun listed = cli({"restore", "--list", tmp / "t"});
    EXPECT_NE(listed.out.find("20261213-100000  1 file  (its restore was interrupted"), std::string::npos) << listed.out;
    // This call finishes the old restore and stops there. Had it gone on to undo the newest run as
    // well, b.wav would be "game b" again below.
    const CliRun run = cli({"restore", tmp / "t"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The count covers what was left to do, so b.wav, put back before the interruption, is not in
    // it. tmp / "..." binds tighter than + and yields text, which is why the closing words in
    // brackets can ride along in the path literal.
    EXPECT_EQ(run.firstErrorLine(), "finished the interrupted restore: 1 of 1 files of 20261213-100000 put back; the 1 file they "
                                    "replaced is kept in " + tmp / "t/.tamblet-backup/20261213-110000 (tamblet-cli restore undoes this)");
    EXPECT_EQ(testing::fileText(tmp / "t/a.wav"), "edit a");
    EXPECT_EQ(testing::fileText(tmp / "t/b.wav"), "edit b");
    // The replaced a.wav joins b.wav in the same second run, so that one further restore can undo
    // the whole of the interrupted one.
    EXPECT_EQ(testing::fileText(tmp / "t/.tamblet-backup/20261213-110000/a.wav"), "game a");
    // Its last file has been moved out, so the first run must no longer be offered for restoring.
    EXPECT_FALSE(std::filesystem::exists(tmp / "t/.tamblet-backup/20261213-100000"));
    // Now the last run is the restore's own, and restore undoes it.
    EXPECT_EQ(cli({"restore", tmp / "t"}).exitCode, 0);
    // Both files are back to the game's, though they were replaced by two different calls: one
    // before the interruption, one after it.
    EXPECT_EQ(testing::fileText(tmp / "t/a.wav"), "game a");
    EXPECT_EQ(testing::fileText(tmp / "t/b.wav"), "game b");
}

THREADED_TEST(CliInstall, ACtrlCAtAnyMomentEndsTheRunAsItsSummarySays) {
    TempFolder tmp;
    // Enough files to make a run last a while, which gives the signals below a span to land in.
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) tmp.write("src/f" + std::to_string(i) + ".smf", smf::wrap(testing::bytesOf("RIFF sound " + std::to_string(i))));
    // How a run can end: killed by SIGINT's default action, stopped by its own handling of the
    // signal, or finished with exit code 0.
    enum class Ended { BeforeTakeOver, Interrupted, Completed };
    int round = 0;
    // One run with a Ctrl-C after delay microseconds; what it says must match how it ends.
    const auto runWithSignalAfter = [&](int delay) {
        // A fresh output folder for each round; otherwise files from an earlier round could make a
        // cut-off run look complete.
        const std::string out = tmp / ("out" + std::to_string(round++));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        EXPECT_GE(child, 0);
        if (child == 0) {
            // O_TRUNC clears the previous round's messages. A child killed before it gets here
            // leaves the old text in place, but then the function returns before reading the file.
            const int err = ::open((tmp / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(err, 2);
            ::execl(TAMBLET_CLI, TAMBLET_CLI, "extract", "-j", "2", (tmp / "src").c_str(), out.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(delay));
        ::kill(child, SIGINT);
        // The child is reaped only here, after the kill. Until then its pid stays taken even if it
        // has already ended, so a late SIGINT cannot reach some other process.
        int status = 0;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return an Ended.
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) return Ended::BeforeTakeOver;  // it had done nothing
        const std::string err = testing::fileText(tmp / "err.txt");
        const bool saysInterrupted = err.find("interrupted after ") != std::string::npos;
        // Compares two truths, so it fails both ways: exit code 130 (128 + SIGINT's 2) without the
        // message, and the message with another exit code.
        EXPECT_EQ(WEXITSTATUS(status) == 130, saysInterrupted) << "after " << delay << " us: exit " << WEXITSTATUS(status) << ", " << err;
        if (WEXITSTATUS(status) == 0) {
            // A run that reports success must have written the output of the last source file, i =
            // 399, even though a signal was sent to it.
            EXPECT_TRUE(std::filesystem::exists(out + "/f399.wav")) << delay;
            return Ended::Completed;
        }
        return Ended::Interrupted;
    };
    // Ever later signals, from before the program takes Ctrl-C over until a run ends before its signal,
    // in steps of a sixteenth.
    int interrupted = 0, lastBefore = 0, firstCompleted = -1;
    // Steps are 100 us up to a delay of 1600, where a sixteenth is also 100; from 3200 the step is
    // 200. Early moments are thus tried closely while slow builds are still crossed in reasonable
    // time, with 5 seconds as the limit.
    for (int delay = 0; firstCompleted < 0 && delay < 5'000'000; delay += std::max(100, delay / 16)) {
        const Ended ended = runWithSignalAfter(delay);
        if (ended == Ended::BeforeTakeOver) lastBefore = delay;
        if (ended == Ended::Completed) firstCompleted = delay;
        interrupted += ended == Ended::Interrupted;
    }
    // A fast build or a busy machine can step over the whole run: halve the gap until a signal lands within one.
    for (int lo = lastBefore, hi = firstCompleted, tries = 0; interrupted == 0 && hi - lo > 1 && tries < 40; ++tries) {
        // With lastBefore 1000 and firstCompleted 1100 the next try is 1050, and its result moves
        // one of the two bounds there. A gap below 5,000,000 is down to 1 within 23 halvings. If
        // no run completed, hi is -1 and the loop does not start.
        const int middle = lo + (hi - lo) / 2;
        const Ended ended = runWithSignalAfter(middle);
        (ended == Ended::BeforeTakeOver ? lo : hi) = middle;
        interrupted += ended == Ended::Interrupted;
    }
    // Without this the test could pass with no signal ever having met a running extraction, and
    // would have shown nothing about interruption.
    EXPECT_GT(interrupted, 0) << "some signal should have come during a run";
}

TEST(CliInstall, AMemberBelowABackupFolderIsSkippedWithTheReason) {
    TempFolder tmp;
    // One ordinary member and one below a backup folder, so the test also shows that the refusal
    // of one does not stop the other.
    tmp.write("a.sga", testing::makeArchive({{"sound\\a.smf", smf::wrap(testing::bytesOf("RIFF a"))},
                                              {"sound\\.tamblet-backup\\1\\b.smf", smf::wrap(testing::bytesOf("RIFF b"))}}));
    const CliRun run = cli({"extract", tmp / "a.sga", tmp / "out"});
    // Exit code 1 although a.smf was converted: a skipped member is enough to keep the run from
    // counting as a success.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("member sound\\.tamblet-backup\\1\\b.smf: it lies below a folder named .tamblet-backup"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 converted, 1 skipped"), std::string::npos) << run.err;
    const CliRun listed = cli({"list", tmp / "a.sga"});
    // The listing writes the path with slashes and the leading dot as %2E, the code of '.',
    // whereas the error message above keeps the name as stored.
    EXPECT_NE(listed.out.find("sound/%2Etamblet-backup/1/b.smf"), std::string::npos) << listed.out;
    EXPECT_NE(listed.err.find("1 that cannot be extracted"), std::string::npos) << listed.err;
}

// A game installed as it ships: sounds only in archives below WW2\Archives,
// in a Wine prefix whose registry names the install folder (with spaces).
struct ArchivesOnlyInstall {
    // Must stay the first member: the initializers of environment and prefix use it, and members
    // are initialized in the order they are declared.
    TempFolder home;
    // Drops any WINEPREFIX of the person running the tests and points HOME at the temporary
    // folder, so the search meets the .wine made here and not a real one.
    std::string environment = "env -u WINEPREFIX HOME=" + testing::quoted(home.path());
    // A raw string, so the doubled backslashes reach the registry text unchanged; that format
    // escapes a backslash by doubling it.
    std::string prefix = testing::makePrefix(home, ".wine", testing::systemRegWith(R"("InstallDir"="C:\\Program Files (x86)\\THQ\\Company of Heroes")"));
    std::string install, archives;
    ArchivesOnlyInstall() {
        // canonical resolves links and needs a path that exists, so it is applied to drive_c, and
        // the folders not yet created are appended as text. The expected messages below are
        // compared with this resolved form.
        install = std::filesystem::canonical(prefix + "/drive_c").string() + "/Program Files (x86)/THQ/Company of Heroes";
        archives = install + "/WW2/Archives";
        std::filesystem::create_directories(archives);
        // The one archive with a compressed sound, a stored sound and a .bsc beside it, so that
        // extracting has something to leave out.
        write("Sound.sga", testing::makeArchive({{"sound\\wav\\weapons\\rifle.smf", smf::wrap(testing::bytesOf("RIFF rifle")), true},
                                                  {"sound\\wav\\speech\\hello.smf", smf::wrap(testing::bytesOf("RIFF hello"))},
                                                  {"sound\\wav\\speech\\hello.bsc", testing::bytesOf("descriptor")}}));
        write("SoundSpeech.sga", testing::makeArchive({{"sound\\wav\\speech\\bye.smf", smf::wrap(testing::bytesOf("RIFF bye"))}}));
        // An archive without sounds, which locate must leave out although it lies in the same
        // folder.
        write("Art.sga", testing::makeArchive({{"art\\tank.rgd", testing::bytesOf("no sound")}}));
    }
    void write(const std::string& name, const Bytes& bytes) const {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the next command reads it.
        std::ofstream(archives + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CliRun run(const std::vector<std::string>& args) const { return cli(args, environment); }
};

TEST(CliInstall, AnInstallWithArchivesOnlyIsFoundAndExtractedAsAUserWould) {
    const ArchivesOnlyInstall game;
    const CliRun located = game.run({"locate"});
    EXPECT_EQ(located.exitCode, 1);
    EXPECT_EQ(located.out, "") << "no folder for a script to take for the sounds";
    // Art.sga is not named: the list holds the archives with sounds, not whatever lies in the
    // folder.
    EXPECT_EQ(located.firstErrorLine(), "tamblet-cli: the game in " + game.install + " has no loose sound folder; its sounds are in the "
                                        "archives Sound.sga, SoundSpeech.sga in " + game.archives +
                                        " (tamblet-cli locate --archives lists them)");

    const CliRun separated = game.run({"locate", "--archives", "-0"});
    EXPECT_EQ(separated.exitCode, 0) << separated.err;
    // The NULs are added as one-character strings because a "\0" literal would be taken as empty.
    // A path cannot contain NUL, so this separator survives spaces and brackets.
    EXPECT_EQ(separated.out, game.archives + "/Sound.sga" + std::string(1, '\0') + game.archives + "/SoundSpeech.sga" + std::string(1, '\0'));
    const CliRun json = game.run({"locate", "--archives", "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out)["archives"],
              (nlohmann::json{game.archives + "/Sound.sga", game.archives + "/SoundSpeech.sga"}));

    // What a user tries first, and then what it proposes; README's line with spaces in the paths.
    TempFolder out;
    const CliRun first = game.run({"extract", game.install, out / "all"});
    EXPECT_EQ(first.exitCode, 1);
    // Here the count is 3, since this message counts .sga files by their presence, Art.sga
    // included. The proposed command quotes the paths, which contain spaces and brackets.
    EXPECT_NE(first.err.find(" holds 3 .sga archives but no .smf file; extract from the archives: tamblet-cli extract '" + game.archives +
                             "/Art.sga' '"),
              std::string::npos)
        << first.err;
    // mapfile -d '' splits at the NULs that -0 prints, and "${archives[@]}" keeps each path one
    // argument.
    const std::string readme = "mapfile -d '' archives < <(tamblet-cli locate --archives -0) && tamblet-cli extract \"${archives[@]}\" " +
                               testing::quoted(out / "all");
    // std::system uses sh, but mapfile and <( ) belong to bash, hence the inner bash -c. The line
    // is quoted once more for the outer shell, and PATH starts with the folder of the tested
    // program so that its bare name finds it.
    const std::string bash = "PATH=" + testing::quoted(std::filesystem::path(TAMBLET_CLI).parent_path().string()) + ":$PATH " +
                             game.environment + " bash -c " + testing::quoted(readme) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(bash.c_str()), 0) << readme;
    EXPECT_EQ(testing::fileText(out / "all/sound/wav/speech/bye.wav"), "RIFF bye");
    EXPECT_EQ(testing::fileText(out / "all/sound/wav/weapons/rifle.wav"), "RIFF rifle");

    // Part of an archive: a folder, a member, several at once.
    const CliRun part = game.run({"extract", game.archives + "/Sound.sga:sound\\wav\\speech", game.archives + "/SoundSpeech.sga:sound/wav/speech/bye.smf",
                                  out / "part"});
    EXPECT_EQ(part.exitCode, 0) << part.err;
    // The two sources are written once with backslashes and once with slashes, and both must
    // match. Output follows the order of the arguments, and hello.bsc, though in the chosen
    // folder, does not appear.
    EXPECT_EQ(part.out, "Searching .smf files...\n\nStarting...\n\nsound/wav/speech/hello.wav\nsound/wav/speech/bye.wav\n\nFinished.\n");
    EXPECT_FALSE(std::filesystem::exists(out / "part/sound/wav/weapons"));
    // A part that is not in the archive is a wrong argument and gives 2, unlike the 1 for a member
    // that was found but skipped.
    const CliRun missing = game.run({"extract", game.archives + "/Sound.sga:sound\\music", out / "none"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.firstErrorLine(), "tamblet-cli: " + game.archives + "/Sound.sga: no member or folder sound\\music (tamblet-cli list shows them)");
}

// A WAVE file of floating-point samples at 48 kHz: what editors export.
Bytes floatWave() {
    // Zero samples let the header alone be rewritten: four zero bytes read as a float are 0.0, so
    // the data stays meaningful under the new format.
    Bytes bytes = testing::pcmWave(480, 48000, [](std::uint32_t) { return std::int16_t{0}; }, 2);
    testing::putU16(bytes, 20, 3);               // IEEE float
    // 48000 frames of 8 bytes make 384000. This field and the block size have to agree with the
    // new sample width, or the file would be inconsistent and not merely unusual.
    testing::putU32(bytes, 28, 48000 * 8);       // bytes per second
    testing::putU16(bytes, 32, 8);               // block: two 32-bit samples
    testing::putU16(bytes, 34, 32);
    return bytes;
}

TEST(CliInstall, EveryAnswerFitsTheExitCodeRule) {
    TempFolder tmp;
    tmp.write("empty/.keep", "");
    // Writing and then removing a file leaves its folder behind, empty.
    std::filesystem::remove(tmp / "empty/.keep");
    Bytes damaged = testing::makeArchive({{"sound\\a.smf", smf::wrap(testing::bytesOf("RIFF a"))}});
    // Cuts the archive short so that reading its table of contents fails, as the expected message
    // says.
    damaged.resize(200);
    tmp.write("Broken.sga", damaged);
    tmp.write("Sound.sga", testing::makeArchive({{"sound\\a.smf", smf::wrap(testing::bytesOf("RIFF a"))}, {"sound\\a.bsc", testing::bytesOf("descriptor")}}));
    tmp.write("edits/a.wav", testing::pcmWave(10, 22050, [](std::uint32_t i) { return static_cast<std::int16_t>(i); }));
    tmp.write("a.bsc", "descriptor");
    tmp.write("x.smf", smf::wrap(testing::bytesOf("RIFF x")));
    tmp.write("float.wav", floatWave());
    // In these rows 2 goes with a source or original that is missing or unreadable, 1 with input
    // that holds nothing to work on, and 0 with a file that merely earns a warning.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string firstErrorLine;  // its beginning
    } cases[] = {
        {{"info", tmp / "empty"}, 1, "tamblet-cli: nothing to examine: no .smf, .wav, .mp3 or .bsc file in " + tmp / "empty"},
        {{"info", tmp / "float.wav"}, 0, "1 file, 0 with problems"},
        {{"extract", tmp / "Broken.sga", tmp / "out"}, 2, "tamblet-cli: Cannot read file " + tmp / "Broken.sga: table of contents"},
        {{"extract", tmp / "Missing.sga", tmp / "out"}, 2, "tamblet-cli: SOURCE " + tmp / "Missing.sga: no such file or folder"},
        {{"pack-folder", "--changed-from", tmp / "Broken.sga", tmp / "edits", tmp / "out"}, 2, "tamblet-cli: Cannot read file " + tmp / "Broken.sga"},
        {{"pack-folder", "--changed-from", tmp / "Missing.sga", tmp / "edits", tmp / "out"}, 2,
         "tamblet-cli: --changed-from " + tmp / "Missing.sga: no such folder or archive"},
        {{"pack-folder", "--changed-from", tmp / "x.smf", tmp / "edits", tmp / "out"}, 2,
         "tamblet-cli: --changed-from " + tmp / "x.smf: a file that is no .sga archive"},
        {{"decode", tmp / "a.bsc", "-o", tmp / "a.wav"}, 1, "tamblet-cli: " + tmp / "a.bsc: a .bsc descriptor (the name of a sound), not a sound"},
        {{"decode", tmp / "Sound.sga:sound\\a.bsc", "-o", tmp / "a.wav"}, 1, "tamblet-cli: " + tmp / "Sound.sga:sound\\a.bsc: a .bsc descriptor"},
        {{"pack-folder", tmp / "empty", tmp / "out"}, 1, ""},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.args[1] << "\n" << run.err;
        // Compares just as many characters as the row gives, so a row can stop before details such
        // as the exact reason a table of contents was unreadable.
        EXPECT_EQ(run.firstErrorLine().substr(0, c.firstErrorLine.size()), c.firstErrorLine) << c.args[0] << " " << c.args[1];
        // The rows share one temporary folder, so an out folder left by one of them would also
        // spoil the check for those after it.
        EXPECT_FALSE(std::filesystem::exists(tmp / "out")) << "nothing written: " << c.args[0] << " " << c.args[1];
    }
    // The same file gave "0 with problems" and exit code 0 above: a warning about playing is not
    // counted as a problem.
    EXPECT_NE(cli({"info", tmp / "float.wav"}).out.find("warning: the game is unlikely to play floating-point samples and 32-bit samples"),
              std::string::npos);
}

TEST(CliInstall, OriginalsInSeveralArchivesAndFolders) {
    TempFolder tmp;
    // A real sound per text: its samples spell it.
    const auto sound = [](const std::string& text) {
        // Equal texts give equal files and different texts different ones, so a sound's text
        // decides whether it counts as unchanged.
        return testing::pcmWave(static_cast<std::uint32_t>(text.size()), 22050, [&text](std::uint32_t i) { return static_cast<std::int16_t>(text[i]); });
    };
    // Both archives hold sound\shared.smf with different content, which makes the order of the
    // originals visible in the counts.
    tmp.write("A.sga", testing::makeArchive({{"sound\\a.smf", smf::wrap(sound("a"))}, {"sound\\shared.smf", smf::wrap(sound("shared in A"))}}));
    tmp.write("B.sga", testing::makeArchive({{"sound\\b.smf", smf::wrap(sound("b"))}, {"sound\\shared.smf", smf::wrap(sound("shared in B"))}}));
    tmp.write("C.sga", testing::makeArchive({{"sound\\c.smf", smf::wrap(sound("c"))}}, nullptr));
    tmp.write("plain/sound/d.wav", sound("d"));  // extracted before the user edited a copy
    tmp.write("CoH.module", "[global]\r\nModFolder = CoH\\Data\r\n[data:common:01]\r\narchive.01 = C\r\n");
    // Six edits: a, c and d equal their originals, b differs, shared equals A's version, and new
    // has no original anywhere.
    tmp.write("edits/sound/a.wav", sound("a"));
    tmp.write("edits/sound/b.wav", sound("b edited"));
    tmp.write("edits/sound/shared.wav", sound("shared in A"));
    tmp.write("edits/sound/c.wav", sound("c"));
    tmp.write("edits/sound/d.wav", sound("d"));
    tmp.write("edits/sound/new.wav", sound("new"));
    const struct {
        std::vector<std::string> originals;
        // packed is the new ones plus the changed ones, and packed plus unchanged is 6 in each
        // row. In the first row c, d and new are new and b is changed, which makes 4; a and shared
        // are unchanged.
        int packed, newOnes, unchanged;
    } cases[] = {
        {{"A.sga", "B.sga"}, 4, 3, 2},                       // c and d count as new; shared is A's
        {{"A.sga", "B.sga", "C.sga"}, 3, 2, 3},
        {{"B.sga", "A.sga", "C.sga"}, 4, 2, 2},              // shared is B's now: changed
        {{"A.sga", "B.sga", "C.sga", "plain"}, 2, 1, 4},     // archives and a folder of plain sounds, mixed
        {{"A.sga", "B.sga", "CoH.module", "plain"}, 2, 1, 4},  // C's archive as the game takes it through a module
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"pack-folder", "--dry-run", "--json"};
        // The option is repeated for each original, and the order is kept because the first one
        // holding a name decides what an edit is compared with.
        for (const std::string& original : c.originals) args.insert(args.end(), {"--changed-from", tmp / original});
        args.insert(args.end(), {tmp / "edits", tmp / "out"});
        const CliRun run = cli(args);
        // args[4] is the path of the first original, after the three leading words and the first
        // --changed-from.
        SCOPED_TRACE(args[4] + " " + std::to_string(c.originals.size()));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        EXPECT_EQ(report["packed"], c.packed);
        EXPECT_EQ(report["new"], c.newOnes);
        EXPECT_EQ(report["unchanged"], c.unchanged);
        // Stays 0 from row to row because a dry run writes nothing to out that a later row could
        // find.
        EXPECT_EQ(report["upToDate"], 0);
        EXPECT_EQ(report["skipped"], 0);
        EXPECT_EQ(report["replaced"], 0);
        // The first line describes the first original alone; A and B each hold two sounds, so the
        // number fits whichever leads.
        EXPECT_EQ(run.firstErrorLine(), "originals: 2 containers (.smf) in " + tmp / c.originals[0]);
    }
    const CliRun plain = cli({"pack-folder", "--dry-run", "--changed-from", tmp / "plain", tmp / "edits", tmp / "out"});
    EXPECT_EQ(plain.firstErrorLine(), "originals: 1 plain sound (.wav/.mp3) in " + tmp / "plain");
    // The text of a dry run says which are new and which changed.
    const CliRun dry = cli({"pack-folder", "--dry-run", "--changed-from", tmp / "A.sga", "--changed-from", tmp / "B.sga", tmp / "edits", tmp / "out"});
    // The newlines on both sides make this match a whole line and not part of a longer one.
    EXPECT_NE(dry.out.find("\nchanged: sound/b.wav\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("\nnew: sound/new.wav\n"), std::string::npos) << dry.out;

    // A second pack after one more edit: the untouched ones are up to date, not packed again.
    EXPECT_EQ(cli({"pack-folder", "--changed-from", tmp / "A.sga", tmp / "edits", tmp / "out"}).exitCode, 0);
    tmp.write("edits/sound/new.wav", sound("new, edited again"));
    const CliRun again = cli({"pack-folder", "--changed-from", tmp / "A.sga", tmp / "edits", tmp / "out"});
    // Only new.wav was edited since, so b, c and d are the 3 up to date. It is still called new
    // because that is judged by the originals, not by what out already holds.
    EXPECT_NE(again.err.find("1 packed (1 new), 3 already up to date, 2 unchanged"), std::string::npos) << again.err;

    // Members of several archives are named by their archive, as decode takes them.
    Bytes bad = testing::makeArchive({{"sound\\bad.smf", smf::wrap(sound("bad"))}});
    bad[bad.size() - 1] ^= 1;  // its CRC no longer holds
    tmp.write("Bad.sga", bad);
    const CliRun named = cli({"extract", "--json", tmp / "A.sga", tmp / "Bad.sga", tmp / "x"});
    // A's sounds are still extracted when the other archive's member fails, which is why this is 1
    // and why the report below has files to look at.
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_NE(named.err.find("skipped " + tmp / "Bad.sga:sound\\bad.smf: "), std::string::npos) << named.err;
    const nlohmann::json files = nlohmann::json::parse(named.out)["files"];
    EXPECT_EQ(files[0]["source"], tmp / "A.sga:sound\\a.smf");
}

}  // namespace
}  // namespace tamblet
