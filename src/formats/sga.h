#pragma once
// The game's ".sga" archives, version 4.0: the table of contents, checked
// against the file's real size before anything in it is trusted, and each
// member's bytes, inflated where they are compressed and checked against
// their CRC-32 once read to the end.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/sga_layout.h"
#include "platform/byte_buffer.h"
#include "platform/file_error.h"
#include "platform/file_system.h"

namespace tamblet::sga {

using layout::kHeaderSize;
// The name and CRC-32 that stand in front of every member's bytes.
using layout::kMemberPreambleSize;

struct Section {
    std::string alias;  // "data": the first folder of its members when the archive has several sections
    std::string name;
};

struct Member {
    std::string folder;             // its folder's path below the section's root, parts separated by '\'
    std::string name;               // its own name
    std::size_t section = 0;
    std::uint32_t size = 0;         // its bytes once inflated
    std::uint32_t storedSize = 0;   // its bytes in the archive
    std::uint8_t storage = 0;       // 0 stored as is, 1 or 2 a zlib stream
    std::uint32_t time = 0;         // modification time, Unix seconds
    std::uint64_t dataAt = 0;       // where its stored bytes begin in the file
    // Why it cannot be read ("" when it can): a path that must never become a
    // path on disk, data outside the file, a storage not known.
    std::string problem;
    bool pathUnsafe = false;        // the problem is its path (or its section's alias)

    /// folder\name, as the archive names the member.
    std::string path() const { return folder.empty() ? name : folder + '\\' + name; }
    bool compressed() const { return storage == 1 || storage == 2; }
};

// "stored", "zlib", or "unknown (7)".
std::string storageName(std::uint8_t storage);

// True for a name that may stand as one part of a path on disk: not empty,
// "." or "..", and without "/", "\" or ":".
bool isSafePathPart(std::string_view part);

// How compressed members are inflated: whole, in one call into a buffer of
// their size (libdeflate), where a read wants more than a member's head and
// the member fits the few MiB held at once; else as a stream (zlib), step by
// step. Whole and Streamed force one way, for tests of both.
enum class Inflating { Auto, Whole, Streamed };

// Buffers of members read before, kept for the next ones: a fresh buffer for
// every member would cost the system a page fault for every 4 KB of sound.
// One set is shared by the archives read together; safe on several threads.
class MemberBuffers {
public:
    /// A kept buffer (emptied), or a new one.
    ByteBuffer take();
    /// Keeps buffer for a later member, unless enough are kept or it is very large.
    void give(ByteBuffer buffer);

private:
    std::mutex mutex_;
    std::vector<ByteBuffer> kept_;
};

class Archive {
public:
    /// Reads and checks the table of contents of file, which the archive
    /// keeps open for reading its members. Throws FileError ("Cannot read file
    /// ARCHIVE") with what is wrong ("table of contents reaches past the end
    /// of the file"). A member whose own data is faulty is listed with its
    /// problem; only faults of the tables themselves make the archive fail.
    /// buffers: shared with the archives read together (null: the archive's own).
    explicit Archive(std::unique_ptr<InputFile> file, Inflating inflating = Inflating::Auto,
                     std::shared_ptr<MemberBuffers> buffers = nullptr);

    const std::string& path() const { return file_->path(); }
    const std::vector<Section>& sections() const { return sections_; }
    /// In the order of the tables: each section's root first, a folder's files before its subfolders.
    const std::vector<Member>& members() const { return members_; }

    /// The member's bytes as a file of their own, named shownPath: read (and
    /// inflated) as far as asked, the CRC checked once they are read to the
    /// end. A read that finds the member faulty throws FileError ("Cannot read
    /// file ARCHIVE: member sound\a.smf: CRC mismatch"), as does the open of a
    /// member with a problem. Several members may be open at once, on
    /// several threads; each open member is used by one thread at a time.
    std::unique_ptr<InputFile> open(std::size_t member, std::string shownPath) const;

    /// The failure to report for member with reason.
    FileError memberFailure(const Member& member, const std::string& reason) const;
    InputFile& file() const { return *file_; }
    Inflating inflating() const { return inflating_; }
    MemberBuffers& buffers() const { return *buffers_; }

private:
    std::unique_ptr<InputFile> file_;
    Inflating inflating_;
    std::shared_ptr<MemberBuffers> buffers_;
    std::vector<Section> sections_;
    std::vector<Member> members_;
};

}  // namespace tamblet::sga
