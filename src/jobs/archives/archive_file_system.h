#pragma once
// The members of one or more archives as a read-only file system, so that the
// search and the batch job run over an archive as over a folder: the job
// reads through this one and writes through the real one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/sga.h"
#include "platform/file_system.h"

namespace tamblet {

class ArchiveFileSystem final : public FileSystem {
public:
    /// The members of archives, merged into one tree below root (a path
    /// text of style, without its final separator): each member at its path
    /// below its section's root, or below its section's alias when its archive
    /// has several sections. Folders whose names agree but for case are one.
    /// A member whose path is unsafe is listed under a stand-in name whose
    /// parts are all safe ("%2E%2E" for ".."), and cannot be opened; so is a
    /// member below a folder named like the backup folder ("%2Etamblet-backup").
    /// With include, only the members it takes are there (part of an archive).
    using MemberFilter = std::function<bool(const sga::Archive& archive, const sga::Member& member)>;
    ArchiveFileSystem(PathStyle style, std::string root, std::vector<std::unique_ptr<sga::Archive>> archives,
                      const MemberFilter& include = nullptr);

    /// The folder every member lies below, with its final separator.
    const std::string& rootFolder() const { return rootFolder_; }

    struct Located {
        const sga::Archive* archive = nullptr;
        std::size_t member = 0;
        // Why the member is not extracted though the archive can give it
        // ("" when it is): a member below a backup folder, where a search never looks.
        std::string refusal;
        /// What keeps the member from being extracted: its own problem, or the refusal.
        const std::string& problem() const { return refusal.empty() ? archive->members()[member].problem : refusal; }
    };
    /// Every member with the path it has here, in archive order.
    const std::vector<std::pair<std::string, Located>>& members() const { return listed_; }

    /// The member at path as a user names it: its archive, a colon and its
    /// path in the archive ("Sound.sga:sound\\a.smf", what decode takes); path
    /// as it is when no member lies there.
    std::string memberName(const std::string& path) const;

    PathStyle style() const override { return style_; }
    std::vector<DirEntry> enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot = nullptr) override;
    bool folderExists(const std::string& path) override;
    StandingEntry whatStandsAt(const std::string& path) override;
    FolderCreation createFolder(const std::string& path) override;
    std::unique_ptr<InputFile> openForReading(const std::string& path) override;
    void writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                       std::span<const std::uint8_t> prefix = {}) override;
    void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) override;
    void removeFile(const std::string& path) override;
    void moveFile(const std::string& from, const std::string& to) override;
    bool removeEmptyFolder(const std::string&) override { return false; }
    bool sameFile(const std::string& a, const std::string& b) override;

private:
    struct Folder {
        std::string name;
        std::vector<std::size_t> folders;  // indices into folders_
        std::vector<std::size_t> files;    // indices into listed_
        std::unordered_map<std::string, std::size_t> childByKey;  // by asciiLowerCase of the name
    };
    std::size_t folderAt(std::size_t parent, const std::string& name);
    const Folder* findFolder(std::string_view path) const;
    const Located* findFile(const std::string& path) const;
    // The part of path below the root, or nullopt when path is not below it.
    std::optional<std::string_view> belowRoot(std::string_view path) const;

    PathStyle style_;
    std::string rootFolder_;
    std::vector<std::unique_ptr<sga::Archive>> archives_;
    std::vector<Folder> folders_;                                  // [0]: the root
    std::vector<std::pair<std::string, Located>> listed_;          // full path, member
    std::unordered_map<std::string, std::size_t> fileByPath_;      // exact full path
    std::unordered_map<std::string, std::size_t> fileByKey_;       // asciiLowerCase of the full path
};

// True when path names a regular file whose name ends in ".sga" (case
// ignored), or one that begins like an archive: what is taken for an archive.
bool looksLikeArchive(FileSystem& fileSystem, const std::string& path);

// The folder text the members of archives lie below: the archive's path, or
// the paths joined by "+" when there are several.
std::string archivesRoot(const std::vector<std::string>& archives);

// Opens every archive and merges their members below archivesRoot(paths).
// Throws FileError naming the archive that cannot be opened or read, and why.
std::unique_ptr<ArchiveFileSystem> openArchives(FileSystem& fileSystem, const std::vector<std::string>& paths,
                                                const ArchiveFileSystem::MemberFilter& include = nullptr);

}  // namespace tamblet
