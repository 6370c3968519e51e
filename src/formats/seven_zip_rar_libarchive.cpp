/*
 * Lists the entries of a .7z or .rar package and unpacks them one at a time, with libarchive
 * pulling the package's bytes through callbacks. The constructor walks all headers once to fill
 * the entry list, then closes the archive; unpacking opens it again and goes forward, starting
 * over only when asked for an entry already passed. The callbacks share one position in the
 * package, which opening sets back to zero. An exception thrown while reading is kept until
 * libarchive has returned, then thrown again.
 */
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "formats/seven_zip_rar_package.h"
#include "platform/file_error.h"

namespace tamblet {
namespace {

constexpr std::size_t kReadPart = 1 << 20;

class LibarchiveReader final : public PackageReader {
public:
    LibarchiveReader(sound::ReadAt read, std::uint64_t size, std::string path) : read_(std::move(read)), size_(size), path_(std::move(path)) {
        open();
        archive_entry* entry = nullptr;
        for (int status; (status = archive_read_next_header(archive_, &entry)) != ARCHIVE_EOF;) {
            if (status < ARCHIVE_WARN) fail("its directory is damaged");
            // Each header adds exactly one entry, links and folders too, so an index into entries_
            // is also the number of headers before it; unpack counts on this.
            entries_.push_back(describe(entry));
            if (archive_read_data_skip(archive_) < ARCHIVE_WARN) fail("it is damaged");
        }
        close();
    }
    ~LibarchiveReader() override { close(); }
    // libarchive holds this object's address as its callback data, and the destructor frees
    // archive_, so a copy would share both.
    LibarchiveReader(const LibarchiveReader&) = delete;
    LibarchiveReader& operator=(const LibarchiveReader&) = delete;

    const std::vector<ZipEntry>& entries() const override { return entries_; }

    void unpack(std::size_t index, std::uint64_t limit, const std::function<void(std::span<const std::uint8_t>)>& sink) override {
        // After entry 5 next_ is 6: asking for 8 passes over 6 and 7, while asking for 3, or 5
        // again, reopens the package.
        const std::string& name = entries_.at(index).name;
        // Entries come in their order: an earlier one means reading from the start again.
        if (archive_ == nullptr || next_ > index) {
            close();
            open();
            next_ = 0;
        }
        archive_entry* entry = nullptr;
        for (; next_ <= index; ++next_)
            if (archive_read_next_header(archive_, &entry) < ARCHIVE_WARN) fail(name + " cannot be unpacked");
        std::vector<std::uint8_t> part(kReadPart);
        for (std::uint64_t total = 0;;) {
            const la_ssize_t got = archive_read_data(archive_, part.data(), part.size());
            if (got < 0) fail(name + " cannot be unpacked");
            if (got == 0) break;
            total += static_cast<std::uint64_t>(got);
            // Counts the bytes that really come out, not the stated size, and does so before the
            // sink gets them: the sink never receives more than limit.
            if (total > limit) throw cannotRead(path_, name + " unpacks to more than the " + std::to_string(limit) + " bytes allowed for it");
            sink({part.data(), static_cast<std::size_t>(got)});
        }
    }

private:
    static ZipEntry describe(archive_entry* entry) {
        ZipEntry described;
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* name = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
        described.name = name != nullptr ? name : "";
        // An entry that states no size is listed with 0, just like an empty one.
        described.size = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
        described.packedSizeKnown = false;
        const mode_t type = archive_entry_filetype(entry);
        described.folder = type == AE_IFDIR;
        described.link = type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr;
        described.encrypted = archive_entry_is_encrypted(entry) != 0;
        if (described.folder && !described.name.empty() && described.name.back() != '/') described.name += '/';
        return described;
    }

    void open() {
        archive_ = archive_read_new();
        archive_read_support_format_7zip(archive_);
        archive_read_support_format_rar(archive_);
        archive_read_support_format_rar5(archive_);
        at_ = 0;
        archive_read_set_read_callback(archive_, &LibarchiveReader::readPart);
        archive_read_set_seek_callback(archive_, &LibarchiveReader::seek);
        archive_read_set_skip_callback(archive_, &LibarchiveReader::skip);
        archive_read_set_callback_data(archive_, this);
        if (archive_read_open1(archive_) != ARCHIVE_OK) fail("it is no .7z or .rar package, or a damaged one");
    }

    void close() {
        if (archive_ != nullptr) archive_read_free(archive_);
        archive_ = nullptr;
    }

    [[noreturn]] void fail(const std::string& what) {
        // An exception caught in readPart says more than libarchive's own error, so it goes first;
        // the exchange clears it, so that a later failure does not throw it again.
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        const char* why = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
        throw cannotRead(path_, what + (why != nullptr ? std::string(": ") + why : std::string()));
    }

    // Called from C code, which no exception may pass through. The buffer is a member because
    // libarchive still reads from it after this returns.
    static la_ssize_t readPart(archive* a, void* self, const void** buffer) {
        LibarchiveReader& r = *static_cast<LibarchiveReader*>(self);
        try {
            // A seek may have gone past the end; the inner min then makes wanted 0, which
            // libarchive takes as the end. With 100000 bytes and at_ 65536, wanted is 34464.
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(r.buffer_.size(), r.size_ - std::min(r.at_, r.size_)));
            const std::size_t got = wanted == 0 ? 0 : r.read_(r.at_, std::span(r.buffer_.data(), wanted));
            r.at_ += got;
            *buffer = r.buffer_.data();
            return static_cast<la_ssize_t>(got);
        } catch (...) {
            r.failure_ = std::current_exception();
            archive_set_error(a, EIO, "cannot read the package");
            return -1;
        }
    }

    static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
        LibarchiveReader& r = *static_cast<LibarchiveReader*>(self);
        // From the end, offset -32 in a package of 1000 bytes gives 968.
        const la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<la_int64_t>(r.at_) : static_cast<la_int64_t>(r.size_);
        const la_int64_t to = base + offset;
        if (to < 0) return ARCHIVE_FATAL;
        r.at_ = static_cast<std::uint64_t>(to);
        return to;
    }

    // Returns how far it really moved: at 900 of 1000 bytes, a request for 300 gives 100.
    static la_int64_t skip(archive*, void* self, la_int64_t request) {
        LibarchiveReader& r = *static_cast<LibarchiveReader*>(self);
        const std::uint64_t left = r.size_ - std::min(r.at_, r.size_);
        const std::uint64_t skipped = std::min<std::uint64_t>(left, request > 0 ? static_cast<std::uint64_t>(request) : 0);
        r.at_ += skipped;
        return static_cast<la_int64_t>(skipped);
    }

    sound::ReadAt read_;
    std::uint64_t size_ = 0, at_ = 0;
    std::string path_;
    archive* archive_ = nullptr;
    std::size_t next_ = 0;  // the index of the entry the next header is
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1 << 16);
    std::exception_ptr failure_;
    std::vector<ZipEntry> entries_;
};

}  // namespace

bool readsSevenZipAndRar() { return true; }

std::unique_ptr<PackageReader> openSevenZipOrRar(sound::ReadAt read, std::uint64_t size, const std::string& path) {
    return std::make_unique<LibarchiveReader>(std::move(read), size, path);
}

}  // namespace tamblet
