#pragma once
// Writes a folder tree (or any list of files) as one of the game's archives:
// members packed on several threads, written in the archive's order, the
// tables and both digests last; the archive is whole or not there at all.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "jobs/seams/abort_flag.h"
#include "platform/file_system.h"

namespace tamblet {

struct ArchiveSource {
    std::string memberPath;  // in the archive, parts separated by '\'
    std::string filePath;    // where its bytes are read from
    // Its bytes, when they were made in memory (a sound converted on the
    // way); filePath then only names it.
    std::shared_ptr<const std::vector<std::uint8_t>> made = nullptr;
};

// The files below folder (a final separator or none), as members at their
// paths below it. Hidden folders are not entered and names that begin with
// "." are left out (a backup folder or a system's notes never go into an
// archive). A folder that cannot be listed is named in unlisted.
std::vector<ArchiveSource> filesBelow(FileSystem& files, const std::string& folder,
                                      std::vector<std::pair<std::string, std::string>>* unlisted = nullptr);

class BackupRun;

struct ArchivePacking {
    unsigned jobs = 1;
    int level = 6;  // 1 fastest .. 12 smallest; 6 about zlib's default size
    // Where an archive already at target goes before it is replaced; one
    // with the same contents (size and digest) is left as it is. Null:
    // replaced without a backup.
    BackupRun* backups = nullptr;
    // After each member is written, on the calling thread: done of total.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Members larger than this are stored as they are and copied through in
    // pieces, never held whole: memory stays bounded by jobs times this
    // (sounds that large are MP3s or long music, which compress little).
    std::uint64_t wholeAtMost = std::uint64_t{64} << 20;
};

struct PackedArchive {
    std::size_t members = 0, compressed = 0;
    std::uint64_t bytesIn = 0;   // the members' own bytes
    std::uint64_t bytesOut = 0;  // the archive's size
    bool unchanged = false;      // an archive with the same contents stood at target and was left as it is
    std::string keptAt;          // where the archive it replaced was kept ("" when none was)
};

// The archive was not written because the abort flag was set.
class PackingStopped : public std::runtime_error {
public:
    PackingStopped() : std::runtime_error("stopped before the archive was complete") {}
};

/// Writes sources as the archive target (its name in the header is target's
/// file name without ".sga"). Throws FileError: a source that cannot be
/// read or changed while read, a target that cannot be written, or one the
/// archive's form refuses (cannotCreate with the reason: "two files differ
/// only in case: ..."); PackingStopped when abort is set. Nothing is left
/// at target on any failure, and an existing file there stays as it was.
PackedArchive writeArchive(FileSystem& files, const std::string& target, const std::vector<ArchiveSource>& sources,
                           const ArchivePacking& how, const AbortFlag& abort);

}  // namespace tamblet
