#pragma once
// Zip files in memory, as mod packages are handed out: read entry by entry
// (names, sizes and kinds first, so that a package can be checked whole
// before anything is unpacked) and written. libzip does the format.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace tamblet {

struct ZipEntry {
    std::string name;                  // as stored: "/" between folders; a folder's ends in "/"
    std::uint64_t size = 0;            // unpacked, as the zip's directory claims
    std::uint64_t packedSize = 0;
    bool folder = false;
    bool link = false;                 // a symbolic link (a Unix mode in its attributes)
    bool encrypted = false;
};

class ZipReader {
public:
    // Throws cannotRead(path, why) when bytes are no zip, or a damaged one.
    ZipReader(std::vector<std::uint8_t> bytes, std::string path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The bytes of entries()[index], never more than limit: throws
    // cannotRead(path, why) when it unpacks to more (its directory lied) or
    // cannot be unpacked.
    std::vector<std::uint8_t> read(std::size_t index, std::uint64_t limit);

private:
    std::vector<std::uint8_t> bytes_;
    std::string path_;
    zip_t* zip_ = nullptr;
    std::vector<ZipEntry> entries_;
};

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // An entry of name ("/" between folders), deflated; as an ordinary file when unpacked on Unix too.
    void add(const std::string& name, std::vector<std::uint8_t> bytes);
    // The whole zip; the writer is done.
    std::vector<std::uint8_t> finish();

private:
    zip_source_t* target_ = nullptr;
    zip_t* zip_ = nullptr;
    std::deque<std::vector<std::uint8_t>> held_;  // each entry's bytes, until the zip is closed
};

}  // namespace tamblet
