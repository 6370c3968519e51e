#pragma once
// Writing the game's ".sga" archives, version 4.0, in the form the game looks
// names up in: one section "data", its folders breadth first with each
// folder's subfolders and files sorted by name (names stored in lower case,
// so the order is the same with ASCII case ignored), every member's bytes
// after its name and CRC-32, zlib where that makes the member smaller.
//
// The plan is made from the names alone, so the data block's place is known
// before any member is packed; members are then packed (on any thread),
// placed in the plan's order, and the tables and header written last.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/deflater.h"
#include "formats/sga_layout.h"
#include "formats/md5.h"

namespace tamblet::sga {

// At most this many sections, folders, files or names in one archive: the tables count in 16 bits.
inline constexpr std::size_t kMostTableEntries = 65535;
// A member's own name must leave room for its terminator in the 256 bytes before its data.
inline constexpr std::size_t kLongestMemberName = 255;

// Why an archive cannot be written as asked ("two members differ only in case: ...").
class ArchiveRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member ready for the data block: its name and CRC, then its stored bytes.
struct PackedMember {
    std::vector<std::uint8_t> bytes;
    std::uint32_t size = 0;        // inflated
    std::uint32_t storedSize = 0;  // bytes after the 260 in front
    std::uint32_t crc = 0;
    std::uint8_t storage = 0;      // 0 stored, 1 zlib
};

// Packs a member's bytes, compressed with deflater where that makes them smaller.
PackedMember packMember(std::string_view name, std::span<const std::uint8_t> bytes, Deflater& deflater);

// The front of a member of size bytes stored as they are (its bytes hold
// only the preamble): for a member copied through in pieces. crc is set
// with setStoredCrc once every piece is known.
PackedMember storedMemberFront(std::string_view name, std::uint32_t size);
void setStoredCrc(PackedMember& member, std::uint32_t crc);

class ArchivePlan {
public:
    /// Plans an archive named archiveName (the file's name without ".sga") that
    /// holds paths (below the root, parts separated by '\' or '/'). Throws
    /// ArchiveRefused: a path that could not be extracted safely, a name that
    /// is not printable ASCII or longer than 255, two paths that differ only in
    /// case, a file and a folder of one name, more than 65 535 of anything.
    ArchivePlan(std::string_view archiveName, const std::vector<std::string>& paths);

    /// Indices into the paths given, in the order their bytes are written.
    const std::vector<std::size_t>& order() const { return order_; }
    /// The own name of the member at position, as it is stored (for packMember).
    const std::string& storedName(std::size_t position) const { return files_[position].name; }
    /// Where the data block begins: right after the table of contents.
    std::uint64_t dataBlockAt() const { return kTocAt + tocSize_; }

    /// Records the member at position (of order()), packed, whose 260 bytes
    /// in front begin at dataAt (from the data block's start). Throws
    /// ArchiveRefused when the archive would pass the 4 GiB its offsets reach.
    void place(std::size_t position, const PackedMember& member, std::uint64_t dataAt, std::uint32_t time);

    /// The table of contents, once every member is placed.
    std::vector<std::uint8_t> tableOfContents() const;
    /// The 184-byte header, given the digests begun by startFileDigest and
    /// startTocDigest (sga_digests.h) over everything from byte 184 to the
    /// end (the file's) and over the table of contents (the table's).
    std::array<std::uint8_t, layout::kHeaderSize> header(const Md5Digest& file, const Md5Digest& toc) const;

private:
    static constexpr std::uint64_t kTocAt = layout::kHeaderSize;
    struct Folder {
        std::string path;  // below the root, lower case
        std::uint16_t firstSub = 0, endSub = 0, firstFile = 0, endFile = 0;
    };
    struct File {
        std::string name;
        std::uint32_t dataAt = 0, storedSize = 0, size = 0, time = 0;
        std::uint8_t storage = 0;
    };
    std::u16string archiveName_;
    std::string sectionName_;
    std::vector<Folder> folders_;
    std::vector<File> files_;
    std::vector<std::size_t> order_;
    std::uint64_t tocSize_ = 0;
};

}  // namespace tamblet::sga
