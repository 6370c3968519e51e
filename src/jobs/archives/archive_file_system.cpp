/*
 * Shows the members of one or more archives as a read-only tree of folders and files under one
 * root. The constructor builds the whole tree: folders_ holds the folders, listed_ the files with
 * the archive and member behind each, and two maps find a file by its exact or lower-case path.
 * The other methods look things up in these and hand the reading to the archive that holds the
 * member. Calls that would change something fail.
 */
#include "jobs/archives/archive_file_system.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "jobs/files/backups.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "platform/wildcard.h"

namespace tamblet {
namespace {

constexpr const char* kUnchangeable = "an archive cannot be changed";

// A part of an unsafe path made safe to show and to look up: "." and ".."
// and the characters that separate paths become %XX.
std::string standIn(std::string_view part) {
    // An empty part still needs a name of its own, or two separators would stand side by side in
    // the path.
    if (part.empty()) return "%00";
    if (part == "." || part == "..") return part == "." ? "%2E" : "%2E%2E";
    if (sga::isSafePathPart(part)) return std::string(part);
    std::string shown;
    for (const char c : part) {
        if (c == '/' || c == '\\' || c == ':' || c == '%') {
            char escaped[4];
            // Four chars hold the '%', two hex digits and the final zero: ':' becomes "%3A". The
            // inner cast keeps a negative char from widening to a large number.
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

// The parts of a member's folder path, split at '\'.
std::vector<std::string> folderParts(const std::string& folder) {
    std::vector<std::string> parts;
    // A member at the top has no parts, not one empty part.
    if (folder.empty()) return parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = folder.find('\\', begin);
        parts.emplace_back(folder.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

}  // namespace

// Turns each member into a path below the root, making its folders on the way. The order of
// archives matters: where two members end up with the same path, the lookups find the one that
// came first.
ArchiveFileSystem::ArchiveFileSystem(PathStyle style, std::string root, std::vector<std::unique_ptr<sga::Archive>> archives,
                                     const MemberFilter& include)
    : style_(style), rootFolder_(withFinalSeparator(root, style)), archives_(std::move(archives)) {
    // Folder 0 is the root, where each walk through the tree starts.
    folders_.emplace_back();
    const char separator = folderSeparator(style_);
    for (const std::unique_ptr<sga::Archive>& archive : archives_) {
        const std::vector<sga::Member>& members = archive->members();
        // With several sections the section's alias becomes the top folder, which keeps the same
        // path in two differently named sections apart.
        const bool aliasFirst = archive->sections().size() > 1;
        for (std::size_t index = 0; index < members.size(); ++index) {
            const sga::Member& member = members[index];
            if (include && !include(*archive, member)) continue;
            std::vector<std::string> parts = folderParts(member.folder);
            if (aliasFirst) parts.insert(parts.begin(), archive->sections()[member.section].alias);
            std::string name = member.name;
            std::string refusal;
            if (member.pathUnsafe) {
                for (std::string& part : parts) part = standIn(part);
                name = standIn(name);
            } else {
                for (std::string& part : parts) {
                    if (!isBackupFolderName(part)) continue;
                    // The file stays listed, but openForReading throws this reason instead of
                    // opening it. The part's first character gives way to "%2E", so the path shown
                    // differs from the stored one.
                    refusal = "it lies below a folder named " + part + ", where Tamblet keeps the files its runs replaced";
                    part = "%2E" + part.substr(1);
                }
            }
            std::size_t folder = 0;
            std::string path = rootFolder_;
            for (const std::string& part : parts) {
                folder = folderAt(folder, part);
                // Takes the folder's name as first seen, not this member's spelling: after "Data",
                // a member in "data" is listed under "Data" too.
                path += folders_[folder].name;
                path += separator;
            }
            path += name;
            const std::size_t listedAt = listed_.size();
            folders_[folder].files.push_back(listedAt);
            // try_emplace keeps the first file of a path, and below, of a path with case ignored.
            // A later one still stands in its folder's files, so enumerate lists it.
            fileByPath_.try_emplace(path, listedAt);
            fileByKey_.try_emplace(asciiLowerCase(path), listedAt);
            // Comes last because it moves path, which both maps copy above. The archive pointer
            // stays good as long as archives_ owns the archive.
            listed_.push_back({std::move(path), {archive.get(), index, std::move(refusal)}});
        }
    }
}

// The subfolder of parent called name (case ignored), made when it is new.
std::size_t ArchiveFileSystem::folderAt(std::size_t parent, const std::string& name) {
    const std::size_t next = folders_.size();
    // next is stored only if the key is new, so getting it back means that the folder has yet to
    // be made. Indices are used because they stay right while folders_ grows.
    const std::size_t child = folders_[parent].childByKey.try_emplace(asciiLowerCase(name), next).first->second;
    if (child == next) {
        folders_[parent].folders.push_back(next);
        folders_.push_back({name, {}, {}, {}});
    }
    return child;
}

std::optional<std::string_view> ArchiveFileSystem::belowRoot(std::string_view path) const {
    // The root may be given without its final separator: for the root "a.sga\", both "a.sga" and
    // "a.sga\" leave nothing, and "a.sga\x" leaves "x". The root's own case must match.
    if (path.size() + 1 == rootFolder_.size() && rootFolder_.starts_with(path)) return std::string_view{};
    if (!path.starts_with(rootFolder_)) return std::nullopt;
    return path.substr(rootFolder_.size());
}

const ArchiveFileSystem::Folder* ArchiveFileSystem::findFolder(std::string_view path) const {
    std::optional<std::string_view> rest = belowRoot(path);
    if (!rest) return nullptr;
    const char separator = folderSeparator(style_);
    std::size_t folder = 0;
    // Goes down one part at a time, ignoring case. A final separator leaves nothing after the last
    // part, so "data\" finds the same folder as "data".
    while (!rest->empty()) {
        const std::size_t end = rest->find(separator);
        const auto child = folders_[folder].childByKey.find(asciiLowerCase(rest->substr(0, end)));
        if (child == folders_[folder].childByKey.end()) return nullptr;
        folder = child->second;
        rest->remove_prefix(end == std::string_view::npos ? rest->size() : end + 1);
    }
    return &folders_[folder];
}

const ArchiveFileSystem::Located* ArchiveFileSystem::findFile(const std::string& path) const {
    // The exact path goes first so that members whose paths differ only in case can each be
    // reached; another spelling gets the first of them.
    if (const auto exact = fileByPath_.find(path); exact != fileByPath_.end()) return &listed_[exact->second].second;
    if (const auto anyCase = fileByKey_.find(asciiLowerCase(path)); anyCase != fileByKey_.end())
        return &listed_[anyCase->second].second;
    return nullptr;
}

// Splits the pattern into a folder, looked up as it stands, and a mask for the names in it. An
// empty result with an empty whyNot means that the folder exists and nothing in it matched.
std::vector<DirEntry> ArchiveFileSystem::enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot) {
    std::vector<DirEntry> entries;
    if (whyNot != nullptr) whyNot->clear();
    const Folder* folder = findFolder(folderPart(pattern, style_));
    if (folder == nullptr) {
        if (whyNot != nullptr) *whyNot = "no such folder in the archive";
        return entries;
    }
    const std::string_view mask = fileNamePart(pattern, style_);
    for (const char* dot : {".", ".."})
        if (wildcardMatches(mask, dot) && passesAttributeFilter(kDirectory, asked)) entries.push_back({dot, kDirectory, {}});
    if (passesAttributeFilter(kDirectory, asked)) {
        // child is the folder's index in folders_, so the last pair differs from folder to folder.
        for (const std::size_t child : folder->folders)
            if (wildcardMatches(mask, folders_[child].name)) entries.push_back({folders_[child].name, kDirectory, {1, child + 1}});
    }
    if (passesAttributeFilter(kArchive | kReadOnly, asked)) {
        for (const std::size_t file : folder->files) {
            const std::string_view name = fileNamePart(listed_[file].first, style_);
            if (wildcardMatches(mask, name)) entries.push_back({std::string(name), kArchive | kReadOnly, {}});
        }
    }
    return entries;
}

bool ArchiveFileSystem::folderExists(const std::string& path) { return findFolder(path) != nullptr; }

StandingEntry ArchiveFileSystem::whatStandsAt(const std::string& path) {
    // Files are asked first, so a file wins over a folder of the same path. A refused file is
    // reported like the others, with its size.
    if (const Located* file = findFile(path)) {
        const sga::Member& member = file->archive->members()[file->member];
        return {StandingEntry::File, member.size, {}, true, member.time};
    }
    if (findFolder(path) != nullptr) return {StandingEntry::Folder, 0, "a folder"};
    return {};
}

// Reports the failure in its result, where the other calls that would change something throw.
FolderCreation ArchiveFileSystem::createFolder(const std::string&) { return {false, kUnchangeable}; }

std::unique_ptr<InputFile> ArchiveFileSystem::openForReading(const std::string& path) {
    const Located* file = findFile(path);
    // A folder's path gets a reason of its own, since it does exist in the tree.
    if (file == nullptr) throw cannotOpen(path, findFolder(path) != nullptr ? "it is a folder" : "no such member in the archive");
    if (!file->refusal.empty()) throw file->archive->memberFailure(file->archive->members()[file->member], file->refusal);
    return file->archive->open(file->member, path);
}

void ArchiveFileSystem::writeFileFrom(const std::string& path, InputFile&, std::uint64_t, std::span<const std::uint8_t>) {
    throw cannotCreate(path, kUnchangeable);
}

void ArchiveFileSystem::writeFile(const std::string& path, std::span<const std::uint8_t>) { throw cannotCreate(path, kUnchangeable); }

void ArchiveFileSystem::removeFile(const std::string& path) { throw cannotRemove(path, kUnchangeable); }

void ArchiveFileSystem::moveFile(const std::string& from, const std::string&) { throw cannotMove(from, kUnchangeable); }

// Compares the members behind the paths, so two spellings of one path are the same file. A path
// that finds no file is not the same as anything, itself included.
bool ArchiveFileSystem::sameFile(const std::string& a, const std::string& b) {
    const Located* first = findFile(a);
    const Located* second = findFile(b);
    return first != nullptr && second != nullptr && first->archive == second->archive && first->member == second->member;
}

std::string ArchiveFileSystem::memberName(const std::string& path) const {
    const Located* file = findFile(path);
    if (file == nullptr) return path;
    return file->archive->path() + ':' + file->archive->members()[file->member].path();
}

bool looksLikeArchive(FileSystem& fileSystem, const std::string& path) {
    if (fileSystem.whatStandsAt(path).kind != StandingEntry::File) return false;
    // The extension is enough, without opening the file: a damaged .sga counts as an archive here
    // and fails when it is opened.
    if (hasExtension(path, ".sga", fileSystem.style())) return true;
    try {
        std::array<std::uint8_t, 8> magic{};
        // A file shorter than 8 bytes fails the count, so memcmp sees only a filled array.
        return fileSystem.openForReading(path)->readAt(0, magic) == magic.size() && std::memcmp(magic.data(), "_ARCHIVE", 8) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The root names the archives in their order: "a.sga" and "b.sga" give "a.sga+b.sga", and a single
// one gives its own path.
std::string archivesRoot(const std::vector<std::string>& archives) {
    std::string root;
    for (const std::string& archive : archives) root += (root.empty() ? "" : "+") + archive;
    return root;
}

// The order of paths decides which archive wins where members share a path. One archive that fails
// to open ends the whole call with its exception.
std::unique_ptr<ArchiveFileSystem> openArchives(FileSystem& fileSystem, const std::vector<std::string>& paths,
                                                const ArchiveFileSystem::MemberFilter& include) {
    std::vector<std::unique_ptr<sga::Archive>> archives;
    const auto buffers = std::make_shared<sga::MemberBuffers>();  // one set for the archives read as one tree
    for (const std::string& path : paths)
        archives.push_back(std::make_unique<sga::Archive>(fileSystem.openForReading(path), sga::Inflating::Auto, buffers));
    return std::make_unique<ArchiveFileSystem>(fileSystem.style(), archivesRoot(paths), std::move(archives), include);
}

}  // namespace tamblet
