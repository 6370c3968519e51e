#include "formats/sga.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/byte_buffer.h"
#include "platform/file_error.h"
#include "formats/little_endian.h"

namespace tamblet::sga {
namespace {

using namespace layout;

// A fixed field of ASCII text, zero-padded (not necessarily terminated).
std::string paddedText(const std::uint8_t* at, std::size_t size) {
    const auto* end = std::find(at, at + size, std::uint8_t{0});
    return std::string(at, end);
}

// The tables of the TOC, each checked to lie inside it.
struct Table {
    std::uint32_t offset = 0;
    std::uint16_t count = 0;
};

class TocReader {
public:
    TocReader(const std::string& path, std::vector<std::uint8_t> toc) : path_(path), toc_(std::move(toc)) {
        if (toc_.size() < kTocHeaderSize) fail("table of contents is shorter than its 24-byte header");
        const char* names[] = {"section", "folder", "file"};
        const std::size_t sizes[] = {kSectionSize, kFolderSize, kFileSize};
        for (int i = 0; i < 4; ++i) tables_[i] = {le32(&toc_[kTablePairSize * i]), le16(&toc_[kTablePairSize * i + 4])};
        for (int i = 0; i < 3; ++i) {
            if (std::uint64_t{tables_[i].offset} + std::uint64_t{tables_[i].count} * sizes[i] > toc_.size())
                fail(std::string("the ") + names[i] + " table reaches past the end of the table of contents");
        }
        if (tables_[3].offset > toc_.size()) fail("the name table begins past the end of the table of contents");
        // Every name the table says it holds is terminated inside it.
        std::size_t at = tables_[3].offset;
        for (std::size_t i = 0; i < tables_[3].count; ++i) {
            const auto end = std::find(toc_.begin() + static_cast<std::ptrdiff_t>(at), toc_.end(), std::uint8_t{0});
            if (end == toc_.end()) fail("name " + std::to_string(i) + " is not terminated inside the name table");
            at = static_cast<std::size_t>(end - toc_.begin()) + 1;
        }
    }

    [[noreturn]] void fail(const std::string& reason) const { throw cannotRead(path_, reason); }

    std::size_t sections() const { return tables_[0].count; }
    std::size_t folders() const { return tables_[1].count; }
    std::size_t files() const { return tables_[2].count; }
    const std::uint8_t* section(std::size_t i) const { return &toc_[tables_[0].offset + i * kSectionSize]; }
    const std::uint8_t* folder(std::size_t i) const { return &toc_[tables_[1].offset + i * kFolderSize]; }
    const std::uint8_t* file(std::size_t i) const { return &toc_[tables_[2].offset + i * kFileSize]; }

    // The name at offset into the name table; it must end inside the table.
    std::string name(std::uint32_t offset, const std::string& whose) const {
        const std::uint64_t at = std::uint64_t{tables_[3].offset} + offset;
        if (at >= toc_.size()) fail("the name of " + whose + " lies outside the name table");
        const auto begin = toc_.begin() + static_cast<std::ptrdiff_t>(at);
        const auto end = std::find(begin, toc_.end(), std::uint8_t{0});
        if (end == toc_.end()) fail("the name of " + whose + " is not terminated inside the name table");
        return std::string(begin, end);
    }

private:
    const std::string& path_;
    std::vector<std::uint8_t> toc_;
    std::array<Table, 4> tables_{};
};

struct Range {
    std::uint16_t first = 0, end = 0;
    bool within(std::size_t count) const { return first <= end && end <= count; }
};

// Why a member's folder path must not become a path on disk, or "".
std::string unsafeFolder(const std::string& folder) {
    if (folder.empty()) return {};
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = folder.find('\\', begin);
        const std::string_view part = std::string_view(folder).substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!isSafePathPart(part)) return "its folder " + folder + " is no safe path";
        if (end == std::string::npos) return {};
        begin = end + 1;
    }
}

}  // namespace

std::string storageName(std::uint8_t storage) {
    if (storage == 0) return "stored";
    if (storage == 1 || storage == 2) return "zlib";
    return "unknown (" + std::to_string(storage) + ")";
}

bool isSafePathPart(std::string_view part) {
    return !part.empty() && part != "." && part != ".." && part.find_first_of("/\\:") == std::string_view::npos;
}

Archive::Archive(std::unique_ptr<InputFile> file, Inflating inflating, std::shared_ptr<MemberBuffers> buffers)
    : file_(std::move(file)), inflating_(inflating), buffers_(buffers ? std::move(buffers) : std::make_shared<MemberBuffers>()) {
    const std::string& path = file_->path();
    const std::uint64_t fileSize = file_->size();
    if (fileSize < kHeaderSize)
        throw cannotRead(path, "too short for an archive: " + std::to_string(fileSize) + " bytes, its header alone takes 184");
    std::array<std::uint8_t, kHeaderSize> header{};
    if (file_->readAt(0, header) != header.size()) throw changedWhileRead(path);
    if (std::memcmp(header.data(), kMagic, kMagicSize) != 0) throw cannotRead(path, "not an archive: it does not begin with _ARCHIVE");
    const std::uint16_t major = le16(&header[kMajorVersionAt]), minor = le16(&header[kMinorVersionAt]);
    if (major != kMajorVersion || minor != kMinorVersion)
        throw cannotRead(path, "archive version " + std::to_string(major) + "." + std::to_string(minor) +
                                   "; only version 4.0 (the game's) can be read");
    const std::uint32_t tocSize = le32(&header[kTocSizeAt]);
    const std::uint64_t dataBlock = le32(&header[kDataBlockAt]);
    if (kHeaderSize + std::uint64_t{tocSize} > fileSize) throw cannotRead(path, "table of contents reaches past the end of the file");
    if (dataBlock > fileSize) throw cannotRead(path, "data block begins past the end of the file");

    std::vector<std::uint8_t> tocBytes(tocSize);  // no larger than the file: checked above
    if (file_->readAt(kHeaderSize, tocBytes) != tocBytes.size()) throw changedWhileRead(path);
    const TocReader toc(path, std::move(tocBytes));

    struct Folder {
        std::uint32_t nameAt;
        Range subfolders, files;
    };
    std::vector<Folder> folders(toc.folders());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::uint8_t* at = toc.folder(i);
        folders[i] = {le32(at), {le16(at + kFolderSubsAt), le16(at + kFolderSubsAt + 2)}, {le16(at + kFolderFilesAt), le16(at + kFolderFilesAt + 2)}};
        if (!folders[i].subfolders.within(folders.size()))
            toc.fail("folder " + std::to_string(i) + "'s subfolders lie outside the folder table");
        if (!folders[i].files.within(toc.files())) toc.fail("folder " + std::to_string(i) + "'s files lie outside the file table");
    }

    // Each section's tree from its root: a folder reached twice (a cycle, or
    // two parents) is an error, as is a file listed by two folders.
    std::vector<char> folderReached(folders.size(), 0), fileReached(toc.files(), 0);
    for (std::size_t s = 0; s < toc.sections(); ++s) {
        const std::uint8_t* at = toc.section(s);
        sections_.push_back({paddedText(at, 64), paddedText(at + 64, 64)});
        const Range sectionFolders{le16(at + kSectionFoldersAt), le16(at + kSectionFoldersAt + 2)}, sectionFiles{le16(at + kSectionFilesAt), le16(at + kSectionFilesAt + 2)};
        const std::uint16_t root = le16(at + kSectionRootAt);
        const std::string whose = "section " + std::to_string(s);
        if (!sectionFolders.within(folders.size())) toc.fail(whose + "'s folders lie outside the folder table");
        if (!sectionFiles.within(toc.files())) toc.fail(whose + "'s files lie outside the file table");
        if (root < sectionFolders.first || root >= sectionFolders.end) toc.fail(whose + "'s root folder lies outside its folders");

        std::vector<std::uint16_t> pending{root};
        while (!pending.empty()) {
            const std::uint16_t f = pending.back();
            pending.pop_back();
            if (folderReached[f]) toc.fail("folder " + std::to_string(f) + " is reached twice in the folder tree");
            folderReached[f] = 1;
            const Folder& folder = folders[f];
            const std::string folderName = toc.name(folder.nameAt, "folder " + std::to_string(f));
            for (std::size_t i = folder.files.first; i < folder.files.end; ++i) {
                if (fileReached[i]) toc.fail("file " + std::to_string(i) + " belongs to two folders");
                fileReached[i] = 1;
                const std::uint8_t* entry = toc.file(i);
                Member member;
                member.folder = folderName;
                member.name = toc.name(le32(entry), "file " + std::to_string(i));
                member.section = s;
                member.dataAt = dataBlock + le32(entry + kFileDataAt);
                member.storedSize = le32(entry + kFileStoredSizeAt);
                member.size = le32(entry + kFileSizeAt);
                member.time = le32(entry + kFileTimeAt);
                member.storage = entry[kFileStorageAt];
                if (!isSafePathPart(member.name)) {
                    member.problem = "its name is no safe file name";
                } else {
                    member.problem = unsafeFolder(member.folder);
                }
                member.pathUnsafe = !member.problem.empty();
                if (!member.problem.empty()) {
                } else if (member.dataAt + member.storedSize > fileSize) {
                    member.problem = "its data reaches past the end of the file";
                } else if (member.dataAt < dataBlock + kMemberPreambleSize) {
                    member.problem = "its data begins too near the start of the data block for the CRC in front of it";
                } else if (member.storage == 0 && member.size != member.storedSize) {
                    member.problem = "it is stored as is, but its size (" + std::to_string(member.size) +
                                     ") is not its stored size (" + std::to_string(member.storedSize) + ")";
                } else if (member.storage > 2) {
                    member.problem = "its storage " + std::to_string(member.storage) + " is not known";
                }
                members_.push_back(std::move(member));
            }
            // Pushed in reverse, so that subfolders are visited in table order.
            for (std::size_t i = folder.subfolders.end; i > folder.subfolders.first; --i) pending.push_back(static_cast<std::uint16_t>(i - 1));
        }
    }
    // With several sections, each one's alias is its members' first folder: it must be safe too.
    if (sections_.size() > 1) {
        for (Member& member : members_) {
            if (member.pathUnsafe || isSafePathPart(sections_[member.section].alias)) continue;
            member.problem = "its section's alias " + sections_[member.section].alias + " is no safe folder name";
            member.pathUnsafe = true;
        }
    }
}

FileError Archive::memberFailure(const Member& member, const std::string& reason) const {
    return cannotRead(path(), "member " + member.path() + ": " + reason);
}

ByteBuffer MemberBuffers::take() {
    const std::lock_guard lock(mutex_);
    if (kept_.empty()) return {};
    ByteBuffer buffer = std::move(kept_.back());
    kept_.pop_back();
    buffer.clear();
    return buffer;
}

void MemberBuffers::give(ByteBuffer buffer) {
    constexpr std::size_t kKept = 16, kLargestKept = 64 << 20;
    if (buffer.capacity() == 0 || buffer.capacity() > kLargestKept) return;
    const std::lock_guard lock(mutex_);
    if (kept_.size() < kKept) kept_.push_back(std::move(buffer));
}

namespace {

// A member's bytes, read or inflated from the archive as far as a read asks.
// A member of up to kWindow bytes is kept whole once read, so that the
// extraction's look at its head and its copy of the rest read the archive
// once; of a larger one only a window of kWindow bytes is kept, which slides
// on as reads go on (a read behind it starts over from the member's first
// byte): memory stays bounded whatever a member states or inflates to.
// Reaching the end checks size and CRC.
class MemberFile final : public InputFile {
public:
    MemberFile(const Archive& archive, const Member& member, std::string shownPath)
        : archive_(archive), member_(member), path_(std::move(shownPath)), bytes_(archive.buffers().take()) {
        // Room for the whole member at once, but never what a stated size alone asks for.
        const std::uint64_t room = std::min<std::uint64_t>(
            kWindow, member_.compressed()
                         ? std::min<std::uint64_t>(member_.size, std::uint64_t{member_.storedSize} * kLikelyInflation + kStep)
                         : member_.size);
        try {
            bytes_.reserve(static_cast<std::size_t>(room));
        } catch (const std::bad_alloc&) {
            throw archive_.memberFailure(member_, "it does not fit into memory");
        }
        if (member_.compressed()) {
            stream_ = std::make_unique<z_stream>();
            if (inflateInit(stream_.get()) != Z_OK) {
                stream_.reset();
                throw outOfMemory(path_);
            }
        }
    }
    ~MemberFile() override {
        if (stream_) inflateEnd(stream_.get());
        archive_.buffers().give(std::move(bytes_));
    }
    MemberFile(const MemberFile&) = delete;
    MemberFile& operator=(const MemberFile&) = delete;

    const std::string& path() const override { return path_; }
    std::uint64_t size() const override { return member_.size; }

    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        std::size_t given = 0;
        while (given < into.size()) {
            const std::span<const std::uint8_t> bytes = bytesAt(offset + given, into.size() - given);
            if (bytes.empty()) break;
            std::memcpy(into.data() + given, bytes.data(), bytes.size());
            given += bytes.size();
        }
        return given;
    }

    void willReadWhole() override { wholeWanted_ = true; }

    std::span<const std::uint8_t> bytesAt(std::uint64_t offset, std::size_t wanted) override {
        if (offset >= member_.size || wanted == 0) return {};
        // A member held whole gives all the rest at once; a larger one at most half a window, so that a slide keeps what is read.
        const std::uint64_t most = member_.size <= kWindow ? kWindow : kWindow / 2;
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>({wanted, member_.size - offset, most}));
        const auto at = static_cast<std::size_t>(offset);
        fill(at, wanted);
        return {bytes_.data() + (at - windowStart_), wanted};
    }

private:
    static constexpr std::size_t kStep = 16 * 1024;
    // Sounds inflate to a few times their stored size at most; more room is made as inflating really gives more.
    static constexpr std::uint64_t kLikelyInflation = 8;
    // The most bytes of one member held at once.
    static constexpr std::size_t kWindow = 4 << 20;

    [[noreturn]] void fail(const std::string& reason) {
        failure_ = reason;
        throw archive_.memberFailure(member_, reason);
    }

    // Bytes of the member made so far (kept or already let go).
    std::size_t produced() const { return windowStart_ + bytes_.size(); }

    // Has the bytes [offset, offset + wanted) at hand, and checks the whole once it has all been made.
    void fill(std::size_t offset, std::size_t wanted) {
        if (!failure_.empty()) throw archive_.memberFailure(member_, failure_);
        if (offset < windowStart_) startOver();
        if (offset + wanted <= produced()) return;
        try {
            // More than a head of a member that fits the window: inflated whole, in one call.
            const Inflating how = archive_.inflating();
            if (stream_ && !triedWhole_ && member_.size <= kWindow && how != Inflating::Streamed &&
                (how == Inflating::Whole || wholeWanted_ || offset + wanted > kStep)) {
                triedWhole_ = true;
                if (inflateWhole()) {
                    if (!checked_) checkWhole();
                    return;
                }
            }
            // Whole steps: a head costs one step, a copy goes on step by step.
            const std::size_t target = std::min<std::size_t>(member_.size, (offset + wanted + kStep - 1) / kStep * kStep);
            while (produced() < target) {
                // A full window lets go of what lies before the read.
                if (bytes_.size() >= kWindow) letGoBefore(std::min(offset, produced()));
                const std::size_t until = std::min(target, windowStart_ + kWindow);
                if (stream_) inflateUpTo(until);
                else readStoredUpTo(until);
            }
        } catch (const std::bad_alloc&) {
            fail("it does not fit into memory");
        }
        if (produced() == member_.size && !checked_) checkWhole();
    }

    void letGoBefore(std::size_t offset) {
        const std::size_t dropped = offset - windowStart_;
        if (dropped == 0) return;
        std::memmove(bytes_.data(), bytes_.data() + dropped, bytes_.size() - dropped);
        bytes_.resize(bytes_.size() - dropped);
        windowStart_ = offset;
    }

    // A read behind the window: the member is made again from its first byte.
    void startOver() {
        bytes_.clear();
        windowStart_ = 0;
        crc_ = 0;
        if (stream_) {
            inflateReset(stream_.get());
            stream_->avail_in = 0;
            consumed_ = 0;
            ended_ = false;
        }
    }

    void appended(std::size_t from) { crc_ = libdeflate_crc32(crc_, bytes_.data() + from, bytes_.size() - from); }

    // The whole member inflated at once with libdeflate, into a buffer of its
    // stated size (at most a window). False, with nothing changed, when that
    // does not give exactly its bytes: the stream then says what is wrong.
    bool inflateWhole() {
        // Only where the stated size is likely true: a size far beyond what the stored bytes inflate to is not allocated.
        if (std::uint64_t{member_.storedSize} > std::uint64_t{member_.size} + kStep ||
            member_.size > std::uint64_t{member_.storedSize} * kLikelyInflation + kStep)
            return false;
        // Both buffers from the archive's pool, kept between members: thousands
        // of small members ask for no new memory. (Not thread_local: MinGW's
        // thread-local objects with destructors can corrupt the heap at thread exit.)
        ByteBuffer stored = archive_.buffers().take();
        stored.resize(member_.storedSize);
        if (archive_.file().readAt(member_.dataAt, {stored.data(), stored.size()}) != stored.size()) {
            archive_.buffers().give(std::move(stored));
            throw changedWhileRead(archive_.path());
        }
        ByteBuffer whole = archive_.buffers().take();
        whole.resize(member_.size);
        const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(libdeflate_alloc_decompressor(),
                                                                                                      libdeflate_free_decompressor);
        if (decompressor == nullptr) throw std::bad_alloc();
        std::size_t used = 0, made = 0;
        const libdeflate_result result =
            libdeflate_zlib_decompress_ex(decompressor.get(), stored.data(), stored.size(), whole.data(), whole.size(), &used, &made);
        archive_.buffers().give(std::move(stored));
        if (result != LIBDEFLATE_SUCCESS || made != member_.size) {
            archive_.buffers().give(std::move(whole));
            return false;
        }
        archive_.buffers().give(std::move(bytes_));
        bytes_ = std::move(whole);
        windowStart_ = 0;
        crc_ = libdeflate_crc32(0, bytes_.data(), bytes_.size());
        ended_ = true;
        return true;
    }

    void readStoredUpTo(std::size_t target) {
        const std::size_t have = bytes_.size();
        bytes_.resize(target - windowStart_);  // no more than the archive holds: checked when it was opened
        const std::size_t read = archive_.file().readAt(member_.dataAt + windowStart_ + have, {bytes_.data() + have, bytes_.size() - have});
        if (read != bytes_.size() - have) throw changedWhileRead(archive_.path());
        appended(have);
    }

    void inflateUpTo(std::size_t target) {
        z_stream& z = *stream_;
        const std::size_t end = target - windowStart_;
        while (bytes_.size() < end) {
            if (ended_) fail("it inflates to only " + std::to_string(produced()) + " of its " + std::to_string(member_.size) + " bytes");
            feedInput();
            // The buffer follows what inflating really gives, never the size the archive states.
            const std::size_t have = bytes_.size();
            bytes_.resize(std::min(end, have + std::max(have, kStep)));
            z.next_out = bytes_.data() + have;
            z.avail_out = static_cast<uInt>(bytes_.size() - have);
            const int result = inflate(&z, Z_NO_FLUSH);
            bytes_.resize(bytes_.size() - z.avail_out);
            appended(have);
            if (result == Z_STREAM_END) ended_ = true;
            else if (result == Z_BUF_ERROR && z.avail_in == 0) fail("its compressed bytes end before their stream does");
            else if (result != Z_OK) fail(std::string("its compressed bytes are damaged (") + (z.msg ? z.msg : "zlib error") + ")");
        }
        if (produced() == member_.size && !ended_) {
            // The stream must end here: one byte more would be one too many.
            std::uint8_t beyond = 0;
            while (!ended_) {
                feedInput();
                z.next_out = &beyond;
                z.avail_out = 1;
                const int result = inflate(&z, Z_NO_FLUSH);
                if (z.avail_out == 0) fail("it inflates to more than its " + std::to_string(member_.size) + " bytes");
                if (result == Z_STREAM_END) ended_ = true;
                else if (result == Z_BUF_ERROR) fail("its compressed bytes end before their stream does");
                else if (result != Z_OK)
                    fail(std::string("its compressed bytes are damaged (") + (z.msg ? z.msg : "zlib error") + ")");
            }
        }
    }

    // Reads the next piece of the stored stream when inflating has used up the last.
    void feedInput() {
        z_stream& z = *stream_;
        if (z.avail_in != 0 || consumed_ == member_.storedSize) return;
        input_.resize(std::min<std::size_t>(kStep, member_.storedSize - consumed_));
        if (archive_.file().readAt(member_.dataAt + consumed_, {input_.data(), input_.size()}) != input_.size())
            throw changedWhileRead(archive_.path());
        consumed_ += static_cast<std::uint32_t>(input_.size());
        z.next_in = input_.data();
        z.avail_in = static_cast<uInt>(input_.size());
    }

    void checkWhole() {
        std::array<std::uint8_t, 4> stored{};
        if (archive_.file().readAt(member_.dataAt - 4, stored) != stored.size()) throw changedWhileRead(archive_.path());
        if (static_cast<std::uint32_t>(crc_) != le32(stored.data())) fail("CRC mismatch");
        checked_ = true;
    }

    const Archive& archive_;
    const Member& member_;
    std::string path_;
    ByteBuffer bytes_;               // the member's bytes from windowStart_ on
    std::size_t windowStart_ = 0;
    std::uint32_t crc_ = 0;  // of every byte made so far
    std::unique_ptr<z_stream> stream_;
    ByteBuffer input_;
    std::uint32_t consumed_ = 0;  // stored bytes given to inflate
    bool ended_ = false;
    bool checked_ = false;
    bool triedWhole_ = false;
    bool wholeWanted_ = false;  // every byte will be read: inflated whole from the first read
    std::string failure_;
};

}  // namespace

std::unique_ptr<InputFile> Archive::open(std::size_t index, std::string shownPath) const {
    const Member& member = members_.at(index);
    if (!member.problem.empty()) throw memberFailure(member, member.problem);
    return std::make_unique<MemberFile>(*this, member, std::move(shownPath));
}

}  // namespace tamblet::sga
