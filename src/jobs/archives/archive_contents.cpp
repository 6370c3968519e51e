/*
 * Compares a list of sources with the archive on disk, cheapest tests first: what stands at the
 * path, whether it opens, the number of members, their paths, and then bytes. A doubt about the
 * archive answers false, while a source that cannot be read throws.
 */
#include "jobs/archives/archive_contents.h"

#include <algorithm>
#include <unordered_map>

#include "formats/sga.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// The data path as a key: lower case, '\' between parts.
std::string memberKey(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return asciiLowerCase(path);
}

}  // namespace

std::span<const std::uint8_t> sourceBytes(FileSystem& files, const ArchiveSource& source, ByteBuffer& buffer) {
    // The span points into the source's own bytes here and into buffer otherwise, so whichever
    // holds them must outlive it.
    if (source.made) return *source.made;
    files.readFile(source.filePath, buffer);
    return {buffer.data(), buffer.size()};
}

bool holdsBytes(InputFile& file, std::span<const std::uint8_t> wanted) {
    // Differing sizes settle it without a read.
    if (file.size() != wanted.size()) return false;
    ByteBuffer found;
    found.resize(wanted.size());
    return file.readAt(0, {found.data(), found.size()}) == found.size() && std::equal(wanted.begin(), wanted.end(), found.data());
}

bool holdsSource(FileSystem& files, InputFile& file, const ArchiveSource& source) {
    ByteBuffer buffer;
    return holdsBytes(file, sourceBytes(files, source, buffer));
}

bool archiveHoldsExactly(FileSystem& files, const std::string& path, const std::vector<ArchiveSource>& sources, const AbortFlag& abort) {
    if (files.whatStandsAt(path).kind != StandingEntry::File) return false;
    std::unique_ptr<sga::Archive> archive;
    try {
        archive = std::make_unique<sga::Archive>(files.openForReading(path));
    } catch (const FileError&) {
        return false;
    }
    const auto& members = archive->members();
    // With equal counts it is enough to look from sources to members: as long as no two sources
    // share a key, finding each one leaves no member over.
    if (members.size() != sources.size()) return false;
    std::unordered_map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!members[i].problem.empty()) return false;
        byKey.emplace(memberKey(members[i].path()), i);
    }
    for (const ArchiveSource& source : sources) {
        if (abort.isSet()) throw PackingStopped();
        const auto member = byKey.find(memberKey(source.memberPath));
        if (member == byKey.end()) return false;
        try {
            const std::unique_ptr<InputFile> stored = archive->open(member->second, path + ':' + members[member->second].path());
            if (!holdsSource(files, *stored, source)) return false;
        } catch (const FileError& failure) {
            // Both the member and the source's file are read in the try; the failure's path tells
            // which one failed.
            if (failure.path() == source.filePath) throw;
            return false;  // a member that cannot be read back: the archive is damaged
        }
    }
    return true;
}

}  // namespace tamblet
