#pragma once
// What one build of a mod changed on disk, so that a build whose result the
// check finds wrong can be taken back whole: files it wrote (new, or with
// what they replaced kept in the run's backups) and files it moved away.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/files/backups.h"
#include "platform/file_system.h"

namespace tamblet {

class BuildChanges {
public:
    BuildChanges(FileSystem& files, BackupRun& backups) : files_(files), backups_(backups) {}

    /// Writes bytes as the whole of path, keeping what it replaces in the
    /// run's backups, and notes it; nothing where path holds those bytes
    /// already. Returns where the replaced file was kept ("" for a new
    /// file), or nothing where nothing was written. Throws FileError.
    std::optional<std::string> write(const std::string& path, std::span<const std::uint8_t> bytes);
    std::optional<std::string> write(const std::string& path, std::string_view text) {
        return write(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    /// Writes path through writeFile (which makes the whole file), keeping
    /// what it replaces in the run's backups first and putting that back
    /// where writeFile fails; notes it. Returns where the replaced file was
    /// kept ("" for a new file). The one way a build or an install replaces a file.
    std::string writeWith(const std::string& path, const std::function<void()>& writeFile);
    /// path was written; keptAt is where what it replaced was kept ("" for a new file).
    void wrote(const std::string& path, const std::string& keptAt) { changes_.push_back({path, keptAt, false}); }
    /// The file at path was moved to keptAt.
    void movedAway(const std::string& path, const std::string& keptAt) { changes_.push_back({path, keptAt, true}); }
    /// A folder that was not there before the build (made by it).
    void madeFolder(const std::string& path) { folders_.push_back(path); }

    /// Puts everything back as it was, last change first; returns what could
    /// not be put back ("PATH: reason").
    std::vector<std::string> undo();

private:
    struct Change {
        std::string path, keptAt;
        bool moved = false;
    };
    FileSystem& files_;
    BackupRun& backups_;
    std::vector<Change> changes_;
    std::vector<std::string> folders_;
};

}  // namespace tamblet
