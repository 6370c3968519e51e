#pragma once
// The file-system seam on a POSIX system, with the platform's Windows-like
// rules mapped onto it: a name that starts with "." is hidden, a file without
// its owner's write permission is read-only, masks ignore case, and names are
// bytes that pass through unchanged.
#include "platform/file_system.h"

namespace tamblet {

class PosixFileSystem final : public FileSystem {
public:
    PathStyle style() const override { return PathStyle::Posix; }
    std::vector<DirEntry> enumerate(const std::string& pattern, std::uint32_t asked) override;
    bool folderExists(const std::string& path) override;
    bool createFolder(const std::string& path) override;
    void readFile(const std::string& path, ByteBuffer& into) override;
    void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) override;
    bool sameFile(const std::string& a, const std::string& b) override;

private:
    unsigned temporaryCounter_ = 0;
};

}  // namespace tamblet
