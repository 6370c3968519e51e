/*
 * Packs a folder tree into one .sga archive. A run refuses unusable arguments first, then lists
 * the files, and makes the archive's folder once those checks have passed. writeArchive does the
 * packing, steered by an ArchivePacking that carries the job count, the backups and a progress
 * callback; an interrupt reaches it through a shared AbortFlag. The result can go out twice: as
 * JSON on stdout when asked for, and as a summary on stderr unless silenced. Folders that could
 * not be listed do not stop the packing, but they turn the exit code into kSomeFailed.
 */
#include "cli/commands/commands.h"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "jobs/files/make_folders.h"
#include "cli/inputs/arguments.h"
#include "cli/inputs/command_options.h"
#include "cli/terminal/interrupt.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "cli/terminal/status_line.h"
#include "cli/inputs/jobs_option.h"
#include "jobs/files/backups.h"
#include "jobs/archives/archive_packing.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"

namespace tamblet::cli {
namespace {

class PackArchiveCommand final : public Command {
public:
    CommandSummary summary() const override { return {"pack-archive", "FOLDER ARCHIVE", "every file below FOLDER -> one .sga archive"}; }

    // Binds the arguments to fields of this object, which the parser fills later. So run() has to
    // come after parsing, and the object has to live from here until run() returns.
    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "pack-archive", "Write every file below FOLDER into ARCHIVE (.sga, the game's version 4), at its path below FOLDER; "
                            "names beginning with \".\" and hidden folders are left out");
        command.option("FOLDER", folder_, "The folder tree to pack").required().typeName("");
        command.option("ARCHIVE", archive_, "The archive to write (an existing one is kept in .tamblet-backup beside it)")
            .required()
            .typeName("");
        jobs_.declare(command, "Members compressed");
        command.flag("--json", json_, "Print one JSON document of what was written");
        command.flag("-q,--quiet", quiet_, "No summary line at the end");
        return command.parser();
    }

    int run() override {
        const std::optional<unsigned> jobs = jobs_.value();
        if (!jobs) return kNothingStarted;
        if (!requireExisting("FOLDER", folder_, true)) return kNothingStarted;
        const std::unique_ptr<FileSystem> files = makeNativeFileSystem();
        const PathStyle style = files->style();
        if (files->folderExists(archive_)) {
            complain("ARCHIVE " + archive_ + ": a folder of that name exists");
            return kNothingStarted;
        }
        if (!hasExtension(archive_, ".sga", style)) {
            complain("ARCHIVE " + archive_ + ": name it .sga; the game reads only archives named so");
            return kNothingStarted;
        }
        // Filled by filesBelow with each folder it could not list and the reason. Packing goes on
        // with the files that were found; the end of run() looks at this list again to choose the
        // exit code.
        std::vector<std::pair<std::string, std::string>> unlisted;
        const std::vector<ArchiveSource> sources = filesBelow(*files, folder_, &unlisted);
        for (const auto& [folder, reason] : unlisted) complain("cannot list " + folder + ": " + reason);
        if (sources.empty()) {
            complain("nothing to pack: no files below " + folder_);
            return kSomeFailed;
        }
        // The archive must not pack itself.
        for (const ArchiveSource& source : sources)
            if (files->sameFile(source.filePath, archive_)) {
                complain("ARCHIVE " + archive_ + " is below FOLDER; it would be packed into itself");
                return kNothingStarted;
            }

        try {
            // Comes after the refusals above, so that a refused command line leaves no new folders
            // behind.
            makeFoldersFor(*files, archive_);
        } catch (const FileError& failure) {
            complain(describeFailure(failure));
            return kNothingStarted;
        }
        AbortFlag abort;
        // Declared after the flag and the file system it refers to, so it is destroyed before
        // them. On an interrupt the callback also tells the file system to give up its unfinished
        // writes.
        const InterruptGuard interrupts(abort, [&] { files->abandonWrites(); });
        // A bare name is in the current folder: its backup goes below "./", under its own name.
        const std::string archivePath = withFolder(archive_, style);
        // The stamp names a moment of the calendar, hence system_clock here, while the duration
        // below is taken from steady_clock, which does not jump when the clock is set.
        BackupRun backups(*files, std::string(folderPart(archivePath, style)), backupStamp(std::chrono::system_clock::now()));
        StatusLine status(stderr);
        ArchivePacking how;
        how.jobs = *jobs;
        // A plain pointer: backups has to outlive the writeArchive call.
        how.backups = &backups;
        how.progress = [&](std::size_t done, std::size_t total) {
            // Shows every sixteenth member and the last one, to spare the terminal. With 40
            // members the line changes at 16, 32 and 40.
            if (done % 16 == 0 || done == total) status.show("Packing " + std::to_string(done) + "/" + std::to_string(total));
        };
        const auto started = std::chrono::steady_clock::now();
        PackedArchive packed;
        try {
            packed = writeArchive(*files, archivePath, sources, how, abort);
        } catch (const PackingStopped&) {
            status.clear();
            complain("interrupted: " + archive_ + " was not written");
            return kInterrupted;
        } catch (const std::exception& failure) {
            status.clear();
            complain(describeFailure(failure) + "; nothing was written");
            return kSomeFailed;
        }
        status.clear();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (json_) {
            nlohmann::json document;
            putName(document, "archive", archive_);
            document["members"] = packed.members;
            document["compressed"] = packed.compressed;
            document["bytes"] = packed.bytesIn;
            document["archiveBytes"] = packed.bytesOut;
            document["unchanged"] = packed.unchanged;
            // The key is left out when no earlier archive was kept, so a reader of the JSON has to
            // test for it.
            if (!packed.keptAt.empty()) putName(document, "replacedKeptAt", packed.keptAt);
            std::fputs((jsonText(document) + "\n").c_str(), stdout);
        }
        // Independent of --json: the summary goes to stderr, which leaves stdout a single JSON
        // document when both are printed.
        if (!quiet_) {
            std::string line = packed.unchanged
                                   ? archive_ + " already holds these " + std::to_string(packed.members) + " files; left as it is"
                                   : "packed " + std::to_string(packed.members) + " files into " + archive_ + " (" +
                                         std::to_string(packed.compressed) + " compressed; " + sizeText(packed.bytesIn) + " in " +
                                         sizeText(packed.bytesOut) + ")";
            if (!packed.keptAt.empty()) line += "; the archive it replaced is kept in " + packed.keptAt;
            // Holds a text such as " in 2.5 s". It is printed only when an archive was really
            // written; for an unchanged one the time would say nothing about packing.
            char timing[32];
            std::snprintf(timing, sizeof timing, " in %.1f s", seconds);
            std::fprintf(stderr, "%s%s\n", printable(line).c_str(), packed.unchanged ? "" : timing);
        }
        // Packed, but without the files of folders it could not list: not the whole of FOLDER.
        if (!unlisted.empty()) {
            complain(std::to_string(unlisted.size()) + (unlisted.size() == 1 ? " folder" : " folders") + " of " + folder_ +
                     " could not be listed: their files are not in " + archive_);
            return kSomeFailed;
        }
        return kSuccess;
    }

private:
    std::string folder_, archive_;
    JobsOption jobs_;
    bool json_ = false, quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> makePackArchiveCommand() { return std::make_unique<PackArchiveCommand>(); }

}  // namespace tamblet::cli
