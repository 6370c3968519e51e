// tamblet-cli: the two jobs of the window from a terminal or a script.
//   tamblet-cli extract SOURCE TARGET   every container below SOURCE to ".wav"/".mp3" below TARGET
//   tamblet-cli pack WAV [BSC]          WAV into a container and a descriptor, side by side
//   tamblet-cli pack-folder SOURCE TARGET  every .wav/.mp3 below SOURCE to ".smf"+".bsc" below TARGET
//   tamblet-cli info PATH...            what each container or sound file holds, and its problems
//   tamblet-cli locate                  the game's sound folder, as the window proposes it
// Exit codes: 0 all done, 1 some file failed or a folder could not be listed,
// 2 usage error, 130 interrupted (143 on SIGTERM).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>
#include <system_error>

#include "cli/info_command.h"
#include "cli/printable.h"
#include "cli/interrupt.h"
#include "cli/terminal_view.h"
#include "formats/container_facts.h"
#include "jobs/head_reader.h"
#include "jobs/batch_packing_job.h"
#include "jobs/extraction_job.h"
#include "jobs/packaging_job.h"
#include "jobs/sound_packing.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "platform/native.h"
#include "ui/main_form.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32_text.h"
#endif

namespace {

using namespace tamblet;

constexpr int kSuccess = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

void complain(const std::string& text) { std::fprintf(stderr, "tamblet-cli: %s\n", cli::printable(text).c_str()); }

// A path from UTF-8 text, on every system.
std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::path(reinterpret_cast<const char8_t*>(utf8.c_str())); }

// Makes the target folder with its parents when it is missing, and says so.
bool ensureTargetFolder(const std::string& target) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(pathOf(target), error);
    if (std::filesystem::is_directory(status)) return true;
    if (std::filesystem::exists(status)) {
        complain("cannot create target folder " + target + ": a file of that name is in the way");
        return false;
    }
    std::error_code ignored;
    if (!std::filesystem::create_directories(pathOf(target), error) && !std::filesystem::is_directory(pathOf(target), ignored)) {
        complain("cannot create target folder " + target + ": " +
                 (error ? error.message() : std::string("a file is in the way on its path")));
        return false;
    }
    std::fprintf(stderr, "Created target folder %s\n", cli::printable(target).c_str());
    return true;
}

struct ExtractOptions {
    std::string source, target;
    unsigned jobs = 1;
    bool skipExisting = false;
    bool json = false;
    bool quiet = false;
};

// The default number of files converted at once: one per core, at most 8.
unsigned defaultJobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// What is wrong with a container, "" for nothing: damaged ones are extracted all the same, only named.
std::string containerProblems(const std::string&, std::span<const std::uint8_t> head, InputFile& container) {
    // From the bytes already read; the file itself only beyond them.
    const smf::ContainerFacts facts = smf::examineContainer(headThenFile(head, kInspectedHead, container), container.size());
    std::string problems;
    for (const std::string& problem : facts.problems) problems += (problems.empty() ? "" : "; ") + problem;
    return problems;
}

// Extraction or batch packing, from a terminal.
int runBatch(const ExtractOptions& options, ExtractionOutcome (*job)(ExtractionContext), const ContainerInspector& inspect) {
    const auto started = std::chrono::steady_clock::now();
    if (!ensureTargetFolder(options.target)) return kSomeFailed;
    // Both live until the program ends: the signals' thread may use them until then.
    static const std::shared_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    static AbortFlag abort;
    cli::abortOnInterrupt(abort, [] { fileSystem->abandonWrites(); });
    NoEvents events;
    cli::TerminalView view(options.source, options.target, stdout, stderr,
                           {cli::progressWanted(stderr), options.json, options.quiet});
    ExtractionContext context{view, *fileSystem, events, abort, inspect, options.jobs, options.skipExisting};
    const ExtractionOutcome outcome = job(context);
    view.finish(outcome, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (cli::wasInterrupted()) return kInterrupted;
    if (!outcome.started || outcome.skipped > 0 || outcome.unlistedFolders > 0) return kSomeFailed;
    return kSuccess;
}

int pack(const std::string& wav, std::string descriptor, bool force) {
    const PathStyle style = nativePathStyle();
    if (descriptor.empty()) descriptor = changeExtension(wav, ".bsc", style);
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    if (!force) {
        // pack-folder's rule: only a sound makes a container the game can play.
        try {
            const std::unique_ptr<InputFile> input = fileSystem->openForReading(wav);
            try {
                recognizeSound(*input);
            } catch (const FileError&) {
                throw;
            } catch (const std::exception& notASound) {
                complain(wav + ": " + notASound.what() + " (--force packs it all the same)");
                return kSomeFailed;
            }
        } catch (const std::exception& failure) {
            complain(describeFailure(failure));
            return kSomeFailed;
        }
    }
    try {
        const PackedFiles files = packSound(*fileSystem, wav, descriptor);
        std::printf("%s\n%s\n", cli::printable(files.containerPath).c_str(), cli::printable(files.descriptorPath).c_str());
        return kSuccess;
    } catch (const std::exception& failure) {
        complain(describeFailure(failure));
        return kSomeFailed;
    }
}

// Prints the folder the window proposes as its source, and where it came from.
int locate() {
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    const std::unique_ptr<Registry> registry = makeNativeRegistry();
    try {
        const ui::SourceFolderChoice choice = ui::chooseSourceFolder(*registry, *fileSystem, "");
        if (!choice.fromGame) {
            complain("the game's sound folder was not found: " + registry->explainNotFound());
            return kSomeFailed;
        }
        std::printf("%s\n", cli::printable(choice.folder).c_str());
        std::fprintf(stderr, "from %s\n", registry->describeSource().c_str());
        return kSuccess;
    } catch (const std::exception& failure) {
        complain(failure.what() + std::string(" (") + registry->describeSource() + ")");
        return kSomeFailed;
    }
}

}  // namespace

int run(int argc, char** argv) {
    CLI::App app{"Unpacks the game's .smf sound containers into .wav/.mp3 files, and packs a .wav back "
                 "into a .smf container with its .bsc descriptor.",
                 "tamblet-cli"};
    app.set_version_flag("--version", std::string("tamblet-cli ") + TAMBLET_VERSION);
    app.require_subcommand(1);

    ExtractOptions extractOptions;
    extractOptions.jobs = defaultJobs();
    CLI::App* extractCommand = app.add_subcommand(
        "extract", "Unpack every .smf file below SOURCE into a .wav or .mp3 file at the same place below TARGET");
    extractCommand->add_option("SOURCE", extractOptions.source, "Folder searched for .smf files, with its subfolders")
        ->required()
        ->check(CLI::ExistingDirectory);
    extractCommand->add_option("TARGET", extractOptions.target, "Folder that receives the sounds (created when missing)")
        ->required();
    extractCommand->add_option("-j,--jobs", extractOptions.jobs, "Files converted at once (default: one per core, at most 8)")
        ->check(CLI::Range(1u, 64u));
    extractCommand->add_flag("--skip-existing", extractOptions.skipExisting,
                             "Leave outputs that exist as they are (resume a run, keep edited sounds)");
    extractCommand->add_flag("--json", extractOptions.json, "Print one JSON document of every file instead of the log");
    extractCommand->add_flag("-q,--quiet", extractOptions.quiet, "No summary line at the end");

    ExtractOptions packFolderOptions;
    packFolderOptions.jobs = defaultJobs();
    CLI::App* packFolderCommand = app.add_subcommand(
        "pack-folder", "Pack every .wav and .mp3 file below SOURCE into a .smf container and its .bsc descriptor at the "
                       "same place below TARGET");
    packFolderCommand->add_option("SOURCE", packFolderOptions.source, "Folder searched for .wav and .mp3 files, with its subfolders")
        ->required()
        ->check(CLI::ExistingDirectory);
    packFolderCommand->add_option("TARGET", packFolderOptions.target, "Folder that receives the containers and descriptors (created when missing)")
        ->required();
    packFolderCommand->add_option("-j,--jobs", packFolderOptions.jobs, "Files packed at once (default: one per core, at most 8)")
        ->check(CLI::Range(1u, 64u));
    packFolderCommand->add_flag("--json", packFolderOptions.json, "Print one JSON document of every file instead of the log");
    packFolderCommand->add_flag("-q,--quiet", packFolderOptions.quiet, "No summary line at the end");

    std::string wav, descriptor;
    bool force = false;
    CLI::App* packCommand = app.add_subcommand(
        "pack", "Pack WAV into a .smf container and its .bsc descriptor; the container goes beside the descriptor");
    packCommand->add_option("WAV", wav, "The sound file to pack")->required();
    packCommand->add_option("BSC", descriptor, "Descriptor to write (default: WAV's name with .bsc, in WAV's folder)");
    packCommand->add_flag("--force", force, "Pack WAV even when it is no WAVE or MPEG audio file");

    std::vector<std::string> infoPaths;
    bool infoJson = false;
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Tell what each .smf container or .wav/.mp3 file holds (format, rate, channels, length) and name damaged ones");
    infoCommand->add_option("PATH", infoPaths, "A container, a sound file, or a folder whose containers are all examined")
        ->required()
        ->check(CLI::ExistingPath);
    infoCommand->add_flag("--json", infoJson, "Print one JSON document instead of the aligned lines");

    CLI::App* locateCommand =
        app.add_subcommand("locate", "Print the game's sound folder, found through its install folder in a Wine or Proton prefix");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kSuccess : kUsageError;
    }

    if (*extractCommand) return runBatch(extractOptions, runExtractionJob, containerProblems);
    if (*packFolderCommand) return runBatch(packFolderOptions, runBatchPackingJob, nullptr);
    if (*locateCommand) return locate();
    if (*infoCommand) {
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return cli::runInfo(*fileSystem, infoPaths, infoJson, stdout, stderr);
    }
    return pack(wav, descriptor, force);
}

// Whatever a command printed must have reached standard output (a full disk,
// a closed pipe): otherwise the result is lost, and the exit code says so.
int checkedStandardOutput(int exitCode) {
    // A failure while the stream flushed earlier is known only by its flag.
    const bool failedBefore = std::ferror(stdout) != 0;
    if (std::fflush(stdout) == 0 && !failedBefore) return exitCode;
    complain(std::string("cannot write to standard output: ") + (failedBefore ? "a write failed" : std::strerror(errno)));
    return exitCode == kSuccess ? kSomeFailed : exitCode;
}

// No failure of any library ends the program without a word.
int runChecked(int argc, char** argv) {
    try {
        return checkedStandardOutput(run(argc, argv));
    } catch (const std::exception& failure) {
        complain(std::string("internal error: ") + failure.what());
    } catch (...) {
        complain("internal error");
    }
    return kSomeFailed;
}

#ifdef _WIN32
// Windows hands the arguments over as UTF-16; the core works in UTF-8.
int main() {
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(tamblet::win32::narrow(wide[i]));
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return runChecked(count, argv.data());
}
#else
int main(int argc, char** argv) { return runChecked(argc, argv); }
#endif
