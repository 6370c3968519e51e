// tamblet-cli: the jobs of the window from a terminal or a script.
//   tamblet-cli extract SOURCE TARGET   every container below SOURCE (a folder, or .sga archives) to ".wav"/".mp3" below TARGET
//   tamblet-cli pack WAV [BSC]          WAV into a container and a descriptor, side by side
//   tamblet-cli pack-folder SOURCE TARGET  every .wav/.mp3 below SOURCE to ".smf"+".bsc" below TARGET
//   tamblet-cli info PATH...            what each container or sound file holds, and its problems
//   tamblet-cli list ARCHIVE...         the members of the game's .sga archives
//   tamblet-cli decode INPUT [-o OUT]   one sound as a 16-bit PCM .wav file, or to standard output
//   tamblet-cli restore TARGET          put back what the last run into TARGET replaced
//   tamblet-cli locate [--archives]     the game's sound folder, as the window proposes it, or its archives
// Exit codes: cli/outcome.h.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <system_error>

#include "cli/batch_command.h"
#include "cli/decode_command.h"
#include "jobs/game/archive_file_system.h"
#include "cli/info_command.h"
#include "cli/list_command.h"
#include "cli/restore_command.h"
#include "cli/outcome.h"
#include "cli/printable.h"
#include "cli/terminal_view.h"
#include "cli/usage.h"
#include "jobs/game/game_archives.h"
#include "jobs/one_sound/packaging_job.h"
#include "jobs/batch/sound_packing.h"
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

using cli::complain;
using cli::kNothingStarted;
using cli::kSomeFailed;
using cli::kSuccess;

// The default number of files converted at once: one per core, at most 8.
unsigned defaultJobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

int pack(const std::string& wav, std::string descriptor, bool force) {
    const PathStyle style = nativePathStyle();
    if (descriptor.empty()) descriptor = changeExtension(wav, ".bsc", style);
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    std::unique_ptr<InputFile> input;
    try {
        input = fileSystem->openForReading(wav);
    } catch (const std::exception& failure) {
        complain(describeFailure(failure));
        return kNothingStarted;
    }
    if (!force) {
        // pack-folder's rule: only a sound makes a container the game can play.
        try {
            recognizeSound(*input);
        } catch (const FileError& failure) {
            complain(describeFailure(failure));
            return kSomeFailed;
        } catch (const std::exception& notASound) {
            complain(wav + ": " + notASound.what() + " (--force packs it all the same)");
            return kSomeFailed;
        }
    }
    input.reset();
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

// Prints the game's archives that hold sounds, one per line.
int locateGameArchives() {
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    const std::unique_ptr<Registry> registry = makeNativeRegistry();
    try {
        const GameArchives found = findGameArchives(*registry, *fileSystem);
        for (const std::string& unreadable : found.unreadable) complain(unreadable);
        if (!found.gameFound) {
            complain("the game was not found: " + registry->explainNotFound());
            return kSomeFailed;
        }
        if (found.paths.empty()) {
            complain(found.folder.empty() ? "the game's install folder has no WW2" + std::string(1, folderSeparator(fileSystem->style())) + "Archives folder"
                                          : "no archive in " + found.folder + " holds sounds");
            return kSomeFailed;
        }
        for (const std::string& path : found.paths) std::printf("%s\n", cli::printable(path).c_str());
        std::fprintf(stderr, "from %s\n", registry->describeSource().c_str());
        return found.unreadable.empty() ? kSuccess : kSomeFailed;
    } catch (const std::exception& failure) {
        complain(failure.what() + std::string(" (") + registry->describeSource() + ")");
        return kSomeFailed;
    }
}

}  // namespace

// A path the user named must exist; otherwise nothing can start.
bool exists(const std::string& what, const std::string& path, bool folder) {
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str())), error);
    if (folder ? std::filesystem::is_directory(status) : std::filesystem::exists(status)) return true;
    complain(what + " " + path + ": " +
             (std::filesystem::exists(status) ? std::string("not a folder") : folder ? "no such folder" : "no such file or folder"));
    return false;
}

// extract's SOURCE: one folder, or archives (files), never both.
int extract(cli::BatchOptions options, const std::vector<std::string>& sources,
            const std::function<int(const cli::BatchOptions&)>& run) {
    const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
    for (const std::string& source : sources) {
        if (!exists("SOURCE", source, false)) return kNothingStarted;
        if (looksLikeArchive(*fileSystem, source)) options.archives.push_back(source);
    }
    if (options.archives.empty() && sources.size() == 1) {
        if (options.raw) {
            complain("--raw is for archives: " + sources[0] + " is a folder");
            return kNothingStarted;
        }
        options.source = sources[0];
        return run(options);
    }
    if (options.archives.size() != sources.size()) {
        for (const std::string& source : sources)
            if (std::find(options.archives.begin(), options.archives.end(), source) == options.archives.end())
                complain("SOURCE " + source + ": " + (sources.size() > 1 ? "several sources must all be archives (.sga)" : "not a folder"));
        return kNothingStarted;
    }
    return run(options);
}

int run(int argc, char** argv) {
    // No command, or a word that is none: say what there is, before the parser says less.
    if (argc < 2) {
        std::fputs(cli::shortUsage().c_str(), stderr);
        return kNothingStarted;
    }
    if (const std::string first = argv[1]; !first.empty() && first[0] != '-') {
        const auto commands = cli::commandSummaries();
        if (std::none_of(commands.begin(), commands.end(), [&](const cli::CommandSummary& c) { return first == c.name; })) {
            const std::optional<std::string> meant = cli::nearestCommand(first);
            complain("'" + first + "' is not a command" + (meant ? "; did you mean '" + *meant + "'?" : "") +
                     " (tamblet-cli --help lists them)");
            return kNothingStarted;
        }
    }

    CLI::App app{"Unpacks the game's .smf sound containers into .wav/.mp3 files, packs sounds back into .smf "
                 "containers with their .bsc descriptors, and tells what each holds.",
                 "tamblet-cli"};
    app.set_version_flag("--version", std::string("tamblet-cli ") + TAMBLET_VERSION);
    app.require_subcommand(1);
    app.get_formatter()->label("OPTIONS", "OPTIONS");

    cli::BatchOptions extractOptions;
    std::vector<std::string> extractSources;
    std::string extractJobs = std::to_string(defaultJobs());
    CLI::App* extractCommand = app.add_subcommand(
        "extract", "Unpack every .smf file below SOURCE, or in the .sga archives given, into a .wav or .mp3 file at the "
                   "same place below TARGET");
    extractCommand
        ->add_option("SOURCE", extractSources,
                     "Folder searched for .smf files, with its subfolders; or one or more .sga archives, read as one tree")
        ->required()
        ->type_name("");
    // The parser gives every path to SOURCE; the last one is taken for TARGET after parsing.
    extractCommand->add_option("TARGET", extractOptions.target, "Folder that receives the sounds (made when there is something to write)")
        ->type_name("");
    extractCommand->add_flag("--raw", extractOptions.raw,
                             "From archives: write every member as it is stored (descriptors and all), not only the sounds");
    extractCommand->add_option("-j,--jobs", extractJobs, "Files converted at once, 1 to 64 (default: one per core, at most 8)")
        ->type_name("N");
    extractCommand->add_flag("--skip-existing", extractOptions.skipExisting,
                             "Leave outputs that exist as they are (resume a run, keep edited sounds)");
    extractCommand->add_flag("--json", extractOptions.json, "Print one JSON document of every file instead of the log");
    extractCommand->add_flag("--no-backup", extractOptions.noBackup,
                             "Replace existing outputs without keeping them in TARGET/.tamblet-backup");
    extractCommand->add_flag("-q,--quiet", extractOptions.quiet, "No summary line at the end");

    cli::BatchOptions packFolderOptions;
    std::string packFolderJobs = std::to_string(defaultJobs());
    CLI::App* packFolderCommand = app.add_subcommand(
        "pack-folder", "Pack every .wav and .mp3 file below SOURCE into a .smf container and its .bsc descriptor at the "
                       "same place below TARGET");
    packFolderCommand->add_option("SOURCE", packFolderOptions.source, "Folder searched for .wav and .mp3 files, with its subfolders")
        ->required()
        ->type_name("");
    packFolderCommand->add_option("TARGET", packFolderOptions.target,
                                  "Folder that receives the containers and descriptors (made when there is something to write)")
        ->required()
        ->type_name("");
    packFolderCommand->add_option("-j,--jobs", packFolderJobs, "Files packed at once, 1 to 64 (default: one per core, at most 8)")
        ->type_name("N");
    packFolderCommand->add_flag("--json", packFolderOptions.json, "Print one JSON document of every file instead of the log");
    packFolderCommand
        ->add_option("--changed-from", packFolderOptions.changedFrom,
                     "Pack only the sounds that differ from their originals: the containers at the same paths below this "
                     "folder, or in this .sga archive (give the option once for each archive); name sounds whose format "
                     "differs from their original's")
        ->type_name("ORIGINALS")
        ->expected(1);  // several archives: the option once for each
    packFolderCommand->add_flag("--strict", packFolderOptions.strict,
                                "Skip a sound whose format differs from its original's, or that the game is unlikely to play, "
                                "instead of only naming it");
    packFolderCommand->add_flag("--dry-run", packFolderOptions.dryRun, "Tell what would be packed, and why not; write nothing");
    packFolderCommand->add_flag("--no-backup", packFolderOptions.noBackup,
                                "Replace existing containers and descriptors without keeping them in TARGET/.tamblet-backup");
    packFolderCommand->add_flag("-q,--quiet", packFolderOptions.quiet, "No summary line at the end");

    std::string wav, descriptor;
    bool force = false;
    CLI::App* packCommand = app.add_subcommand(
        "pack", "Pack WAV into a .smf container and its .bsc descriptor; the container goes beside the descriptor");
    packCommand->add_option("WAV", wav, "The sound file to pack")->required()->type_name("");
    packCommand->add_option("BSC", descriptor, "Descriptor to write (default: WAV's name with .bsc, in WAV's folder)")->type_name("");
    packCommand->add_flag("--force", force, "Pack WAV even when it is no WAVE or MPEG audio file");

    std::vector<std::string> infoPaths;
    bool infoJson = false;
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Tell what each .smf container (also inside .sga archives), .wav/.mp3 sound or .bsc descriptor holds (format, rate, channels, length, "
                "the name it carries) and name damaged ones");
    infoCommand->add_option("PATH", infoPaths, "A file, or a folder whose containers, sounds and descriptors are all examined")
        ->required()
        ->type_name("");
    infoCommand->add_flag("--json", infoJson, "Print one JSON document instead of the aligned lines");

    std::vector<std::string> listArchives;
    bool listJson = false;
    CLI::App* listCommand = app.add_subcommand(
        "list", "List the members of .sga archives: size, stored size, storage, and the path extract gives each");
    listCommand->add_option("ARCHIVE", listArchives, "An archive of the game (.sga)")->required()->type_name("");
    listCommand->add_flag("--json", listJson, "Print one JSON document instead of the lines");

    std::string decodeInput, decodeOutput;
    CLI::App* decodeCommand = app.add_subcommand(
        "decode", "Decode one sound (.smf, .wav, .mp3, or ARCHIVE.sga:MEMBER) into a 16-bit PCM .wav file");
    decodeCommand->add_option("INPUT", decodeInput, "The sound; a member of an archive as ARCHIVE.sga:sound\\path\\name.smf")
        ->required()
        ->type_name("");
    decodeCommand->add_option("-o,--output", decodeOutput, "The .wav file to write, or - for standard output (the default when it is not a terminal)")
        ->type_name("OUT");

    std::string restoreTarget, restoreStamp;
    bool restoreList = false;
    CLI::App* restoreCommand = app.add_subcommand(
        "restore", "Put back the files that the last extract or pack-folder into TARGET replaced (kept in TARGET/.tamblet-backup)");
    restoreCommand->add_option("TARGET", restoreTarget, "The target folder of that run")->required()->type_name("");
    restoreCommand->add_option("--run", restoreStamp, "The run to put back, as --list names it (default: the last)")->type_name("STAMP");
    restoreCommand->add_flag("--list", restoreList, "List the runs kept, with their numbers of files");

    bool locateArchives = false;
    CLI::App* locateCommand =
        app.add_subcommand("locate", "Print the game's sound folder, found through its install folder in a Wine or Proton prefix");
    locateCommand->add_flag("--archives", locateArchives, "Print the game's .sga archives that hold sounds instead, one per line");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kSuccess : kNothingStarted;
    }

    const auto batch = [](cli::BatchOptions options, const std::string& jobs, cli::BatchKind kind) {
        std::string whyNot;
        const std::optional<unsigned> parsed = cli::parseJobs(jobs, whyNot);
        if (!parsed) {
            complain(whyNot);
            return kNothingStarted;
        }
        options.jobs = *parsed;
        if (options.archives.empty() && !exists("SOURCE", options.source, true)) return kNothingStarted;
        return cli::runBatchCommand(options, kind);
    };
    if (*extractCommand) {
        if (extractOptions.target.empty() && extractSources.size() > 1) {
            extractOptions.target = extractSources.back();
            extractSources.pop_back();
        }
        if (extractOptions.target.empty()) {
            complain("extract needs a SOURCE and a TARGET (tamblet-cli extract --help)");
            return kNothingStarted;
        }
        return extract(extractOptions, extractSources, [&](const cli::BatchOptions& options) {
            return batch(options, extractJobs, cli::BatchKind::Extract);
        });
    }
    if (*decodeCommand) {
        if (decodeOutput.empty()) {
            if (cli::isTerminal(stdout)) {
                complain("decode: standard output is a terminal; give -o OUT.wav, or pipe it to a player (tamblet-cli decode INPUT | aplay)");
                return kNothingStarted;
            }
            decodeOutput = "-";
        }
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return cli::runDecode(*fileSystem, decodeInput, decodeOutput, stdout);
    }
    if (*restoreCommand) {
        if (!exists("TARGET", restoreTarget, true)) return kNothingStarted;
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return cli::runRestore(*fileSystem, restoreTarget, restoreStamp, restoreList, stdout, stderr);
    }
    if (*listCommand) {
        for (const std::string& path : listArchives)
            if (!exists("ARCHIVE", path, false)) return kNothingStarted;
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return cli::runList(*fileSystem, listArchives, listJson, stdout, stderr);
    }
    if (*packFolderCommand) return batch(packFolderOptions, packFolderJobs, cli::BatchKind::PackFolder);
    if (*locateCommand) return locateArchives ? locateGameArchives() : locate();
    if (*infoCommand) {
        for (const std::string& path : infoPaths)
            if (!exists("PATH", path, false)) return kNothingStarted;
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
