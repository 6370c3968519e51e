/*
 * Holds the parts of the file-system seam that can be built on its virtual operations: whole-file
 * reading, comparison at an offset, and default ways of writing. Reads go through openForReading
 * and readAt. The default writeFileThrough collects output in memory and ends in writeFile, so the
 * backend's own rules for replacing files still apply.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <new>

#include "platform/file_error.h"

namespace tamblet {

std::string notReplaceable(const StandingEntry& entry) {
    // Tested before kind, because kind tells what the link leads to and may say a plain file.
    if (entry.link) return "a link";
    if (entry.kind == StandingEntry::Folder || entry.kind == StandingEntry::Other) return entry.description;
    return {};
}

bool holdsBytesFrom(InputFile& sound, InputFile& other, std::uint64_t offset) {
    // The first test keeps the unsigned subtraction from wrapping; with offset 12, a 100-byte
    // sound needs a 112-byte other.
    if (other.size() < offset || other.size() - offset != sound.size()) return false;
    constexpr std::size_t kPiece = 64 * 1024;
    std::vector<std::uint8_t> a(kPiece), b(kPiece);
    for (std::uint64_t at = 0; at < sound.size();) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, sound.size() - at));
        // The piece never reaches past the size reported by the file, so a short read means it
        // shrank.
        if (sound.readAt(at, {a.data(), n}) != n) throw changedWhileRead(sound.path());
        if (other.readAt(offset + at, {b.data(), n}) != n) throw changedWhileRead(other.path());
        if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin())) return false;
        at += n;
    }
    return true;
}

void FileSystem::readFile(const std::string& path, ByteBuffer& into) {
    const std::unique_ptr<InputFile> file = openForReading(path);
    try {
        into.resize(static_cast<std::size_t>(file->size()));
    } catch (const std::bad_alloc&) {
        // A failed resize leaves the buffer's earlier content in place; clearing it keeps that
        // from passing for this file's bytes.
        into.clear();
        throw outOfMemory(path);
    }
    into.resize(file->readAt(0, {into.data(), into.size()}));
}

namespace {

class BytesInMemory final : public OutputFile {
public:
    void append(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    // Overwrites in place and cannot grow the bytes, so the whole range must already have been
    // appended.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t count = std::min<std::size_t>(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
        return count;
    }
    std::uint64_t size() const override { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

bool FileSystem::writeNewFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                                  std::span<const std::uint8_t> prefix) {
    if (whatStandsAt(path).kind != StandingEntry::Nothing) return false;
    writeFileFrom(path, source, offset, prefix);
    return true;
}

void FileSystem::writeFileThrough(const std::string& path, const std::function<void(OutputFile&)>& produce) {
    BytesInMemory output;
    // If this throws, writeFile is not reached and path stays untouched.
    produce(output);
    writeFile(path, output.bytes());
}

}  // namespace tamblet
