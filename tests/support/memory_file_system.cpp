/*
 * Keeps a Windows-like drive in a map from a normalised path to a node, so that batch code can run
 * without touching a disk. Folders are nodes too, and each node names its parent by key, which is
 * how listing and the empty-folder test find children. Paths reach the map through key(), so two
 * spellings of a path meet at one node. Writes pass through writeFile and storeFile, where hooks,
 * refusals and the capacity limit apply, while the add methods store directly. Public methods lock
 * mutex_ and call one another with it held, so it has to be lockable again by its owner.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/file_error.h"
#include "platform/wildcard.h"

namespace tamblet::testing {
namespace {

constexpr PathStyle kWindows = PathStyle::Windows;

bool isDriveRoot(const std::string& path) { return path.size() == 3 && path[1] == ':' && path[2] == '\\'; }

// A snapshot of the file's bytes when it was opened; a file that changes
// while it is read keeps its size from then but reads other bytes.
class MemoryInputFile final : public InputFile {
public:
    // size is passed apart from bytes so that the two can disagree: 4 bytes with a size of 10
    // stand for a file that shrank after it was opened.
    MemoryInputFile(std::string path, std::vector<std::uint8_t> bytes, std::uint64_t size)
        : path_(std::move(path)), bytes_(std::move(bytes)), size_(size) {}
    const std::string& path() const override { return path_; }
    std::uint64_t size() const override { return size_; }
    // Compares lengths only, so replacement bytes of the same length do not count as a change.
    bool changed() const { return bytes_.size() != size_; }
    // Reads short at the end: with 10 bytes held, offset 8 and room for 4, it copies 2. At or past
    // the end it returns 0, which also keeps the subtraction below from wrapping.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), bytes_.size() - offset);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
        return n;
    }
    // The offset is clamped because subspan past the end is undefined; an offset too large gives
    // an empty span.
    std::span<const std::uint8_t> from(std::uint64_t offset) const {
        return std::span<const std::uint8_t>(bytes_).subspan(std::min<std::size_t>(offset, bytes_.size()));
    }

private:
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t size_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
    // The roots have an empty parent, so no listing shows them, and addFolder's climb through
    // parents ends at them.
    for (const char* root : {"C:\\", "D:\\"}) nodes_[root] = Node{root, "", true, {}, kDirectory, {}};
}

// Gives the one spelling under which a path is stored: "c:\src\" becomes "C:\SRC". Lookups and the
// sets of refused paths depend on it, so a path must pass through here before it is compared.
std::string MemoryFileSystem::key(const std::string& path) const {
    std::string result = path;
    // "D:" alone means the drive's root here.
    if (result.size() == 2 && result[1] == ':') result += '\\';
    // A root keeps its backslash, since "C:\" without it would be another key.
    if (result.size() > 1 && result.back() == '\\' && !isDriveRoot(result)) result.pop_back();
    // Clearing bit 0x20 makes the drive letter upper case ('d' to 'D'), so the set must hold
    // capitals. On such a drive the rest of the path keeps its case.
    if (result.size() >= 2 && result[1] == ':' && caseSensitiveDrives_.contains(static_cast<char>(result[0] & ~0x20))) {
        result[0] = static_cast<char>(result[0] & ~0x20);
        return result;
    }
    // Folds ASCII letters only; other bytes, such as those of UTF-8 letters, stay as they are.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return result;
}

// Takes no lock itself: callers hold mutex_ for as long as they use the returned pointer.
const MemoryFileSystem::Node* MemoryFileSystem::find(const std::string& path) const {
    const auto it = nodes_.find(key(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

// Creates missing parents by calling itself: for "C:\a\b" it adds "C:\a" first. A folder that
// already stands is left alone, its attributes included.
void MemoryFileSystem::addFolder(const std::string& path, std::uint32_t attributes) {
    const std::lock_guard lock(mutex_);
    std::string clean = path;
    if (clean.size() == 2 && clean[1] == ':') clean += '\\';
    // The backslash goes before the path is split, so that the last part is the folder's own name.
    if (clean.size() > 1 && clean.back() == '\\' && !isDriveRoot(clean)) clean.pop_back();
    const std::string k = key(clean);
    if (nodes_.contains(k)) return;
    const std::string parent(folderPart(clean, kWindows));
    addFolder(parent);
    nodes_[k] = Node{std::string(fileNamePart(clean, kWindows)), key(parent), true, {}, attributes | kDirectory, {}};
}

// Replaces whatever node has this key and makes missing parents, with no hook, refusal or capacity
// check, so a test can set up states that storeFile would reject.
void MemoryFileSystem::addFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::uint32_t attributes) {
    const std::lock_guard lock(mutex_);
    const std::string parent(folderPart(path, kWindows));
    addFolder(parent);
    nodes_[key(path)] = Node{std::string(fileNamePart(path, kWindows)), key(parent), false, {}, attributes, bytes};
}

void MemoryFileSystem::addFile(const std::string& path, const std::string& bytes, std::uint32_t attributes) {
    addFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), attributes);
}

// A non-empty description is what marks the node as neither file nor folder; openForReading and
// storeFile refuse such a node.
void MemoryFileSystem::addOther(const std::string& path, const std::string& description) {
    const std::lock_guard lock(mutex_);
    const std::string parent(folderPart(path, kWindows));
    addFolder(parent);
    nodes_[key(path)] = Node{std::string(fileNamePart(path, kWindows)), key(parent), false, description, kArchive, {}};
}

void MemoryFileSystem::removeFolder(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const std::string top = key(path);
    // The added backslash keeps siblings: removing "C:\src" must not take "C:\src2" along.
    const std::string below = top + "\\";
    std::erase_if(nodes_, [&](const auto& entry) { return entry.first == top || entry.first.starts_with(below); });
}

bool MemoryFileSystem::fileExists(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const Node* node = find(path);
    return node != nullptr && !node->folder;
}

// An empty result may mean a missing path, a folder or an empty file; fileExists tells the first
// two from the last.
std::vector<std::uint8_t> MemoryFileSystem::fileBytes(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const Node* node = find(path);
    return node != nullptr && !node->folder ? node->bytes : std::vector<std::uint8_t>{};
}

// Returns keys, not names as written, so a test compares with "D:\OUT\A.TXT" unless the drive is
// case-sensitive.
std::vector<std::string> MemoryFileSystem::allFiles() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> files;
    for (const auto& [k, node] : nodes_)
        if (!node.folder) files.push_back(k);
    return files;
}

std::uint64_t MemoryFileSystem::usedSpace() const {
    const std::lock_guard lock(mutex_);
    std::uint64_t used = 0;
    for (const auto& entry : nodes_) used += entry.second.bytes.size();
    return used;
}

// Records the pattern even when the listing fails. A failure gives an empty list and a reason,
// whereas a folder without matches leaves whyNot empty.
std::vector<DirEntry> MemoryFileSystem::enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot) {
    const std::lock_guard lock(mutex_);
    if (whyNot != nullptr) whyNot->clear();
    enumeratedPatterns_.push_back(pattern);
    std::vector<DirEntry> entries;
    const std::string folder(folderPart(pattern, kWindows));
    const std::string mask(fileNamePart(pattern, kWindows));
    const Node* node = find(folder);
    // A folder that exists but is barred from listing reports denied access; a missing one, or a
    // file in its place, reports a path not found.
    if (folder.empty() || node == nullptr || !node->folder || unlistable_.contains(key(folder))) {
        if (whyNot != nullptr)
            *whyNot = node != nullptr && node->folder ? "Access is denied." : "The system cannot find the path specified.";
        return entries;
    }

    const std::string folderKey = key(folder);
    // A drive's root has no "." and ".." entries; every other folder lists them first.
    if (!isDriveRoot(folderKey))
        for (const char* dot : {".", ".."})
            if (wildcardMatches(mask, dot) && passesAttributeFilter(kDirectory, asked))
                entries.push_back({dot, kDirectory, {}});
    for (const auto& [k, child] : nodes_)
        if (child.parent == folderKey && wildcardMatches(mask, child.name) &&
            passesAttributeFilter(child.attributes, asked))
            entries.push_back({child.name, child.attributes, {}});
    return entries;
}

StandingEntry MemoryFileSystem::whatStandsAt(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const Node* node = path.empty() ? nullptr : find(path);
    if (node == nullptr) return {};
    if (node->folder) return {StandingEntry::Folder, 0, "a folder"};
    if (!node->other.empty()) return {StandingEntry::Other, 0, node->other};
    // The last field is set for the same three attributes that make storeFile refuse to overwrite.
    return {StandingEntry::File, node->bytes.size(), {}, (node->attributes & (kReadOnly | kHidden | kSystem)) != 0};
}

// Shared by moveFile and linkFile, which hold the lock. The target must be free by key, so a
// rename that changes only case is refused on a case-insensitive drive.
void MemoryFileSystem::copyNode(const std::string& from, const std::string& to) {
    const Node* node = find(from);
    if (node == nullptr || node->folder) throw cannotMove(from, "The system cannot find the file specified.");
    const Node* parent = find(std::string(folderPart(to, kWindows)));
    if (parent == nullptr || !parent->folder) throw cannotMove(from, "The system cannot find the path specified.");
    if (find(to) != nullptr) throw cannotMove(from, "Cannot create a file when that file already exists.");
    if (unmovable_.contains(key(from))) throw cannotMove(from, "Access is denied.");
    Node copy = *node;
    copy.name = std::string(fileNamePart(to, kWindows));
    copy.parent = key(std::string(folderPart(to, kWindows)));
    nodes_[key(to)] = std::move(copy);
}

void MemoryFileSystem::moveFile(const std::string& from, const std::string& to) {
    const std::lock_guard lock(mutex_);
    // Copying comes first because it may throw; the source is then still in place.
    copyNode(from, to);
    nodes_.erase(key(from));
}

// The link is a separate copy: later writes to one name do not reach the other, and usedSpace
// counts both.
bool MemoryFileSystem::linkFile(const std::string& from, const std::string& to) {
    const std::lock_guard lock(mutex_);
    copyNode(from, to);
    return true;
}

bool MemoryFileSystem::removeEmptyFolder(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const Node* node = find(path);
    if (node == nullptr || !node->folder) return false;
    const std::string own = key(path);
    for (const auto& [k, child] : nodes_)
        if (child.parent == own) return false;
    nodes_.erase(own);
    return true;
}

// A missing file is no error, while a folder, a read-only file or a path marked unremovable
// throws.
void MemoryFileSystem::removeFile(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const Node* node = find(path);
    if (node == nullptr) return;
    if (node->folder || (node->attributes & kReadOnly) != 0 || unremovable_.contains(key(path)))
        throw cannotRemove(path, "Access is denied.");
    nodes_.erase(key(path));
}

bool MemoryFileSystem::folderExists(const std::string& path) {
    const std::lock_guard lock(mutex_);
    ++folderExistsCalls_;
    const Node* node = find(path);
    return !path.empty() && node != nullptr && node->folder;
}

FolderCreation MemoryFileSystem::createFolder(const std::string& path) {
    const std::lock_guard lock(mutex_);
    // Attempts are logged before the checks, so refused ones appear as well.
    createdFolders_.push_back(path);
    const std::string parent(folderPart(key(path), kWindows));
    const Node* parentNode = find(parent);
    if (uncreatable_.contains(key(path))) return {false, "Access is denied."};
    if (find(path) != nullptr) return {false, "Cannot create a file when that file already exists."};
    // Unlike addFolder, this does not make missing parents; by the time addFolder is called, only
    // the last folder is left to add.
    if (parentNode == nullptr || !parentNode->folder) return {false, "The system cannot find the path specified."};
    addFolder(path);
    return {true, {}};
}

std::unique_ptr<InputFile> MemoryFileSystem::openForReading(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const Node* node = find(path);
    if (node == nullptr) throw cannotOpen(path, "The system cannot find the file specified.");
    if (node->folder || unreadable_.contains(key(path))) throw cannotOpen(path, "Access is denied.");
    if (!node->other.empty()) throw cannotOpen(path, "not a regular file");
    // The reader gets the replacement bytes but the stored file's size, which is how changed() can
    // notice the difference.
    if (const auto changing = changing_.find(key(path)); changing != changing_.end())
        return std::make_unique<MemoryInputFile>(path, changing->second, node->bytes.size());
    return std::make_unique<MemoryInputFile>(path, node->bytes, node->bytes.size());
}

// Writes the prefix, then the source from offset on: 4 prefix bytes and a 10-byte source at offset
// 6 give 8 bytes. The content is gathered before writeFile, so a failed read leaves the target
// untouched.
void MemoryFileSystem::writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                                     std::span<const std::uint8_t> prefix) {
    auto* input = dynamic_cast<MemoryInputFile*>(&source);
    if ((input != nullptr && input->changed()) || offset > source.size()) throw changedWhileRead(source.path());
    std::vector<std::uint8_t> bytes(prefix.begin(), prefix.end());
    if (input != nullptr) {
        const std::span<const std::uint8_t> tail = input->from(offset);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    } else {
        // Another file system's file (an archive's member): read as the real backends do.
        const std::size_t start = bytes.size();
        bytes.resize(start + static_cast<std::size_t>(source.size() - offset));
        if (source.readAt(offset, {bytes.data() + start, bytes.size() - start}) != bytes.size() - start)
            throw changedWhileRead(source.path());
    }
    writeFile(path, bytes);
}

void MemoryFileSystem::writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Sleeps before storeFile takes the lock, so other threads can use the drive during a slow
    // write.
    if (writeDelay_.count() > 0) std::this_thread::sleep_for(writeDelay_);
    storeFile(path, bytes);
    // Reached only when storeFile did not throw, and after it has released its lock.
    if (afterWrite_) afterWrite_(path);
}

// Checks come before the one change at the end, so a refused write leaves an earlier file with its
// old bytes.
void MemoryFileSystem::storeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Called before the lock is taken; if the hook throws, nothing is stored.
    if (beforeWrite_) beforeWrite_(path);
    const std::lock_guard lock(mutex_);
    const Node* parent = find(std::string(folderPart(path, kWindows)));
    if (parent == nullptr || !parent->folder) throw cannotCreate(path, "The system cannot find the path specified.");
    if (const Node* existing = find(path)) {
        if (existing->folder || !existing->other.empty() || (existing->attributes & (kReadOnly | kHidden | kSystem)) != 0)
            throw cannotCreate(path, "Access is denied.");
    }
    if (halfWritten_.contains(key(path))) throw cannotWrite(path, "The request could not be performed because of an I/O device error.");
    const Node* existing = find(path);
    const std::uint64_t freed = existing != nullptr ? existing->bytes.size() : 0;
    // The replaced file's space counts as free: with 100 bytes used, 50 new bytes over an old 30
    // need a capacity of 120.
    if (usedSpace() - freed + bytes.size() > capacity_) throw cannotWrite(path, "There is not enough space on the disk.");
    addFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), kArchive);
}

// Equal keys decide, so spellings that differ in case can match, but a missing path is not the
// same file even as itself.
bool MemoryFileSystem::sameFile(const std::string& a, const std::string& b) {
    const std::lock_guard lock(mutex_);
    return find(a) != nullptr && key(a) == key(b);
}

}  // namespace tamblet::testing
