// The command line in process: what it says before any work (usage, the
// nearest command, option rules and their exit codes), and the terminal's
// own pieces (printable names, the status line, sizes). Run as a user runs
// it, from a shell, in cli_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands/commands.h"
#include "cli/inputs/command_line.h"
#include "cli/terminal/printable.h"
#include "cli/terminal/status_line.h"
#include "cli/terminal/usage.h"
#include "formats/smf.h"
#include "support/sound_bytes.h"
#include "support/temp_folder.h"
#include "support/wave_fixture.h"

namespace tamblet::cli {
namespace {

using testing::TempFolder;

// One run's outcome, with the two streams kept apart so a test can require a refusal on standard
// error and help on standard output.
struct Said {
    int exitCode;
    std::string out, err;
};

// The program's command line, run in this process with every command.
Said commandLine(std::vector<std::string> args) {
    // The program's own name goes in as argv[0], so callers list only what a user would type after
    // it.
    args.insert(args.begin(), "tamblet-cli");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so they are taken only after the insert above,
    // which can move the strings, and args must stay unchanged until the run is over.
    for (std::string& arg : args) argv.push_back(arg.data());
    // argv ends in a null pointer, as main's does; the count passed below comes from args, so it
    // leaves this entry out.
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = runCommandLine(allCommands(), static_cast<int>(args.size()), argv.data());
    std::fflush(nullptr);
    std::string out = ::testing::internal::GetCapturedStdout();
    // Both captures must be ended on every run, since GoogleTest allows one capture of a stream at
    // a time and the next call starts new ones.
    return {code, std::move(out), ::testing::internal::GetCapturedStderr()};
}

TEST(CommandLine, AnswersBeforeAnyWork) {
    TempFolder tmp;
    const std::vector<std::uint8_t> sound = testing::pcmWave(8, 8000, [](std::uint32_t) { return std::int16_t{0}; });
    tmp.write("game/a.smf", smf::wrap(sound));
    tmp.write("edited/a.wav", sound);
    // Lies one folder down, so the "holds 2 .wav/.mp3 files" expected below is reached only if the
    // count goes into subfolders.
    tmp.write("edited/sub/b.mp3", std::vector<std::uint8_t>{0xFF, 0xFB, 0x90, 0x00});
    std::filesystem::create_directories(tmp / "empty");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> said;  // on standard error, each somewhere
    };
    // Exit code 2 goes with a command line that is refused: an unknown command, a bad option
    // value, a missing input. Exit code 1 goes with a SOURCE folder that exists but holds nothing
    // the command can use. Command names must match in case, yet the suggestion ignores it:
    // "Extract" is refused and answered with 'extract'.
    const Case cases[] = {
        {{}, 2, {"Usage: tamblet-cli COMMAND", "extract SOURCE TARGET", "pack WAV [BSC]", "pack-folder SOURCE TARGET", "info PATH...",
                 "locate", "remove-mod NAME"}},
        {{"unpack", "a", "b"}, 2, {"'unpack' is not a command; did you mean 'extract'?"}},
        {{"Extract", "a", "b"}, 2, {"'Extract' is not a command; did you mean 'extract'?"}},
        {{"pakc-folder", "a", "b"}, 2, {"did you mean 'pack-folder'?"}},
        {{"frobnicate"}, 2, {"'frobnicate' is not a command (tamblet-cli --help lists them)"}},
        {{"extract", "--jobs", "abc", tmp / "game", tmp / "o1"}, 2, {"--jobs: 'abc' is not a number; give 1 to 64"}},
        {{"extract", "-j", "0", tmp / "game", tmp / "o1"}, 2, {"--jobs: 0 is out of range; give 1 to 64"}},
        {{"extract", tmp / "game"}, 2, {"extract needs a SOURCE and a TARGET"}},
        {{"extract", tmp / "missing", tmp / "o1"}, 2, {"SOURCE " + (tmp / "missing") + ": no such file or folder"}},
        {{"pack", tmp / "missing.wav"}, 2, {"Cannot open file " + (tmp / "missing.wav")}},
        {{"info", tmp / "missing.smf"}, 2, {"PATH " + (tmp / "missing.smf") + ": no such file or folder"}},
        {{"convert", tmp / "edited/a.wav", "-o", tmp / "o5.wav"}, 2, {"convert needs --like ORIGINAL, a format"}},
        {{"convert", tmp / "edited/a.wav", "-o", tmp / "o5.wav", "--bits", "16", "--mp3", "128"}, 2, {"each choose the encoding: give one"}},
        {{"convert", tmp / "edited/a.wav", "-o", tmp / "o5.wav", "--bits", "12"}, 2, {"12"}},
        {{"convert", tmp / "edited/a.wav", "-o", tmp / "o5.mp3", "--rate", "22050"}, 2, {"the sound would be a WAVE file; name it .wav"}},
        {{"convert", tmp / "edited/a.wav", "-o", tmp / "edited/a.wav", "--rate", "22050"}, 2, {"that is INPUT"}},
        {{"extract", tmp / "empty", tmp / "o2"}, 1, {}},
        {{"extract", tmp / "edited", tmp / "o3"}, 1,
         {"tamblet-cli: " + (tmp / "edited") + " holds 2 .wav/.mp3 files: to pack them, use pack-folder"}},
        {{"pack-folder", tmp / "game", tmp / "o4"}, 1,
         {"tamblet-cli: " + (tmp / "game") + " holds 1 .smf file: to unpack them, use extract"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += arg + " ";
        const Said said = commandLine(c.args);
        EXPECT_EQ(said.exitCode, c.exitCode) << shown << "\n" << said.err;
        // Looks for a part of the text, so the wording around it may change; an empty list leaves
        // only the exit code checked.
        for (const std::string& words : c.said) EXPECT_NE(said.err.find(words), std::string::npos) << shown << "\n" << said.err;
    }
    // One check after the loop covers every case, because they share the folder and a target made
    // by any of them would still be there.
    for (const char* target : {"o1", "o2", "o3", "o4", "o5.wav", "o5.mp3"})
        EXPECT_FALSE(std::filesystem::exists(tmp / target)) << target << ": made only when there is something to write";

    // Help that was asked for goes to standard output with exit code 0, while the usage shown when
    // no command is given goes to standard error with 2.
    const Said help = commandLine({"extract", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.find("TEXT"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-j,--jobs N"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("1 to 64"), std::string::npos) << help.out;
    const Said version = commandLine({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("tamblet-cli ") + TAMBLET_VERSION + "\n");
}

TEST(CommandLine, TheUsageListsEveryCommandInOneColumn) {
    // Summaries start after 30 characters: "  mods" takes 6 and is padded with 24 spaces. The long
    // name takes 34 with its indent, so it overruns the column and is followed by just two spaces.
    const std::vector<CommandSummary> commands = {{"extract", "SOURCE TARGET", "unpack"},
                                                  {"a-command-longer-than-its-column", "", "packs"},
                                                  {"mods", "", "lists"}};
    EXPECT_EQ(shortUsage(commands),
              "Usage: tamblet-cli COMMAND [OPTIONS] ...\n\nCommands:\n"
              "  extract SOURCE TARGET       unpack\n"
              "  a-command-longer-than-its-column  packs\n"
              "  mods                        lists\n"
              "\ntamblet-cli COMMAND --help tells more of one; tamblet-cli --help of all.\n");
}

TEST(CommandLine, TheNearestCommandAndTheJobsValue) {
    std::vector<CommandSummary> commands;
    // Taken from the real commands, so renaming one shows up here as a suggestion that no longer
    // matches.
    for (const auto& command : allCommands()) commands.push_back(command->summary());
    // Covers other case, dropped and swapped letters, and words such as "ls" or "unpack" that are
    // not spelled like their command. An empty or far-off word must give no suggestion rather than
    // the least bad one.
    const std::pair<std::string, std::optional<std::string>> typed[] = {
        {"extract", "extract"}, {"EXTRACT", "extract"}, {"extact", "extract"}, {"unpack", "extract"}, {"wrap", "pack"},
        {"ls", "list"}, {"find", "locate"}, {"remove-mdo", "remove-mod"}, {"instal-mod", "install-mod"}, {"mod", "mods"},
        {"frobnicate", std::nullopt}, {"", std::nullopt}, {"x", std::nullopt},
    };
    for (const auto& [word, meant] : typed) EXPECT_EQ(nearestCommand(word, commands), meant) << word;

    // Text made only of digits counts as a number however long it is: twenty nines overflow 64
    // bits and are still reported as out of range. A sign, a space or a trailing letter makes it
    // not a number.
    const std::tuple<std::string, std::optional<unsigned>, std::string> jobs[] = {
        {"1", 1u, ""}, {"64", 64u, ""}, {"8", 8u, ""},
        {"0", std::nullopt, "--jobs: 0 is out of range; give 1 to 64"},
        {"65", std::nullopt, "--jobs: 65 is out of range; give 1 to 64"},
        {"99999999999999999999", std::nullopt, "--jobs: 99999999999999999999 is out of range; give 1 to 64"},
        {"", std::nullopt, "--jobs: '' is not a number; give 1 to 64"},
        {"4x", std::nullopt, "--jobs: '4x' is not a number; give 1 to 64"},
        {"-1", std::nullopt, "--jobs: '-1' is not a number; give 1 to 64"},
        {" 4", std::nullopt, "--jobs: ' 4' is not a number; give 1 to 64"},
    };
    for (const auto& [text, value, why] : jobs) {
        // Fresh for each row, so an accepted value is also shown to leave no reason behind.
        std::string whyNot;
        EXPECT_EQ(parseJobs(text, whyNot), value) << text;
        EXPECT_EQ(whyNot, why) << text;
    }
}

TEST(Terminal, NamesReachItEscapedAndJsonStaysValid) {
    // Control bytes are escaped because a raw one in a file name would act on the terminal, as
    // \x1b[31m would change its colour. Bytes that are not valid UTF-8 are escaped one by one: c0
    // af would decode to a slash, but UTF-8 forbids that longer form.
    const std::pair<std::string, std::string> shown[] = {
        {"plain/name.smf", "plain/name.smf"},
        {"line\nbreak", "line\\nbreak"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"escape\x1b[31mred", "escape\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                 // valid UTF-8 stays
        {"latin1 caf\xe9", "latin1 caf\\xe9"},          // a byte that is not
        {"cut \xe2\x82", "cut \\xe2\\x82"},             // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},  // an overlong slash
    };
    for (const auto& [name, printed] : shown) EXPECT_EQ(printable(name), printed) << printed;

    // Doubling the backslash keeps one that was in the name apart from one that begins an escape.
    EXPECT_EQ(escapedBytes("a\\b\xff"), "a\\\\b\\xff");
    nlohmann::json object;
    putName(object, "path", "ok/caf\xc3\xa9");
    // JSON text has to be UTF-8, so the bad byte e9 becomes the replacement character, ef bf bd,
    // under "bad", and the exact bytes are kept in escaped form under "badBytes". A valid name
    // gets no such second key.
    putName(object, "bad", "caf\xe9\\x");
    EXPECT_EQ(object["path"], "ok/caf\xc3\xa9");
    EXPECT_FALSE(object.contains("pathBytes"));
    EXPECT_EQ(object["bad"], "caf\xef\xbf\xbd\\x");
    EXPECT_EQ(object["badBytes"], "caf\\xe9\\\\x");
    EXPECT_TRUE(isValidUtf8(jsonText(object)));
}

TEST(Terminal, TheStatusLineIsDrawnOverItselfAndClearedBeforeAnythingElse) {
    // Runs use on a status line that writes to a temporary file and returns every byte written.
    const auto written = [](bool drawn, const std::function<void(StatusLine&)>& use) {
        std::FILE* file = std::tmpfile();
        {
            // The inner scope ends the status line before the file is read, so what its destructor
            // writes is part of the result.
            StatusLine line(file, drawn);
            use(line);
        }
        // The position after the last write is the length of the text; the rewind that follows is
        // also what lets the stream change from writing to reading.
        std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        return text;
    };
    // The second clear, and the destructor after it, find nothing shown and must add nothing.
    const auto twoThenClear = [](StatusLine& line) {
        line.show("Extracting 1 of 2...");
        line.show("name\nwith a break");
        line.clear();
        line.clear();
    };
    // Each show returns to the start of the line and erases to its end before writing, so a
    // shorter text leaves no rest of a longer one. The line break is escaped, since a real one
    // would move to a new row and leave the old one out of reach.
    EXPECT_EQ(written(true, twoThenClear), "\r\x1b[KExtracting 1 of 2...\r\x1b[Kname\\nwith a break\r\x1b[K");
    EXPECT_EQ(written(true, [](StatusLine& line) { line.show("left shown"); }), "\r\x1b[Kleft shown\r\x1b[K") << "cleared at its end";
    EXPECT_EQ(written(true, [](StatusLine& line) { line.clear(); }), "") << "nothing to clear";
    EXPECT_EQ(written(false, twoThenClear), "") << "not a terminal: never drawn";

    // Units are steps of 1000, and the unit is chosen before rounding: 999999 is below a million,
    // so it stays in KB and rounds to 1000. MB has one decimal and is the largest unit, even for
    // 1234567890123 bytes.
    const std::pair<std::uint64_t, std::string> sizes[] = {
        {0, "0 bytes"}, {17, "17 bytes"}, {999, "999 bytes"}, {1000, "1 KB"}, {812345, "812 KB"}, {999999, "1000 KB"},
        {1000000, "1.0 MB"}, {59012345, "59.0 MB"}, {1234567890123ull, "1234567.9 MB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

}  // namespace
}  // namespace tamblet::cli
