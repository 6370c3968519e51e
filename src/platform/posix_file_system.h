#pragma once
// The file-system seam on a POSIX system, with the platform's Windows-like
// rules mapped onto it: a name that starts with "." is hidden, a file without
// its owner's write permission is read-only (a listing shows that only for
// entries it has to look up anyway: folders and links, not plain files),
// masks ignore case, and names are bytes that pass through unchanged.
#include <functional>

#include "platform/file_system.h"
#include "platform/posix_descriptor.h"
#include "platform/posix_temporaries.h"

namespace tamblet {

class PosixFileSystem final : public FileSystem {
public:
    // unnamedFiles false: every output is written under a temporary name, as
    // where the system cannot make unnamed files (vfat, network shares, no /proc).
    explicit PosixFileSystem(bool unnamedFiles = true);
    PathStyle style() const override { return PathStyle::Posix; }
    std::vector<DirEntry> enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot = nullptr) override;
    bool folderExists(const std::string& path) override;
    StandingEntry whatStandsAt(const std::string& path) override;
    void removeFile(const std::string& path) override;
    void moveFile(const std::string& from, const std::string& to) override;
    bool linkFile(const std::string& from, const std::string& to) override;
    bool removeEmptyFolder(const std::string& path) override;
    void abandonWrites() override;
    FolderCreation createFolder(const std::string& path) override;
    std::unique_ptr<InputFile> openForReading(const std::string& path) override;
    void writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                       std::span<const std::uint8_t> prefix = {}) override;
    bool writeNewFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                          std::span<const std::uint8_t> prefix = {}) override;
    void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) override;
    void writeFileThrough(const std::string& path, const std::function<void(OutputFile&)>& produce) override;
    bool sameFile(const std::string& a, const std::string& b) override;

private:
    // Creates a temporary beside path, lets writeContent fill it (it returns 0
    // or an errno), and renames it over path; removes it on any failure.
    void replaceWholeOrNothing(const std::string& path, const std::function<int(int)>& writeContent);
    void writeUnnamedThenName(const std::string& path, Descriptor output, const std::function<int(int)>& writeContent);
    // With replacing, the folder is synced once the name is given (a replaced file survives a power cut).
    void renameOver(const std::string& temporary, const std::string& path, bool replacing);
    struct SourceChanged;

    bool canNameUnnamedFiles_;
    PosixTemporaries temporaries_;
};

}  // namespace tamblet
