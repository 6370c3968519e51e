/*
 * Gathers reports into one list, the module's containers first and then each path in the order
 * given, and totals them at the end. A path is tried as an archive, then as a folder, and is
 * otherwise examined as a single file. The module and the archives share one container search,
 * each through its own file system.
 */
#include "jobs/examine/examination.h"

#include "formats/sound_file_name.h"
#include "jobs/archives/archive_file_system.h"
#include "jobs/files/find_files.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// Every container below folder of files, each examined with its path below folder.
void examineContainers(FileSystem& files, const std::string& folder, bool loudness, std::vector<FileReport>& reports,
                       const ModuleView* module = nullptr) {
    std::vector<std::string> members;
    NoEvents events;
    AbortFlag abort;
    FindFiles({files, events, abort}, folder, "*.smf", members);
    for (const std::string& member : members) {
        reports.push_back(examineFile(files, member, std::string(relativePart(member, folder)), loudness));
        // Looked up by the member's full path, not by the shortened one handed to the report.
        if (module != nullptr) reports.back().dataSource = module->dataSourceOf(member);
    }
}

}  // namespace

// A descriptor is judged by its list of problems alone; another file also counts when its
// payload's kind is Unknown, even if its facts are healthy.
bool hasProblems(const FileReport& report) {
    return report.descriptor ? !report.facts.problems.empty() : !report.facts.healthy() || report.facts.payload.kind == sound::Kind::Unknown;
}

Examination examine(FileSystem& files, const std::vector<std::string>& paths, bool loudness, const ModuleView* module,
                    const std::function<void(const std::string& folder, const std::string& reason)>& folderUnlisted) {
    Examination found;
    std::vector<FileReport>& reports = found.reports;
    const PathStyle style = files.style();
    if (module != nullptr) examineContainers(*module->files, module->files->rootFolder(), loudness, reports, module);
    for (const std::string& path : paths) {
        if (looksLikeArchive(files, path)) {
            std::unique_ptr<ArchiveFileSystem> archive;
            try {
                archive = openArchives(files, {path});
            } catch (const FileError& failure) {
                // Only a FileError becomes a report and lets the next path follow; another
                // exception ends the whole examination.
                FileReport report;
                report.path = path;
                report.unreadable = true;
                report.facts.problems = report.facts.payload.problems = {describeFailure(failure)};
                reports.push_back(std::move(report));
                continue;
            }
            examineContainers(*archive, archive->rootFolder(), loudness, reports);
            continue;
        }
        if (!files.folderExists(path)) {
            reports.push_back(examineFile(files, path, path, loudness));
            continue;
        }
        const std::string folder = withFinalSeparator(path, style);
        std::vector<std::string> below;
        NoEvents events;
        AbortFlag abort;
        FindFiles({files, events, abort, folderUnlisted}, folder, "*.*", below);
        // The mask is wider than what is wanted, so the list is cut down before a file is
        // examined.
        std::erase_if(below, [&](const std::string& file) { return !hasExtension(file, ".smf", style) && !isSoundFileName(file, style); });
        for (const std::string& file : below) reports.push_back(examineFile(files, file, std::string(relativePart(file, folder)), loudness));
    }
    // Each true adds one to the count, and a sound of unknown length adds nothing: 2.5 s, unknown
    // and 4 s give 6.5.
    for (const FileReport& report : reports) {
        found.withProblems += hasProblems(report);
        found.seconds += report.facts.payload.seconds.value_or(0);
    }
    return found;
}

}  // namespace tamblet
