#pragma once
// Nothing replaced without a way back: a file that a run would replace with
// other bytes is first moved to TARGET/.tamblet-backup/STAMP/, at its path
// below TARGET (a rename on the same volume: no copy), STAMP being the run's
// start ("20261213-141503"). A run that replaces nothing leaves no folder.
// Each run's folder holds a small record, .tamblet-run, that says when the
// run was made among the target's runs (local-time stamps may repeat or go
// backwards: two runs in one second, a change of time zone or of the clock),
// and, while a restore of that run is under way, which run keeps what the
// restore replaces, so that an interrupted restore can be finished.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tamblet {

inline constexpr std::string_view kBackupFolderName = ".tamblet-backup";

inline constexpr std::string_view kRunRecordName = ".tamblet-run";

// True for the name of the backup folder (case ignored): searches never enter it.
bool isBackupFolderName(std::string_view name);

// What a run's record says.
struct RunRecord {
    std::uint64_t sequence = 0;  // 1 for the target's first run, 2 for the next...; 0: no record (an older version's run)
    std::string restoringInto;   // while this run is being restored: the stamp of the run that keeps what it replaces
};

// The record in runFolder (with its final separator); an empty one when there is none or it cannot be read.
RunRecord readRunRecord(FileSystem& fileSystem, const std::string& runFolder);
// Writes the record whole or not at all. Throws FileError.
void writeRunRecord(FileSystem& fileSystem, const std::string& runFolder, const RunRecord& record);

// The run's stamp for a moment: local time as "YYYYMMDD-HHMMSS", sortable.
std::string backupStamp(std::chrono::system_clock::time_point when);

class BackupRun {
public:
    /// target: the run's target folder, with its final separator. With
    /// continueExisting, the run whose folder is named stamp goes on keeping
    /// files there (an interrupted restore being finished).
    BackupRun(FileSystem& fileSystem, std::string target, std::string stamp, bool continueExisting = false);
    /// A run that kept nothing leaves nothing behind: its folder and record,
    /// and the backup folder when the run made it, are removed again.
    ~BackupRun();
    BackupRun(const BackupRun&) = delete;
    BackupRun& operator=(const BackupRun&) = delete;

    /// Makes the run's folder and its record now (keep makes them at the
    /// first file) and returns the folder, with its final separator. Throws FileError.
    std::string makeFolder();

    /// Keeps the file at path (below the target), which the caller is about
    /// to replace, in the run's folder and returns where it is kept. Where
    /// the volume allows, the run's folder gets a second name of it and the
    /// file stays at path until the caller's replacement is renamed over it;
    /// elsewhere it is moved. Only a plain file is kept: anything else (a
    /// device, a FIFO, a link, a folder) is refused with the reason. The
    /// run's folder is made at the first file; a stamp already taken (two
    /// runs in one second) gets "-2", "-3"... Throws FileError; nothing is
    /// then changed. Safe from several threads.
    std::string keep(const std::string& path);
    /// The same, always moving the file: path is free afterwards (a restore moves another file there).
    std::string moveAway(const std::string& path);
    /// Undoes a keep whose replacement failed: where the file still stands at
    /// path, its kept name is removed; where path is empty, the kept file
    /// goes back there. Throws FileError.
    void putBack(const std::string& keptAt, const std::string& path);

    /// Files kept so far.
    std::size_t count() const;
    /// The run's folder with its final separator ("" while nothing was kept).
    std::string folder() const;

private:
    std::string keepFile(const std::string& path, bool leaveInPlace);
    std::string backupsFolder() const;
    void makeFolderLocked();
    void discardIfEmpty();

    FileSystem& fileSystem_;
    std::string target_;
    std::string stamp_;
    mutable std::mutex mutex_;
    std::string folder_;
    std::size_t count_ = 0;
    bool madeBackupsFolder_ = false;
    std::vector<std::string> madeFolders_;  // below folder_, in the order made
};

}  // namespace tamblet
