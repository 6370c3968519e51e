#pragma once
// Whether an archive on disk already holds exactly a list of files: the same
// member paths (case ignored) with the same bytes. What decides that a
// rebuilt archive is unchanged: a damaged one, or one that lost or gained a
// member, is not.
#include <span>
#include <string>
#include <vector>

#include "jobs/archives/archive_packing.h"
#include "jobs/seams/abort_flag.h"
#include "platform/file_system.h"

namespace tamblet {

/// False also where nothing readable stands at path. Throws FileError for a
/// source that cannot be read; PackingStopped when abort is set.
bool archiveHoldsExactly(FileSystem& files, const std::string& path, const std::vector<ArchiveSource>& sources, const AbortFlag& abort);

/// The source's bytes: its made ones, or its file's read into buffer. Throws FileError.
std::span<const std::uint8_t> sourceBytes(FileSystem& files, const ArchiveSource& source, ByteBuffer& buffer);
/// True where file holds exactly wanted.
bool holdsBytes(InputFile& file, std::span<const std::uint8_t> wanted);
/// True where file holds the source's bytes (its made bytes, or its file's).
bool holdsSource(FileSystem& files, InputFile& file, const ArchiveSource& source);

}  // namespace tamblet
