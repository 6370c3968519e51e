#pragma once
// Zip files as mod packages are handed out, read and written in bounded
// memory: read entry by entry through a function that reads at an offset
// (names, sizes and kinds first, so that a package can be checked whole
// before anything is unpacked; each entry unpacked in parts), and written
// into a file as it grows, each entry's bytes taken from a file when it is
// its turn. libzip does the format.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "formats/read_at.h"
#include "platform/file_system.h"

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace tamblet {

struct ZipEntry {
    std::string name;                  // as stored: "/" between folders; a folder's ends in "/"
    std::uint64_t size = 0;            // unpacked, as the package's directory claims
    std::uint64_t packedSize = 0;
    bool packedSizeKnown = true;       // a .7z or .rar does not tell each entry's packed size
    bool folder = false;
    bool link = false;                 // a symbolic link (a Unix mode in its attributes)
    bool encrypted = false;
};

// A mod package of any kind taken: its entries, and each unpacked in parts.
class PackageReader {
public:
    virtual ~PackageReader() = default;
    virtual const std::vector<ZipEntry>& entries() const = 0;
    /// Unpacks entries()[index] into sink, in parts of at most 1 MiB, never
    /// more than limit bytes: throws cannotRead(path, why) when it unpacks
    /// to more (its directory lied) or cannot be unpacked (a CRC that does
    /// not match included). An exception of sink goes on.
    virtual void unpack(std::size_t index, std::uint64_t limit, const std::function<void(std::span<const std::uint8_t>)>& sink) = 0;
    /// The bytes of entries()[index], never more than limit (as unpack).
    std::vector<std::uint8_t> read(std::size_t index, std::uint64_t limit);
};

/// The package of size bytes that read reads (which must outlive it), by
/// its first bytes: a zip, or (where the build takes them) a .7z or .rar.
/// Throws cannotRead(path, why) for anything else, or a damaged one.
std::unique_ptr<PackageReader> openPackage(sound::ReadAt read, std::uint64_t size, const std::string& path);

/// True where this build reads .7z and .rar packages as well as zips.
bool readsSevenZipAndRar();

class ZipReader final : public PackageReader {
public:
    /// Reads the directory of the zip of size bytes that read reads (which
    /// must outlive the reader). Throws cannotRead(path, why) when it is no
    /// zip, or a damaged one.
    ZipReader(sound::ReadAt read, std::uint64_t size, std::string path);
    /// The same over bytes in memory.
    ZipReader(std::vector<std::uint8_t> bytes, std::string path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntry>& entries() const override { return entries_; }
    void unpack(std::size_t index, std::uint64_t limit, const std::function<void(std::span<const std::uint8_t>)>& sink) override;

private:
    struct Source;
    void open();
    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<Source> source_;
    std::string path_;
    zip_t* zip_ = nullptr;
    std::vector<ZipEntry> entries_;
};

class ZipWriter {
public:
    /// A zip written into out (a file being written whole) when finish is called.
    explicit ZipWriter(OutputFile& out);
    /// A zip in memory, which finish returns.
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// An entry of name ("/" between folders), deflated; as an ordinary file when unpacked on Unix too.
    void add(const std::string& name, std::vector<std::uint8_t> bytes);
    /// An entry whose size bytes are read from the file open gives, opened
    /// only while the entry is written (a package of thousands of files
    /// holds one open at a time).
    void add(const std::string& name, std::uint64_t size, std::function<std::unique_ptr<InputFile>()> open);
    /// Writes the whole zip; the writer is done. Returns the zip's bytes for
    /// one in memory (none for one written into a file). Throws
    /// std::runtime_error, or the FileError of a file read or written.
    std::vector<std::uint8_t> finish();

private:
    struct Target;
    struct EntrySource;
    void start(zip_source_t* target);
    void configure(const std::string& name, zip_source_t* source);
    std::unique_ptr<Target> target_;
    zip_source_t* memory_ = nullptr;
    zip_t* zip_ = nullptr;
    std::vector<std::unique_ptr<EntrySource>> sources_;  // each entry's, until the zip is closed
};

}  // namespace tamblet
