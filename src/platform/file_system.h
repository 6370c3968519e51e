#pragma once
// The file-system seam: exactly what the jobs need from a disk, with the
// platform's attribute rules, so a job behaves the same on Windows, on POSIX
// and against the in-memory file system of the tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/path_text.h"

namespace tamblet {

// File attributes as the platform reports them.
enum Attribute : std::uint32_t {
    kReadOnly = 0x01,
    kHidden = 0x02,
    kSystem = 0x04,
    kVolumeLabel = 0x08,
    kDirectory = 0x10,
    kArchive = 0x20,
};

// Attributes that exclude an entry from an enumeration unless they were asked for.
inline constexpr std::uint32_t kExcludingAttributes = kHidden | kSystem | kVolumeLabel | kDirectory;

// True when an entry with these attributes passes an enumeration that asked for asked.
constexpr bool passesAttributeFilter(std::uint32_t attributes, std::uint32_t asked) {
    return (attributes & kExcludingAttributes & ~asked) == 0;
}

// Identity of a folder on its volume, for telling a folder reached twice (a
// symlink or junction loop) from a new one. Both zero when unknown.
struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known() const { return volume != 0 || index != 0; }
    bool operator==(const FolderIdentity&) const = default;
};

// The outcome of making one folder level: made, or the system's reason why not.
struct FolderCreation {
    bool made = false;
    std::string reason;
    explicit operator bool() const { return made; }
};

struct StandingEntry {
    enum Kind { Nothing, File, Folder, Other };
    Kind kind = Nothing;
    std::uint64_t size = 0;    // of a file
    std::string description;  // of anything else: "a FIFO", "a link that leads nowhere"
    bool readOnly = false;    // a file that must not be replaced
    std::int64_t modified = 0;  // of a file: last written, seconds since 1970 (0 when not known)
    bool link = false;        // the name is a symbolic link (kind says what it leads to)
};

// Why the entry cannot be replaced by a new file ("a FIFO", "a link", "a
// folder"), or "" for nothing or a plain file: only plain files are ever
// replaced, never what they stand for (a device, a link's target).
std::string notReplaceable(const StandingEntry& entry);

struct DirEntry {
    std::string name;            // as stored, bytes unchanged; "." and ".." are reported too
    std::uint32_t attributes = 0;
    FolderIdentity identity;     // for folders, where the backend knows it
};

// A file opened for reading, as the extraction job holds each container
// while it decides where the payload goes.
class InputFile {
public:
    virtual ~InputFile() = default;
    virtual const std::string& path() const = 0;
    /// The file's length when it was opened.
    virtual std::uint64_t size() const = 0;
    /// Reads up to into.size() bytes from offset; fewer at the end, none past it. Throws FileError.
    virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    /// Like readAt, for files whose bytes are in memory anyway (an archive's
    /// member): up to wanted bytes from offset in place, valid until the next
    /// call on this file. Empty where the file keeps no bytes: use readAt.
    virtual std::span<const std::uint8_t> bytesAt(std::uint64_t /*offset*/, std::size_t /*wanted*/) { return {}; }
    /// A hint that every byte will be read, from the first on: a file that
    /// makes its bytes (an archive's compressed member) makes them in one go
    /// rather than a head first and then the whole again.
    virtual void willReadWhole() {}
};

// True when sound holds exactly the bytes of other from offset on (a
// container's sound after its header). Throws FileError, also for a file
// that shrinks while it is read.
bool holdsBytesFrom(InputFile& sound, InputFile& other, std::uint64_t offset);

// A file being written whole by writeFileThrough: appended to, mended where
// it was written and read back, before it is given its name.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    /// Adds bytes at the end. Throws FileError ("Cannot write file").
    virtual void append(std::span<const std::uint8_t> bytes) = 0;
    /// Replaces bytes already written, from offset (offset + size <= size()). Throws FileError.
    virtual void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    /// Reads back up to into.size() bytes written from offset. Throws FileError.
    virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    /// How many bytes have been written.
    virtual std::uint64_t size() const = 0;
};

// The operations may be called from several threads at once, for different
// output paths (the command line converts several files at a time).
class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// The path style of this file system's paths.
    virtual PathStyle style() const = 0;

    /// Entries of the folder part of pattern whose names match its file-name
    /// part (a wildcard mask: "*", "?", case ignored, "*.*" matches every name)
    /// and pass the attribute filter for asked. The folder's own "." and ".."
    /// come first, like the platform's. A folder that cannot be enumerated
    /// (missing, refused) yields no entries; this never throws for it, but
    /// puts the system's reason into whyNot when it is given ("" when listed).
    virtual std::vector<DirEntry> enumerate(const std::string& pattern, std::uint32_t asked,
                                            std::string* whyNot = nullptr) = 0;

    /// True when path names an existing folder (a file of that name does not count).
    virtual bool folderExists(const std::string& path) = 0;

    /// What stands at path, a final link followed: nothing, a regular file
    /// (with its size), a folder, or something else, described for a user
    /// ("a link that leads nowhere", "a FIFO").
    virtual StandingEntry whatStandsAt(const std::string& path) = 0;

    /// Creates one folder level. Not made when it could not be (its parent
    /// missing, refused, a file in the way, already there), with the system's
    /// reason; callers may ignore the result.
    virtual FolderCreation createFolder(const std::string& path) = 0;

    /// Replaces into's content by the whole file, as it was when opened.
    /// Throws FileError ("Cannot open file", "Cannot read file", "Out of
    /// memory ...") with the path and reason.
    void readFile(const std::string& path, ByteBuffer& into);

    /// Opens a regular file for reading. Throws FileError ("Cannot open file");
    /// a name that is not a regular file is refused without being opened.
    virtual std::unique_ptr<InputFile> openForReading(const std::string& path) = 0;

    /// Writes prefix and then the bytes of source from offset to its end as
    /// the whole content of path, with the same whole-or-nothing rules as
    /// writeFile. The bytes go from file to file without passing through the
    /// caller's memory where the system allows it. Throws FileError.
    virtual void writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                               std::span<const std::uint8_t> prefix = {}) = 0;

    /// Like writeFileFrom, but only where nothing stands at path yet: false,
    /// with nothing written, when something does (a file, a folder, anything).
    /// A caller that must look at what it would replace then looks only at
    /// names that are taken. This default looks first; a backend that can
    /// have the system refuse a taken name does so as it names the new file.
    virtual bool writeNewFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                                  std::span<const std::uint8_t> prefix = {});

    /// Writes bytes as the whole content of path, creating or replacing it,
    /// whole or not at all: on failure neither a partial file nor a temporary
    /// one is left, and an existing file stays as it was. An existing file that
    /// is read-only is not replaced. Throws FileError ("Cannot create file",
    /// "Cannot write file") with the path and reason.
    virtual void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) = 0;

    /// Writes the whole content of path through produce, with the whole-or-
    /// nothing rules of writeFile: path gets the file only when produce
    /// returns; when produce throws, nothing is left and its exception goes on.
    /// Backends write to the disk as produce goes; this default gathers the
    /// bytes in memory and writes them with writeFile.
    virtual void writeFileThrough(const std::string& path, const std::function<void(OutputFile&)>& produce);

    /// Removes the file at path (not a folder). Throws FileError ("Cannot
    /// remove file") with the reason; a file that is not there is no failure.
    virtual void removeFile(const std::string& path) = 0;

    /// Moves the file at from to the name to on the same volume, without
    /// copying its bytes; the folder of to exists, and nothing stands at to
    /// (an existing file there is not replaced). Throws FileError ("Cannot
    /// move file FROM") with the reason.
    virtual void moveFile(const std::string& from, const std::string& to) = 0;

    /// Gives the file at from a second name, to, on the same volume (a hard
    /// link: one file, two names), so that from stays where it is; the folder
    /// of to exists and nothing stands at to. False where the volume or the
    /// system has no second names (the caller may move the file instead).
    /// Throws FileError ("Cannot move file FROM") for any other failure.
    virtual bool linkFile(const std::string& /*from*/, const std::string& /*to*/) { return false; }

    /// Clears what makes Windows refuse to replace or remove the file at
    /// path (its read-only, hidden and system attributes): for the program's
    /// own files, which a copy tool or wine (dot-files are hidden there) may
    /// have marked. Nothing where the system has no such marks, or nothing is there.
    virtual void makePlain(const std::string& /*path*/) {}

    /// Writes one of the program's own files (a backup run's record) whole or
    /// not at all, replacing what stands there whatever marks it carries (the
    /// plain writeFile refuses a hidden or system file on Windows, as the
    /// system does). Throws FileError.
    virtual void writeOwnFile(const std::string& path, std::span<const std::uint8_t> bytes) { writeFile(path, bytes); }

    /// Removes the folder at path if it is empty; false when it is not there,
    /// not empty or cannot be removed (never a failure).
    virtual bool removeEmptyFolder(const std::string& path) = 0;

    /// Removes the temporary files of the writes in progress and makes every
    /// later write wait for good: the last step before the program ends on a
    /// signal. Backends whose temporaries cannot outlive the program do nothing.
    virtual void abandonWrites() {}

    /// True when both paths name the same existing file (a name that does not
    /// exist is the same as no other).
    virtual bool sameFile(const std::string& a, const std::string& b) = 0;
};

}  // namespace tamblet
