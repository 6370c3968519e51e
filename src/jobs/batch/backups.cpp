/*
 * Moves files that are about to be replaced into one folder per run, and can move them back. The
 * first keep makes that folder; each keep then makes the subfolders it needs and moves its file,
 * and putBack reverses the move but leaves the folders standing. One mutex guards the folder's
 * name and the count, while the moves themselves run outside it.
 */
#include "jobs/batch/backups.h"

#include <ctime>

#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {

bool isBackupFolderName(std::string_view name) { return asciiLowerCase(name) == kBackupFolderName; }

std::string backupStamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // Filled through the caller's own struct, so threads share no static result.
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

BackupRun::BackupRun(FileSystem& fileSystem, std::string target, std::string stamp)
    : fileSystem_(fileSystem), target_(std::move(target)), stamp_(std::move(stamp)) {}

std::string BackupRun::keep(const std::string& path) {
    const PathStyle style = fileSystem_.style();
    const char separator = folderSeparator(style);
    std::string keptAt;
    {
        // Held until the folders stand, so two threads cannot each make a run folder.
        const std::lock_guard lock(mutex_);
        if (folder_.empty()) {
            const std::string backups = target_ + std::string(kBackupFolderName) + separator;
            if (!fileSystem_.folderExists(backups)) {
                const FolderCreation made = fileSystem_.createFolder(backups);
                if (!made && !fileSystem_.folderExists(backups)) throw cannotCreateFolder(backups, made.reason);
            }
            // A stamp of its own: an earlier run of the same second keeps its folder.
            for (int attempt = 1;; ++attempt) {
                const std::string candidate = backups + stamp_ + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + separator;
                const FolderCreation made = fileSystem_.createFolder(candidate);
                if (made) {
                    folder_ = candidate;
                    break;
                }
                // A folder already there means the stamp is taken and the next number is tried;
                // with none there, the creation itself failed.
                if (!fileSystem_.folderExists(candidate) || attempt > 1000) throw cannotCreateFolder(candidate, made.reason);
            }
        }
        keptAt = folder_ + std::string(relativePart(path, target_));
        makeFolders(keptAt);
    }
    fileSystem_.moveFile(path, keptAt);
    // Counted only after the move, so a move that throws leaves the count as it was.
    const std::lock_guard lock(mutex_);
    ++count_;
    return keptAt;
}

// The folders of keptAt below the run's folder, one level at a time.
void BackupRun::makeFolders(const std::string& keptAt) {
    const char separator = folderSeparator(fileSystem_.style());
    // Starts just past the run's folder: for "a/b/c.smf" below it, "a/" and then "a/b/" are made,
    // but not the file name, which no separator follows. The caller holds mutex_, so it must not
    // be locked here.
    for (std::size_t at = keptAt.find(separator, folder_.size()); at != std::string::npos; at = keptAt.find(separator, at + 1)) {
        const std::string folder = keptAt.substr(0, at + 1);
        if (fileSystem_.folderExists(folder)) continue;
        const FolderCreation made = fileSystem_.createFolder(folder);
        if (!made && !fileSystem_.folderExists(folder)) throw cannotCreateFolder(folder, made.reason);
    }
}

void BackupRun::putBack(const std::string& keptAt, const std::string& path) {
    fileSystem_.moveFile(keptAt, path);
    const std::lock_guard lock(mutex_);
    // Each call must answer one keep, since the count is unsigned.
    --count_;
}

std::size_t BackupRun::count() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

std::string BackupRun::folder() const {
    const std::lock_guard lock(mutex_);
    return folder_;
}

}  // namespace tamblet
