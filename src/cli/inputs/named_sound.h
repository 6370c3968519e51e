#pragma once
// A sound named on the command line: a loose file or container, or an
// archive's member written ARCHIVE.sga:member\path.smf.
#include <memory>
#include <optional>
#include <string>

#include "jobs/sounds/file_report.h"
#include "platform/file_system.h"

namespace tamblet::cli {

struct ArchiveMemberName {
    std::string archive;  // the archive's path
    std::string member;   // below its root, as typed
};

// Splits "ARCHIVE.sga:member" where the part before the colon names an
// archive that is a file; nullopt for any other input (a drive letter's
// colon included).
std::optional<ArchiveMemberName> splitArchiveMember(FileSystem& fileSystem, const std::string& input);

struct NamedSound {
    std::unique_ptr<FileSystem> archive;  // the archive, when the sound is one of its members
    std::string path;                     // on the archive, or on the file system it was looked up on

    FileSystem& on(FileSystem& fileSystem) const { return archive ? *archive : fileSystem; }
};

// Finds input on fileSystem (or in the archive it names); nullopt after
// telling why on standard error ("what INPUT: no such file, nor
// ARCHIVE.sga:MEMBER"), for an exit code of 2.
std::optional<NamedSound> findNamedSound(FileSystem& fileSystem, const std::string& what, const std::string& input);

// A named sound and its facts.
struct OpenedSound {
    NamedSound named;
    FileReport report;
};

// Finds input as findNamedSound does and examines it; nullopt after telling
// why on standard error (also for a descriptor, or a file that is no sound).
std::optional<OpenedSound> openNamedSound(FileSystem& fileSystem, const std::string& what, const std::string& input);

}  // namespace tamblet::cli
