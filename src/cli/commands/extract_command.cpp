// tamblet-cli extract SOURCE TARGET: every container below SOURCE (a folder,
// or .sga archives read as one tree) to ".wav"/".mp3" at the same place below TARGET.
#include "cli/inputs/command_options.h"
#include "cli/commands/commands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/inputs/arguments.h"
#include "cli/commands/batch_command.h"
#include "cli/inputs/named_sound.h"
#include "cli/terminal/outcome.h"
#include "cli/inputs/jobs_option.h"
#include "jobs/archives/archive_file_system.h"
#include "platform/native.h"

namespace tamblet::cli {
namespace {

// The parser cannot tell the last SOURCE from TARGET, so parsing only fills the fields. run() then
// separates the two, and extractFrom sorts the sources into one folder, whole archives or parts of
// archives before the batch starts.
class ExtractCommand final : public Command {
public:
    CommandSummary summary() const override {
        return {"extract", "SOURCE TARGET", "every .smf below SOURCE (or in .sga archives) -> .wav/.mp3 below TARGET"};
    }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "extract", "Unpack every .smf file below SOURCE, or in the .sga archives given, into a .wav or .mp3 file at the "
                       "same place below TARGET");
        command
            .option("SOURCE", sources_,
                    "Folder searched for .smf files, with its subfolders; or one or more .sga archives, read as one tree")
            .typeName("");
        options_.module.declare(command,
                       "Extract the archives this .module file names, each path once from where the game takes it");
        // The parser gives every path to SOURCE; the last one is taken for TARGET after parsing.
        command.option("TARGET", options_.target, "Folder that receives the sounds (made when there is something to write)")
            .typeName("");
        command.flag("--raw", options_.raw,
                     "From archives: write every member as it is stored (descriptors and all), not only the sounds");
        jobs_.declare(command, "Files converted");
        command.flag("--skip-existing", options_.skipExisting,
                     "Leave outputs that exist as they are (resume a run, keep edited sounds)");
        command.flag("--json", options_.json, "Print one JSON document of every file instead of the log");
        command.flag("--no-backup", options_.noBackup, "Replace existing outputs without keeping them in TARGET/.tamblet-backup");
        command.flag("-q,--quiet", options_.quiet, "No summary line at the end");
        return command.parser();
    }

    int run() override {
        if (options_.module.chosen()) {
            // Only TARGET is given: the module stands for SOURCE.
            if (options_.target.empty() && sources_.size() == 1) {
                // The parser put the only path into sources_; with a module it can only mean
                // TARGET, so it moves over.
                options_.target = sources_.front();
                sources_.clear();
            }
            // Catches both mistakes: no path at all, and more than one. With two paths the move
            // above is skipped, so target is still empty here.
            if (options_.target.empty() || !sources_.empty()) {
                complain("extract --module FILE (or --game) takes TARGET only (tamblet-cli extract --help)");
                return kNothingStarted;
            }
            return startBatchCommand(options_, jobs_, BatchKind::Extract);
        }
        if (sources_.empty()) {
            complain("extract needs a SOURCE and a TARGET (tamblet-cli extract --help)");
            return kNothingStarted;
        }
        // For "a.sga b.sga out" the sources become a.sga and b.sga, and out becomes the target. A
        // single path stays a source, so the check below reports the missing TARGET.
        if (options_.target.empty() && sources_.size() > 1) {
            options_.target = sources_.back();
            sources_.pop_back();
        }
        if (options_.target.empty()) {
            complain("extract needs a SOURCE and a TARGET (tamblet-cli extract --help)");
            return kNothingStarted;
        }
        // extractFrom gets its own copy of the options and adds the archives to that, leaving
        // options_ as parsed.
        return extractFrom(options_, sources_);
    }

private:
    // SOURCE: one folder, or archives (files), never both.
    int extractFrom(BatchOptions options, const std::vector<std::string>& sources) const {
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        std::vector<std::string> wholeArchives;
        // Counts arguments, not distinct archives: a.sga given twice counts 2 here but stands once
        // in options.archives. The comparison with sources.size() below depends on this.
        std::size_t archiveArguments = 0;  // sources that are archives or parts of one
        const auto addArchive = [&options](const std::string& archive) {
            // Keeps the order in which archives were first named and drops repeats, compared by
            // their exact text.
            if (std::find(options.archives.begin(), options.archives.end(), archive) == options.archives.end()) options.archives.push_back(archive);
        };
        for (const std::string& source : sources) {
            // Only a name at which nothing stands is tried as ARCHIVE:PART, so an existing file or
            // folder whose own name looks like that is taken as it is.
            if (fileSystem->whatStandsAt(source).kind == StandingEntry::Nothing) {
                // ARCHIVE.sga:FOLDER or ARCHIVE.sga:MEMBER, as decode takes a member.
                if (const std::optional<ArchiveMemberName> part = splitArchiveMember(*fileSystem, source)) {
                    addArchive(part->archive);
                    // The archive is opened for reading through options.archives, while the pair
                    // kept here tells which part of it is wanted.
                    options.archiveParts.emplace_back(part->archive, part->member);
                    ++archiveArguments;
                    // Skips the existence check below, which would fail because no file has the
                    // whole ARCHIVE:PART text as its name.
                    continue;
                }
            }
            // One missing source stops the whole command before any file is converted.
            if (!requireExisting("SOURCE", source, false)) return kNothingStarted;
            if (looksLikeArchive(*fileSystem, source)) {
                wholeArchives.push_back(source);
                addArchive(source);
                ++archiveArguments;
            }
        }
        // An archive named whole is read whole, whatever parts of it are named too.
        std::erase_if(options.archiveParts, [&](const auto& part) {
            // For "a.sga a.sga:sound" the part goes and all of a.sga is extracted. This runs after
            // the loop because the whole archive may be named later than its part.
            return std::find(wholeArchives.begin(), wholeArchives.end(), part.first) != wholeArchives.end();
        });
        // No archive and a single source: it is searched as a folder. --raw is refused here since
        // it copies archive members as stored, which a folder does not have.
        if (options.archives.empty() && sources.size() == 1) {
            if (options.raw) {
                complain("--raw is for archives: " + sources[0] + " is a folder");
                return kNothingStarted;
            }
            options.source = sources[0];
            return startBatchCommand(options, jobs_, BatchKind::Extract);
        }
        // Differs when a folder is mixed with archives, or when several folders are given: a
        // folder plus a.sga gives 1 against 2.
        if (archiveArguments != sources.size()) {
            // Tests each source again so that the message names just those that are not archives,
            // not the whole list.
            for (const std::string& source : sources)
                if (!looksLikeArchive(*fileSystem, source) && !splitArchiveMember(*fileSystem, source))
                    complain("SOURCE " + source + ": " + (sources.size() > 1 ? "several sources must all be archives (.sga)" : "not a folder"));
            return kNothingStarted;
        }
        // Every source is an archive or a part of one by now, so options.source is left unset and
        // the batch works from archives and archiveParts.
        return startBatchCommand(options, jobs_, BatchKind::Extract);
    }

    BatchOptions options_;
    std::vector<std::string> sources_;
    JobsOption jobs_;
};

}  // namespace

std::unique_ptr<Command> makeExtractCommand() { return std::make_unique<ExtractCommand>(); }

}  // namespace tamblet::cli
