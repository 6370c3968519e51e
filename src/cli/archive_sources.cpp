/*
 * Tells archives from other files by name or first bytes, and opens a list of them in the order
 * given as one file system rooted at their joined paths.
 */
#include "cli/archive_sources.h"

#include <array>
#include <cstring>

#include "platform/path_text.h"

namespace tamblet::cli {

bool looksLikeArchive(FileSystem& fileSystem, const std::string& path) {
    if (fileSystem.whatStandsAt(path).kind != StandingEntry::File) return false;
    // The name alone settles it, before the file is opened.
    if (hasExtension(path, ".sga", fileSystem.style())) return true;
    try {
        std::array<std::uint8_t, 8> magic{};
        return fileSystem.openForReading(path)->readAt(0, magic) == magic.size() && std::memcmp(magic.data(), "_ARCHIVE", 8) == 0;
    } catch (const std::exception&) {
        // A file that cannot be opened or read counts as no archive.
        return false;
    }
}

std::string archivesRoot(const std::vector<std::string>& archives) {
    std::string root;
    // "a.sga" and "b.sga" give "a.sga+b.sga"; an empty list gives "".
    for (const std::string& archive : archives) root += (root.empty() ? "" : "+") + archive;
    return root;
}

std::unique_ptr<ArchiveFileSystem> openArchives(FileSystem& fileSystem, const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<sga::Archive>> archives;
    // If one fails, the exception releases those already opened.
    for (const std::string& path : paths) archives.push_back(std::make_unique<sga::Archive>(fileSystem.openForReading(path)));
    return std::make_unique<ArchiveFileSystem>(fileSystem.style(), archivesRoot(paths), std::move(archives));
}

}  // namespace tamblet::cli
