#include "jobs/mods/build_changes.h"

#include "jobs/archives/archive_contents.h"

#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// Removes the empty folders below folder, deepest first, and folder itself when it is then empty.
void removeEmptyFolders(FileSystem& files, const std::string& folder) {
    const std::string prefix = withFinalSeparator(folder, files.style());
    for (const DirEntry& entry : files.enumerate(prefix + "*", kDirectory | kHidden | kReadOnly | kSystem))
        if ((entry.attributes & kDirectory) != 0 && entry.name != "." && entry.name != "..") removeEmptyFolders(files, prefix + entry.name);
    files.removeEmptyFolder(folder);
}

}  // namespace

std::optional<std::string> BuildChanges::write(const std::string& path, std::span<const std::uint8_t> bytes) {
    const StandingEntry standing = files_.whatStandsAt(path);
    if (standing.kind == StandingEntry::File && holdsBytes(*files_.openForReading(path), bytes)) return std::nullopt;
    return writeWith(path, [&] { files_.writeFile(path, bytes); });
}

std::string BuildChanges::writeWith(const std::string& path, const std::function<void()>& writeFile) {
    const std::string keptAt = files_.whatStandsAt(path).kind != StandingEntry::Nothing ? backups_.keep(path) : "";
    try {
        writeFile();
    } catch (...) {
        try {
            if (!keptAt.empty()) backups_.putBack(keptAt, path);
        } catch (const std::exception&) {
            // Left in the backups, where restore finds it; the write's failure is the one to tell.
        }
        throw;
    }
    wrote(path, keptAt);
    return keptAt;
}

std::vector<std::string> BuildChanges::undo() {
    std::vector<std::string> left;
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
        try {
            if (!change->moved) files_.removeFile(change->path);
            if (!change->keptAt.empty()) backups_.putBack(change->keptAt, change->path);
        } catch (const FileError& failure) {
            left.push_back(change->path + ": " + failure.reason());
        }
    }
    changes_.clear();
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
        try {
            removeEmptyFolders(files_, *folder);
        } catch (const FileError&) {
            // A folder that cannot be listed or removed holds nothing of the build's.
        }
    }
    folders_.clear();
    return left;
}

}  // namespace tamblet
