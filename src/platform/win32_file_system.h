#pragma once
#include <atomic>
#include <mutex>
#include <vector>
// The file-system seam on Windows: the wide APIs inside, UTF-8 paths outside,
// long paths through the "\\?\" form, the volume's own attributes.
#include "platform/byte_buffer.h"
#include "platform/file_system.h"

namespace tamblet {

class Win32FileSystem final : public FileSystem {
public:
    PathStyle style() const override { return PathStyle::Windows; }
    std::vector<DirEntry> enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot = nullptr) override;
    bool folderExists(const std::string& path) override;
    StandingEntry whatStandsAt(const std::string& path) override;
    void removeFile(const std::string& path) override;
    void moveFile(const std::string& from, const std::string& to) override;
    bool linkFile(const std::string& from, const std::string& to) override;
    void makePlain(const std::string& path) override;
    void writeOwnFile(const std::string& path, std::span<const std::uint8_t> bytes) override;
    bool removeEmptyFolder(const std::string& path) override;
    FolderCreation createFolder(const std::string& path) override;
    std::unique_ptr<InputFile> openForReading(const std::string& path) override;
    void writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                       std::span<const std::uint8_t> prefix = {}) override;
    void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) override;
    void writeFileThrough(const std::string& path, const std::function<void(OutputFile&)>& produce) override;
    bool sameFile(const std::string& a, const std::string& b) override;

private:
    std::atomic<unsigned> temporaryCounter_{0};
    // Copy buffers kept between files and shared by the threads that write
    // (not thread_local: MinGW's thread-local objects with destructors can
    // corrupt the heap when their thread ends).
    std::mutex buffersMutex_;
    std::vector<ByteBuffer> spareBuffers_;
};

}  // namespace tamblet
