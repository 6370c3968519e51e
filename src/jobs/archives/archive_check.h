#pragma once
// Checks one of the game's archives through and through: both keyed digests
// of its header and every member read to its end (inflated, its CRC-32
// compared), reporting what is wrong member by member.
#include <cstddef>
#include <string>
#include <vector>

#include "jobs/seams/abort_flag.h"
#include "platform/file_system.h"

namespace tamblet {

struct ArchiveFault {
    std::string member;  // its path in the archive; "" for the archive as a whole
    std::string what;    // "CRC mismatch", "the digest of its table of contents does not match"
};

struct ArchiveCheck {
    std::size_t members = 0;
    std::uint64_t bytes = 0;  // the members' own bytes, inflated
    std::vector<ArchiveFault> faults;
    bool stopped = false;     // abort was set before every member was read
    bool sound() const { return faults.empty() && !stopped; }
};

/// Checks the archive at path on up to jobs threads; without digests, only
/// its members. Throws FileError when it cannot be opened or its tables are
/// faulty (then nothing more can be said).
ArchiveCheck checkArchive(FileSystem& files, const std::string& path, unsigned jobs, const AbortFlag& abort, bool digests = true);

}  // namespace tamblet
