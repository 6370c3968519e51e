#pragma once
// Nothing replaced without a way back: a file that a run would replace with
// other bytes is first moved to TARGET/.tamblet-backup/STAMP/, at its path
// below TARGET (a rename on the same volume: no copy), STAMP being the run's
// start ("20261213-141503"). A run that replaces nothing makes no folder.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tamblet {

inline constexpr std::string_view kBackupFolderName = ".tamblet-backup";

// True for the name of the backup folder (case ignored): searches never enter it.
bool isBackupFolderName(std::string_view name);

// The run's stamp for a moment: local time as "YYYYMMDD-HHMMSS", sortable.
std::string backupStamp(std::chrono::system_clock::time_point when);

class BackupRun {
public:
    /// target: the run's target folder, with its final separator.
    BackupRun(FileSystem& fileSystem, std::string target, std::string stamp);

    /// Moves the file at path (below the target) into the run's folder and
    /// returns where it is now. The run's folder is made at the first file;
    /// a stamp already taken (two runs in one second) gets "-2", "-3"...
    /// Throws FileError; the file is then where it was. Safe from several threads.
    std::string keep(const std::string& path);
    /// Moves a kept file back to path, where nothing stands now. Throws FileError.
    void putBack(const std::string& keptAt, const std::string& path);

    /// Files kept so far.
    std::size_t count() const;
    /// The run's folder with its final separator ("" while nothing was kept).
    std::string folder() const;

private:
    void makeFolders(const std::string& keptAt);

    FileSystem& fileSystem_;
    std::string target_;
    std::string stamp_;
    mutable std::mutex mutex_;
    std::string folder_;
    std::size_t count_ = 0;
};

}  // namespace tamblet
