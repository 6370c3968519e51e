#pragma once
// Another file system with hooks around opens, writes and moves: a test acts
// at a chosen file of a run (clicks Abort, closes the window, holds a reader)
// as a user could while that file is handled.
#include <functional>

#include "platform/file_system.h"

namespace tamblet::testing {

class HookedFileSystem final : public FileSystem {
public:
    explicit HookedFileSystem(FileSystem& inner) : inner_(inner) {}
    // Runs before each write, with the path to write; may throw to make that write fail (a full disk).
    std::function<void(const std::string& path)> beforeEachWrite;
    // Runs after each successful write, with the path written.
    std::function<void(const std::string& path)> afterEachWrite;
    // Runs before each file is opened for reading, with its path (a test may hold the reader there).
    std::function<void(const std::string& path)> beforeEachOpen;
    // Runs before each move, with the path moved; may throw to stop the caller there.
    std::function<void(const std::string& from)> beforeEachMove;

    PathStyle style() const override { return inner_.style(); }
    std::vector<DirEntry> enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot = nullptr) override {
        return inner_.enumerate(pattern, asked, whyNot);
    }
    bool folderExists(const std::string& path) override { return inner_.folderExists(path); }
    StandingEntry whatStandsAt(const std::string& path) override { return inner_.whatStandsAt(path); }
    FolderCreation createFolder(const std::string& path) override { return inner_.createFolder(path); }
    std::unique_ptr<InputFile> openForReading(const std::string& path) override {
        if (beforeEachOpen) beforeEachOpen(path);
        return inner_.openForReading(path);
    }
    void writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                       std::span<const std::uint8_t> prefix = {}) override {
        if (beforeEachWrite) beforeEachWrite(path);
        inner_.writeFileFrom(path, source, offset, prefix);
        if (afterEachWrite) afterEachWrite(path);
    }
    void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) override {
        if (beforeEachWrite) beforeEachWrite(path);
        inner_.writeFile(path, bytes);
        if (afterEachWrite) afterEachWrite(path);
    }
    void writeFileThrough(const std::string& path, const std::function<void(OutputFile&)>& produce) override {
        if (beforeEachWrite) beforeEachWrite(path);
        inner_.writeFileThrough(path, produce);
        if (afterEachWrite) afterEachWrite(path);
    }
    void removeFile(const std::string& path) override { inner_.removeFile(path); }
    void moveFile(const std::string& from, const std::string& to) override {
        if (beforeEachMove) beforeEachMove(from);
        inner_.moveFile(from, to);
    }
    bool linkFile(const std::string& from, const std::string& to) override { return inner_.linkFile(from, to); }
    void makePlain(const std::string& path) override { inner_.makePlain(path); }
    void writeOwnFile(const std::string& path, std::span<const std::uint8_t> bytes) override {
        if (beforeEachWrite) beforeEachWrite(path);
        inner_.writeOwnFile(path, bytes);
        if (afterEachWrite) afterEachWrite(path);
    }
    bool removeEmptyFolder(const std::string& path) override { return inner_.removeEmptyFolder(path); }
    bool sameFile(const std::string& a, const std::string& b) override { return inner_.sameFile(a, b); }

private:
    FileSystem& inner_;
};

}  // namespace tamblet::testing
