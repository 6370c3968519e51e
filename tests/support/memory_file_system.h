#pragma once
// An in-memory file system with the platform's Windows rules, for tests:
// drive letters, "\" paths, names that ignore case, attributes, a fixed
// enumeration order (by name, case ignored) and injected faults.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tamblet::testing {

class MemoryFileSystem final : public FileSystem {
public:
    MemoryFileSystem();  // drives C: and D: exist, empty

    // Set-up. Missing parent folders are made on the way.
    void addFolder(const std::string& path, std::uint32_t attributes = 0);
    void addFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::uint32_t attributes = kArchive);
    void addFile(const std::string& path, const std::string& bytes, std::uint32_t attributes = kArchive);

    // Inspection.
    bool fileExists(const std::string& path) const;
    std::vector<std::uint8_t> fileBytes(const std::string& path) const;  // empty when missing
    std::vector<std::string> allFiles() const;                          // paths as stored, in order
    const std::vector<std::string>& createdFolders() const { return createdFolders_; }
    std::uint64_t usedSpace() const;  // bytes of all files
    int folderExistsCalls() const { return folderExistsCalls_; }
    const std::vector<std::string>& enumeratedPatterns() const { return enumeratedPatterns_; }

    // Faults.
    void failEnumeration(const std::string& folder) { unlistable_.insert(key(folder)); }
    void failRead(const std::string& path) { unreadable_.insert(key(path)); }
    void failCreateFolder(const std::string& path) { uncreatable_.insert(key(path)); }
    void failWriteHalfWay(const std::string& path) { halfWritten_.insert(key(path)); }
    void setCapacity(std::uint64_t bytes) { capacity_ = bytes; }  // all files together
    // Names on this drive keep their case apart, like a Linux volume.
    void setCaseSensitive(char driveLetter) { caseSensitiveDrives_.insert(static_cast<char>(driveLetter & ~0x20)); }
    // Removes a folder with everything below it, as another program might during a run.
    void removeFolder(const std::string& path);
    // The file is this long when opened, but reads give bytesWhenRead: it changes while it is read.
    void changeWhileRead(const std::string& path, const std::vector<std::uint8_t>& bytesWhenRead) {
        changing_[key(path)] = bytesWhenRead;
    }
    // Every write waits this long first, so that parallel runs overlap.
    void slowWrites(std::chrono::microseconds delay) { writeDelay_ = delay; }
    // Runs after every successful write, with the path written (outside the lock).
    void afterEachWrite(std::function<void(const std::string&)> hook) { afterWrite_ = std::move(hook); }
    // Runs before every write, with the path about to be written (outside the lock).
    void beforeEachWrite(std::function<void(const std::string&)> hook) { beforeWrite_ = std::move(hook); }
    void failRemove(const std::string& path) { unremovable_.insert(key(path)); }
    void failMove(const std::string& path) { unmovable_.insert(key(path)); }
    // Something that is neither file nor folder stands at path ("a FIFO").
    void addOther(const std::string& path, const std::string& description);

    PathStyle style() const override { return PathStyle::Windows; }
    std::vector<DirEntry> enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot = nullptr) override;
    bool folderExists(const std::string& path) override;
    StandingEntry whatStandsAt(const std::string& path) override;
    void removeFile(const std::string& path) override;
    void moveFile(const std::string& from, const std::string& to) override;
    // A copy under the second name: this drive's files are never changed in place, so it stands for a link.
    bool linkFile(const std::string& from, const std::string& to) override;
    bool removeEmptyFolder(const std::string& path) override;
    FolderCreation createFolder(const std::string& path) override;
    std::unique_ptr<InputFile> openForReading(const std::string& path) override;
    void writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                       std::span<const std::uint8_t> prefix = {}) override;
    void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) override;
    bool sameFile(const std::string& a, const std::string& b) override;

private:
    struct Node {
        std::string name;    // as created
        std::string parent;  // key of the parent folder; empty for a drive root
        bool folder = false;
        std::string other;  // what stands here when it is neither file nor folder
        std::uint32_t attributes = 0;
        std::vector<std::uint8_t> bytes;
    };

    // The path without a final "\" (a drive root keeps it), upper-cased
    // unless its drive is case-sensitive: names ignore case.
    std::string key(const std::string& path) const;
    const Node* find(const std::string& path) const;
    void storeFile(const std::string& path, std::span<const std::uint8_t> bytes);
    // The file at from under the name to as well, after the checks a move makes; the caller holds the lock.
    void copyNode(const std::string& from, const std::string& to);

    std::map<std::string, Node> nodes_;
    std::set<std::string> unlistable_, unreadable_, uncreatable_, halfWritten_, unremovable_, unmovable_;
    std::function<void(const std::string&)> afterWrite_, beforeWrite_;
    std::uint64_t capacity_ = UINT64_MAX;
    std::set<char> caseSensitiveDrives_;
    std::map<std::string, std::vector<std::uint8_t>> changing_;
    std::chrono::microseconds writeDelay_{0};
    // Every operation holds it: jobs may call from several threads.
    mutable std::recursive_mutex mutex_;
    std::vector<std::string> createdFolders_;
    int folderExistsCalls_ = 0;
    std::vector<std::string> enumeratedPatterns_;
};

}  // namespace tamblet::testing
