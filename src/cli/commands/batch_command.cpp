#include "cli/commands/batch_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "jobs/archives/archive_file_system.h"
#include "cli/inputs/arguments.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/usage.h"
#include "cli/terminal/interrupt.h"
#include "cli/terminal/printable.h"
#include "cli/terminal/terminal_view.h"
#include "formats/container_facts.h"
#include "jobs/batch/batch_packing_job.h"
#include "jobs/batch/extraction_job.h"
#include "jobs/files/find_files.h"
#include "jobs/files/backups.h"
#include "jobs/batch/head_reader.h"
#include "audio/sound_conversion.h"
#include "jobs/batch/originals.h"
#include "jobs/archives/game_archives.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/originals_source.h"
#include "formats/sound_file_name.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"
#include "platform/report_text.h"

namespace tamblet::cli {
namespace {

// A path from UTF-8 text, on every system.
std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::path(reinterpret_cast<const char8_t*>(utf8.c_str())); }

// Makes the target folder with its parents, and says so. madeTop becomes the
// highest folder it made: what is removed again when the run writes nothing into it.
bool makeTargetFolder(const std::string& target, std::string& madeTop) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(pathOf(target), error);
    if (std::filesystem::is_directory(status)) return true;
    if (std::filesystem::exists(status)) {
        complain("cannot create target folder " + target + ": a file of that name is in the way");
        return false;
    }
    std::error_code ignored;
    std::filesystem::path top = pathOf(target);
    while (top.has_parent_path() && top.parent_path() != top && !std::filesystem::exists(top.parent_path(), ignored)) top = top.parent_path();
    if (!std::filesystem::create_directories(pathOf(target), error) && !std::filesystem::is_directory(pathOf(target), ignored)) {
        complain("cannot create target folder " + target + ": " +
                 (error ? error.message() : std::string("a file is in the way on its path")));
        return false;
    }
    std::fprintf(stderr, "Created target folder %s\n", printable(target).c_str());
    madeTop = reinterpret_cast<const char*>(top.u8string().c_str());
    return true;
}

// A target folder made for a run that wrote nothing into it (every file
// skipped) is not left behind: removed again when it holds only empty folders.
void removeUnusedTarget(const std::string& target, const std::string& madeTop) {
    if (madeTop.empty()) return;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(pathOf(madeTop), error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        if (!entry->is_directory(error)) return;
    if (error || std::filesystem::remove_all(pathOf(madeTop), error) == static_cast<std::uintmax_t>(-1) || error) return;
    std::fprintf(stderr, "Removed target folder %s again: nothing was written into it\n", printable(target).c_str());
}

// What is wrong with a container, "" for nothing: damaged ones are extracted all the same, only named.
std::string containerProblems(const std::string&, std::span<const std::uint8_t> head, InputFile& container) {
    // From the bytes already read; the file itself only beyond them.
    const smf::ContainerFacts facts = smf::examineContainer(headThenFile(head, kInspectedHead, container), container.size());
    std::string problems;
    for (const std::string& problem : facts.problems) problems += (problems.empty() ? "" : "; ") + problem;
    return problems;
}

// The parts of archives a run was given (ARCHIVE.sga:FOLDER or :MEMBER, as
// the archive names them, either slash, any case): a member is taken when it
// is a part or lies below one; an archive named with no part is taken whole.
class ArchiveParts {
public:
    explicit ArchiveParts(const std::vector<std::pair<std::string, std::string>>& parts) {
        for (auto [archive, part] : parts) {
            std::replace(part.begin(), part.end(), '/', '\\');
            while (!part.empty() && part.back() == '\\') part.pop_back();
            parts_.push_back({archive, asciiLowerCase(part)});
        }
    }

    bool takes(const sga::Archive& archive, const sga::Member& member) {
        const std::string lower = asciiLowerCase(member.path());
        bool named = false, taken = false;
        for (Part& part : parts_) {
            if (part.archive != archive.path()) continue;
            named = true;
            const std::string& path = part.lowerPath;
            if (path.empty() || lower == path || (lower.starts_with(path) && lower[path.size()] == '\\')) {
                ++part.matched;
                taken = true;
            }
        }
        return !named || taken;
    }

    /// The first part that matched no member.
    std::optional<std::size_t> unmatched() const {
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (parts_[i].matched == 0) return i;
        return std::nullopt;
    }

private:
    struct Part {
        std::string archive, lowerPath;
        std::size_t matched = 0;
    };
    std::vector<Part> parts_;
};

// The .sga archives below folder, in search order.
std::vector<std::string> archivesBelow(FileSystem& fileSystem, const std::string& folder) {
    std::vector<std::string> files;
    NoEvents events;
    AbortFlag abort;
    FindFiles({fileSystem, events, abort}, withFinalSeparator(folder, fileSystem.style()), "*.sga", files);
    return files;
}

// A path as a POSIX shell takes it back: in single quotes when it holds anything but plain characters.
std::string shellQuoted(const std::string& path) {
#ifdef _WIN32
    return path.find_first_of(" &()^") == std::string::npos ? path : "\"" + path + "\"";
#endif
    if (!path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:,") == std::string::npos)
        return path;
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// How many files below folder the other job would take: arguments swapped
// ("extract edited gamecopy") are the likeliest reason for finding nothing.
std::size_t countOtherJobsFiles(FileSystem& fileSystem, const std::string& folder, BatchKind kind) {
    const PathStyle style = fileSystem.style();
    std::vector<std::string> files;
    NoEvents events;
    AbortFlag abort;
    FindFiles({fileSystem, events, abort}, withFinalSeparator(folder, style), kind == BatchKind::Extract ? "*.*" : "*.smf", files);
    if (kind == BatchKind::Extract) std::erase_if(files, [&](const std::string& path) { return !isSoundFileName(path, style); });
    return files.size();
}

}  // namespace

namespace {

// Where the sounds are read from: the SOURCE folder on the disk, or archives
// (named, or through a module) read in place.
struct BatchSource {
    std::shared_ptr<ArchiveFileSystem> archives;  // null for a folder
    std::string shown;                            // SOURCE, or the archives' root, as the log names it
};

// The source named by options, checked before any work; nullopt after saying why.
std::optional<BatchSource> openSource(FileSystem& fileSystem, const BatchOptions& options) {
    BatchSource source{nullptr, options.source};
    if (options.module.chosen()) {
        std::optional<ModuleView> view = openChosenModule(fileSystem, options.module);
        if (!view) return std::nullopt;
        source.archives = view->files;
        source.shown = source.archives->rootFolder();
        source.shown.pop_back();
    } else if (!options.archives.empty()) {
        try {
            ArchiveParts parts(options.archiveParts);
            source.archives = openArchives(fileSystem, options.archives,
                                           options.archiveParts.empty()
                                               ? nullptr
                                               : ArchiveFileSystem::MemberFilter([&parts](const sga::Archive& archive, const sga::Member& member) {
                                                     return parts.takes(archive, member);
                                                 }));
            if (const std::optional<std::size_t> unmatched = parts.unmatched()) {
                const auto& [archive, part] = options.archiveParts[*unmatched];
                complain(archive + ": no member or folder " + part + " (tamblet-cli list shows them)");
                return std::nullopt;
            }
        } catch (const FileError& failure) {
            complain(describeFailure(failure));  // an archive that cannot be read at all: nothing can start
            return std::nullopt;
        }
        source.shown = archivesRoot(options.archives);
    } else {
        std::string whyNot;
        fileSystem.enumerate(withFinalSeparator(options.source, fileSystem.style()) + "*", kDirectory, &whyNot);
        if (!whyNot.empty()) {
            complain("cannot read SOURCE " + options.source + ": " + whyNot);
            return std::nullopt;
        }
    }
    return source;
}

// The originals the sounds are compared with: folders (of containers, or of
// plain extracted sounds) and archives, the first named winning where two
// hold one path; each told on standard error. Null without --changed-from;
// false after saying why they cannot be read.
bool gatherOriginals(FileSystem& fileSystem, const BatchOptions& options, std::unique_ptr<Originals>& originals,
                     std::vector<std::shared_ptr<ArchiveFileSystem>>& originalArchives) {
    std::vector<std::string> from = options.changedFrom;
    std::optional<ModuleView> gameView;  // the game's sounds through its module, after the named originals
    if (options.changedFromGame || !options.game.empty()) {
        const std::unique_ptr<Registry> registry = makeNativeRegistry();
        std::string install = options.game, whyNot;
        if (install.empty()) install = gameInstallFolder(*registry, fileSystem, whyNot).value_or("");
        if (install.empty()) {
            complain("--changed-from-game: " + whyNot + " (--changed-from names originals)");
            return false;
        }
        if (const std::optional<ModuleOnDisk> module = gameModule(fileSystem, install, whyNot)) {
            gameView = openModuleView(fileSystem, install, module->module, module->path);
        } else {
            // No module to read them through: the archives of sounds, in folder order.
            const GameArchives game = findGameArchives(*registry, fileSystem);
            if (!options.game.empty() || game.paths.empty()) {
                complain("--changed-from-game: " + whyNot + " (--changed-from names originals)");
                return false;
            }
            from.insert(from.end(), game.paths.begin(), game.paths.end());
        }
    }
    OpenedOriginals opened;
    try {
        opened = openOriginals(fileSystem, from, gameView ? &*gameView : nullptr);
    } catch (const OriginalsUnusable& unusable) {
        complain(std::string("--changed-from ") + unusable.what());
        return false;
    } catch (const FileError& failure) {
        complain(describeFailure(failure));  // originals that cannot be read: nothing can be compared
        return false;
    }
    for (const std::string& problem : opened.leftOut) complain("left out: " + problem);
    for (const std::string& found : opened.found) std::fprintf(stderr, "originals: %s\n", printable(found).c_str());
    if (!opened.originals) return true;
    originals = std::move(opened.originals);
    originalArchives = std::move(opened.archives);
    if (originals->size() == 0) complain("warning: the originals hold no .smf, .wav or .mp3 file: every sound counts as new");
    return true;
}

// Why a run found nothing to do, where the likely reason can be told: archives
// without containers, an install whose sounds are all in archives, or the
// arguments of the other job.
void explainNothingFound(FileSystem& fileSystem, const BatchOptions& options, BatchKind kind, const BatchSource& source) {
    if (source.archives) {
        if (const std::size_t members = source.archives->members().size(); members > 0 && !options.raw)
            complain(source.shown + " holds " + std::to_string(members) + (members == 1 ? " member" : " members") +
                     " but no .smf file: --raw writes every member as it is");
    } else if (const std::vector<std::string> found = archivesBelow(fileSystem, options.source); kind == BatchKind::Extract && !found.empty()) {
        // An install as the game ships it: every sound is in its archives.
        std::string named;
        for (std::size_t i = 0; i < found.size() && i < 3; ++i) named += " " + shellQuoted(found[i]);
        complain(options.source + " holds " + std::to_string(found.size()) + (found.size() == 1 ? " .sga archive" : " .sga archives") +
                 " but no .smf file; extract from the archives: tamblet-cli extract" + named + (found.size() > 3 ? " ..." : "") + " " +
                 shellQuoted(options.target));
    } else if (const std::size_t other = countOtherJobsFiles(fileSystem, options.source, kind); other > 0) {
        const std::string count = std::to_string(other), files = other == 1 ? " file" : " files";
        complain(kind == BatchKind::Extract
                     ? options.source + " holds " + count + " .wav/.mp3" + files + ": to pack them, use pack-folder"
                     : options.source + " holds " + count + " .smf" + files + ": to unpack them, use extract");
    }
}

}  // namespace

int runBatchCommand(const BatchOptions& options, BatchKind kind) {
    const auto started = std::chrono::steady_clock::now();
    // Both outlive the program's static objects: the signals' thread may use
    // them until the process is gone, also while exit destroys the rest.
    static FileSystem* const fileSystem = makeNativeFileSystem().release();
    static AbortFlag abort;

    // Archives are read through a file system of their own; the outputs go to the disk.
    const std::optional<BatchSource> source = openSource(*fileSystem, options);
    if (!source) return kNothingStarted;
    std::vector<std::shared_ptr<ArchiveFileSystem>> originalArchives;
    std::unique_ptr<Originals> originals;
    if (!gatherOriginals(*fileSystem, options, originals, originalArchives)) return kNothingStarted;

    const InterruptGuard interrupts(abort, [] { fileSystem->abandonWrites(); });
    NoEvents events;
    TerminalOptions terminal{progressWanted(stderr), options.json, options.quiet};
    if (kind == BatchKind::PackFolder) terminal.done = "packed";
    terminal.comparing = originals != nullptr;
    terminal.dryRun = options.dryRun;
    TerminalView view(source->shown, options.target, stdout, stderr, terminal);
    BackupRun backups(*fileSystem, withFinalSeparator(options.target, fileSystem->style()), backupStamp(std::chrono::system_clock::now()));
    BatchContext context{view, *fileSystem, events, abort, source->shown, options.target};
    context.inspect = kind == BatchKind::Extract ? ContainerInspector(containerProblems) : nullptr;
    context.jobs = options.jobs;
    context.keepExisting = options.skipExisting;
    std::string madeTop;  // the highest folder made for the target, if any
    context.makeTarget = [&madeTop](const std::string& target) { return makeTargetFolder(target, madeTop); };
    context.sourceFileSystem = source->archives.get();
    context.backups = options.noBackup ? nullptr : &backups;
    context.dryRun = options.dryRun;
    context.originals = originals.get();
    context.strict = options.strict;
    context.adjusting.toOriginalFormat = originals != nullptr && !options.keepFormat;
    context.adjusting.matchLoudness = options.matchLoudness;
    context.adjusting.formatOfNew = options.formatOfNew;
    context.adjusting.fadeEdgesMs = options.fadeEdgesMs;
    context.adjusting.checkEdits = !options.noChecks;
    context.adjusting.checkLimits.lengthShare = options.lengthTolerance / 100;
    context.keepEarlierAbort = true;
    if (source->archives) context.shownPath = [archives = source->archives](const std::string& path) { return archives->memberName(path); };
    const BatchOutcome outcome = options.raw                  ? runCopyJob(context)
                                      : kind == BatchKind::Extract ? runExtractionJob(context)
                                                                   : runBatchPackingJob(context);
    std::string backupFolder = backups.folder();
    if (!backupFolder.empty()) backupFolder.pop_back();  // shown without its final separator
    if (outcome.converted == 0 && !options.dryRun) removeUnusedTarget(options.target, madeTop);
    view.finish(outcome, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), backupFolder);

    // The summary said whether the run was cut short; the exit code says the same.
    if (outcome.aborted) return kInterrupted;
    if (outcome.targetUnusable) return kNothingStarted;
    if (outcome.found == 0) {
        explainNothingFound(*fileSystem, options, kind, *source);
        return kSomeFailed;
    }
    if (outcome.skipped > 0 || outcome.unlistedFolders > 0) return kSomeFailed;
    return kSuccess;
}

int startBatchCommand(BatchOptions options, const JobsOption& jobs, BatchKind kind) {
    const std::optional<unsigned> parsed = jobs.value();
    if (!parsed) return kNothingStarted;
    options.jobs = *parsed;
    std::string whyNot;
    if (!options.formatTyped.empty() && !(options.formatOfNew = audio::parseTargetFormat(options.formatTyped, whyNot))) {
        complain("--format " + whyNot);
        return kNothingStarted;
    }
    if (options.fadeEdgesMs > 0 && options.changedFrom.empty() && !options.changedFromGame && options.game.empty()) {
        complain("--fade-edges needs the originals the clicks are found against: --changed-from ORIGINALS or --changed-from-game");
        return kNothingStarted;
    }
    if (options.matchLoudness && options.changedFrom.empty() && !options.changedFromGame && options.game.empty()) {
        complain("--match-loudness needs the originals: --changed-from ORIGINALS or --changed-from-game");
        return kNothingStarted;
    }
    if (options.archives.empty() && !options.module.chosen() && !requireExisting("SOURCE", options.source, true)) return kNothingStarted;
    return runBatchCommand(options, kind);
}

}  // namespace tamblet::cli
