// Facts about tamblet-cli on an install as the game ships it (sounds only in
// archives), and what fault injection found: memory, signals, restore order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>

#include "formats/smf.h"
#include "support/cli_run.h"
#include "support/sga_writer.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using testing::cli;
using testing::CliRun;
using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their allocators and shadow memory set the peak, not ours
#else
constexpr bool kSanitized = false;
#endif

// Runs tamblet-cli with args, its output thrown away; gives its exit code and peak memory in KiB.
std::pair<int, long> peakMemoryOf(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(TAMBLET_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(TAMBLET_CLI, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

TEST(CliInstall, MemoryStaysBoundedWhateverAMemberInflatesTo) {
    // A zlib bomb: a small archive whose members inflate to 128 MiB of zeros each.
    TempFolder tmp;
    constexpr std::size_t kInflated = 128u << 20;
    {
        const Bytes zeros(kInflated, 0);  // gone before the runs: a child starts with its parent's pages
        tmp.write("bomb.sga", testing::makeArchive({{"sound\\a.smf", zeros, true}, {"sound\\b.smf", zeros, true}}));
    }
    ASSERT_LT(std::filesystem::file_size(tmp / "bomb.sga"), 1u << 20);
    const auto [exitCode, peakKiB] = peakMemoryOf({"extract", "--raw", "-j", "2", tmp / "bomb.sga", tmp / "out"});
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(tmp / "out/sound/b.smf"), kInflated);
    if (!kSanitized) EXPECT_LT(peakKiB, 64 * 1024) << "peak memory in KiB";
    const auto [decodeCode, decodePeakKiB] = peakMemoryOf({"decode", tmp / "bomb.sga:sound\\a.smf", "-o", tmp / "a.wav"});
    EXPECT_EQ(decodeCode, 1);  // zeros are no sound
    if (!kSanitized) EXPECT_LT(decodePeakKiB, 64 * 1024) << "peak memory in KiB";
}

TEST(CliInstall, RestoreFinishesAnInterruptedRestoreFirst) {
    // As a restore killed half-way leaves it: b.wav back, a.wav not yet; what b.wav replaced kept in the second run.
    TempFolder tmp;
    tmp.write("t/.tamblet-backup/20261213-100000/a.wav", "edit a");
    tmp.write("t/.tamblet-backup/20261213-100000/.tamblet-run", "sequence 1\nrestoring-into 20261213-110000\n");
    tmp.write("t/.tamblet-backup/20261213-110000/b.wav", "game b");
    tmp.write("t/.tamblet-backup/20261213-110000/.tamblet-run", "sequence 2\n");
    tmp.write("t/a.wav", "game a");
    tmp.write("t/b.wav", "edit b");
    const CliRun listed = cli({"restore", "--list", tmp / "t"});
    EXPECT_NE(listed.out.find("20261213-100000  1 file  (its restore was interrupted"), std::string::npos) << listed.out;
    const CliRun run = cli({"restore", tmp / "t"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.firstErrorLine(), "finished the interrupted restore: 1 of 1 files of 20261213-100000 put back; the 1 file they "
                                    "replaced is kept in " + tmp / "t/.tamblet-backup/20261213-110000 (tamblet-cli restore undoes this)");
    EXPECT_EQ(testing::fileText(tmp / "t/a.wav"), "edit a");
    EXPECT_EQ(testing::fileText(tmp / "t/b.wav"), "edit b");
    EXPECT_EQ(testing::fileText(tmp / "t/.tamblet-backup/20261213-110000/a.wav"), "game a");
    EXPECT_FALSE(std::filesystem::exists(tmp / "t/.tamblet-backup/20261213-100000"));
    // Now the last run is the restore's own, and restore undoes it.
    EXPECT_EQ(cli({"restore", tmp / "t"}).exitCode, 0);
    EXPECT_EQ(testing::fileText(tmp / "t/a.wav"), "game a");
    EXPECT_EQ(testing::fileText(tmp / "t/b.wav"), "game b");
}

TEST(CliInstall, ACtrlCAtAnyMomentEndsTheRunAsItsSummarySays) {
    TempFolder tmp;
    constexpr int kFiles = 150;
    for (int i = 0; i < kFiles; ++i) tmp.write("src/f" + std::to_string(i) + ".smf", smf::wrap(testing::bytesOf("RIFF sound " + std::to_string(i))));
    int interrupted = 0;
    for (int delay = 0; delay <= 30; ++delay) {
        const std::string out = tmp / ("out" + std::to_string(delay));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int err = ::open((tmp / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(err, 2);
            ::execl(TAMBLET_CLI, TAMBLET_CLI, "extract", "-j", "2", (tmp / "src").c_str(), out.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(delay * 500));
        ::kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) continue;  // before the program took Ctrl-C over: it had done nothing
        const std::string err = testing::fileText(tmp / "err.txt");
        const bool saysInterrupted = err.find("interrupted after ") != std::string::npos;
        EXPECT_EQ(WEXITSTATUS(status) == 130, saysInterrupted) << "after " << delay * 500 << " us: exit " << WEXITSTATUS(status) << ", " << err;
        if (WEXITSTATUS(status) == 0) EXPECT_TRUE(std::filesystem::exists(out + "/f99.wav")) << delay;
        interrupted += WEXITSTATUS(status) == 130;
    }
    EXPECT_GT(interrupted, 0) << "some signal should have come during a run";
}

TEST(CliInstall, AMemberBelowABackupFolderIsSkippedWithTheReason) {
    TempFolder tmp;
    tmp.write("a.sga", testing::makeArchive({{"sound\\a.smf", smf::wrap(testing::bytesOf("RIFF a"))},
                                              {"sound\\.tamblet-backup\\1\\b.smf", smf::wrap(testing::bytesOf("RIFF b"))}}));
    const CliRun run = cli({"extract", tmp / "a.sga", tmp / "out"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("member sound\\.tamblet-backup\\1\\b.smf: it lies below a folder named .tamblet-backup"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 converted, 1 skipped"), std::string::npos) << run.err;
    const CliRun listed = cli({"list", tmp / "a.sga"});
    EXPECT_NE(listed.out.find("sound/%2Etamblet-backup/1/b.smf"), std::string::npos) << listed.out;
    EXPECT_NE(listed.err.find("1 that cannot be extracted"), std::string::npos) << listed.err;
}

}  // namespace
}  // namespace tamblet
