/*
 * Reads and writes zip packages with libzip, which reaches all files through callback functions
 * defined here. A ZipReader lists the entries as it opens and unpacks them later by their index in
 * that list. A ZipWriter merely registers entries in add; their bytes are read, packed and written
 * when finish closes the zip, so everything handed over must last until then. Exceptions thrown
 * inside a callback are held in its state and thrown again once libzip has returned, ahead of
 * libzip's own, vaguer message.
 */
#include "formats/zip_package.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/file_error.h"

namespace tamblet {
namespace {

// Unix file modes in octal: the mask for the type of a file, the type of a symbolic link, and a
// plain file that its owner may write and others may read.
constexpr zip_uint32_t kUnixFileType = 0170000, kUnixLink = 0120000, kUnixRegularFile = 0100644;
// The size of the buffer that unpack reuses, and so the most that a sink gets at once.
constexpr std::size_t kPart = 1 << 20;

// Copies the text before it ends the error that owns it. The error is used up by this and must not
// be ended again.
std::string errorText(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// What a libzip source of ours carries between its calls: the error it
// reports, and an exception of our own code that C code must not see, kept
// to be thrown again once libzip has returned.
struct CallbackState {
    // What the last failed callback reported; libzip fetches it with ZIP_SOURCE_ERROR.
    zip_error_t error{};
    std::exception_ptr failure;
    CallbackState() { zip_error_init(&error); }
    ~CallbackState() { zip_error_fini(&error); }
    // libzip keeps the address of this state for as long as the source lives, so it must stay one
    // object in one place.
    CallbackState(const CallbackState&) = delete;
    CallbackState& operator=(const CallbackState&) = delete;
    // Returns the -1 by which a callback tells libzip that it failed, so that callers can return
    // the result directly.
    zip_int64_t fail(int code) {
        zip_error_set(&error, code, 0);
        return -1;
    }
    zip_int64_t failWith(std::exception_ptr what, int code) {
        // The first exception is kept, as the later ones tend to be its consequences.
        if (!failure) failure = std::move(what);
        return fail(code);
    }
    // Does nothing if no exception was kept, so callers go on to throw an error of their own after
    // it. The exchange empties the slot, so the same exception is not thrown twice.
    void rethrow() {
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }
};

// The answer to ZIP_SOURCE_STAT, shared by the three sources here. libzip expects the size of the
// structure back and believes just the fields marked in valid.
zip_int64_t statOf(void* data, zip_uint64_t length, std::uint64_t size, CallbackState& state) {
    if (length < sizeof(zip_stat_t)) return state.fail(ZIP_ER_INVAL);
    zip_stat_t* stat = static_cast<zip_stat_t*>(data);
    zip_stat_init(stat);
    stat->size = size;
    stat->mtime = std::time(nullptr);
    stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
}

}  // namespace

// The zip being read, through its reading function.
struct ZipReader::Source : CallbackState {
    sound::ReadAt read;
    // The size bounds each read and seek; at is the offset of the next read.
    std::uint64_t size = 0, at = 0;

    // Gets back, as self, the pointer that open registered. Each command has its own meaning for
    // data and length, and -1 stands for failure.
    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        Source& s = *static_cast<Source*>(self);
        switch (command) {
        case ZIP_SOURCE_OPEN: s.at = 0; return 0;
        case ZIP_SOURCE_READ: {
            // At the end of the zip this is 0, and a read of 0 bytes is how libzip learns that
            // there is no more.
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, s.size - std::min(s.at, s.size)));
            try {
                const std::size_t got = wanted == 0 ? 0 : s.read(s.at, {static_cast<std::uint8_t*>(data), wanted});
                s.at += got;
                return static_cast<zip_int64_t>(got);
            } catch (...) {
                // An exception must not pass through libzip's C frames, so it is kept here and
                // open or unpack throws it again.
                return s.failWith(std::current_exception(), ZIP_ER_READ);
            }
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: return statOf(data, length, s.size, s);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&s.error, data, length);
        case ZIP_SOURCE_FREE: return 0;  // the reader owns it
        case ZIP_SOURCE_SEEK: {
            // Works out the new position from the request in data, checks it against the size, and
            // sets the error itself if it does not fit.
            const zip_int64_t to = zip_source_seek_compute_offset(s.at, s.size, data, length, &s.error);
            if (to < 0) return -1;
            s.at = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(s.at);
        // Tells libzip which commands it may use; the -1 ends the list. No writing command is
        // named, so the source can be read only. A new case above needs its name here as well.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                                  ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default: return s.fail(ZIP_ER_OPNOTSUPP);
        }
    }
};

ZipReader::ZipReader(sound::ReadAt read, std::uint64_t size, std::string path) : source_(std::make_unique<Source>()), path_(std::move(path)) {
    source_->read = std::move(read);
    source_->size = size;
    open();
}

ZipReader::ZipReader(std::vector<std::uint8_t> bytes, std::string path)
    : bytes_(std::move(bytes)), source_(std::make_unique<Source>()), path_(std::move(path)) {
    // Made over the member, because the argument has been moved from by now.
    source_->read = sound::readerOver(bytes_);
    source_->size = bytes_.size();
    open();
}

// Shared by both constructors, which must set the reading function and the size first: libzip
// calls back into the source while it opens.
void ZipReader::open() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&Source::call, source_.get(), &error);
    if (source == nullptr) throw cannotRead(path_, errorText(error));
    // ZIP_CHECKCONS makes libzip compare the directory with the entries' own headers and refuse a
    // zip where they disagree. If this succeeds, zip_ owns the source; if not, it is still ours to
    // free.
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip_ == nullptr) {
        zip_source_free(source);
        // A failure of the reading function comes first, so that a file that could not be read is
        // not reported as a damaged zip.
        source_->rethrow();
        throw cannotRead(path_, "it is no zip package, or a damaged one: " + errorText(error));
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    // Each index adds exactly one entry, folders and links included, so a place in entries_ is
    // also libzip's index. unpack relies on that; skipping an entry here would make it unpack the
    // wrong one.
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
            throw cannotRead(path_, std::string("its directory is damaged: ") + zip_strerror(zip_));
        ZipEntry entry;
        // A field counts only if its bit in valid is set; without it the name is empty and the
        // sizes are 0.
        entry.name = (stat.valid & ZIP_STAT_NAME) != 0 ? stat.name : "";
        entry.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        entry.packedSize = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
        entry.folder = !entry.name.empty() && entry.name.back() == '/';
        entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip_, static_cast<zip_uint64_t>(index), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            entry.link = ((attributes >> 16) & kUnixFileType) == kUnixLink;
        entries_.push_back(std::move(entry));
    }
}

ZipReader::~ZipReader() {
    // Closes the zip without writing. source_ is destroyed after this body, so it is still there
    // if libzip calls it on the way.
    if (zip_ != nullptr) zip_discard(zip_);
}

// Passes one entry to sink part by part, without holding it whole. If this throws, sink may
// already have had some parts, so the caller must drop what it made of them.
void ZipReader::unpack(std::size_t index, std::uint64_t limit, const std::function<void(std::span<const std::uint8_t>)>& sink) {
    // at throws for an index out of range, before libzip sees it.
    const std::string& name = entries_.at(index).name;
    zip_file_t* file = zip_fopen_index(zip_, index, 0);
    if (file == nullptr) {
        source_->rethrow();
        throw cannotRead(path_, name + " cannot be unpacked: " + zip_strerror(zip_));
    }
    // Closes the entry however the function is left, also when sink or a rethrown exception ends
    // it.
    struct Closer {
        zip_file_t* file;
        ~Closer() { zip_fclose(file); }
    } closer{file};
    std::vector<std::uint8_t> part(kPart);
    for (std::uint64_t total = 0;;) {
        const zip_int64_t got = zip_fread(file, part.data(), part.size());
        if (got < 0) {
            source_->rethrow();
            throw cannotRead(path_, name + " cannot be unpacked: " + zip_file_strerror(file));
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // Counts the bytes really unpacked, not the size that the directory states, and checks
        // before sink sees them. With a limit of 1500000, a first part of 1048576 bytes passes;
        // another as large makes 2097152 and throws.
        if (total > limit) throw cannotRead(path_, name + " unpacks to more than the " + std::to_string(limit) + " bytes allowed for it");
        sink({part.data(), static_cast<std::size_t>(got)});
    }
}

std::vector<std::uint8_t> PackageReader::read(std::size_t index, std::uint64_t limit) {
    std::vector<std::uint8_t> bytes;
    // Each part is copied at once, because the buffer behind it is filled anew for the next.
    unpack(index, limit, [&](std::span<const std::uint8_t> part) { bytes.insert(bytes.end(), part.begin(), part.end()); });
    return bytes;
}

// The file the zip is written into: libzip writes each entry's local header,
// its data, goes back to mend the header, and ends with the directory.
struct ZipWriter::Target : CallbackState {
    OutputFile* out = nullptr;
    // One position for reading and writing alike, moved by both and by either kind of seek.
    std::uint64_t at = 0;

    zip_int64_t write(const std::uint8_t* data, std::uint64_t length) {
        const std::uint64_t size = out->size();
        // Splits the bytes at the end of the file: with 100 bytes written and at on 90, 30 new
        // bytes overwrite 10 and append 20.
        const std::uint64_t over = at < size ? std::min(length, size - at) : 0;
        if (over > 0) out->writeAt(at, {data, static_cast<std::size_t>(over)});
        if (length > over) out->append({data + over, static_cast<std::size_t>(length - over)});
        at += length;
        return static_cast<zip_int64_t>(length);
    }

    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        Target& t = *static_cast<Target*>(self);
        // Any call on the output file may throw, so the whole switch is inside the try.
        try {
            switch (command) {
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_COMMIT_WRITE:
            case ZIP_SOURCE_ROLLBACK_WRITE:  // a zip that fails is given up whole by the file it goes into
            case ZIP_SOURCE_REMOVE: return 0;
            case ZIP_SOURCE_BEGIN_WRITE: t.at = 0; return 0;
            case ZIP_SOURCE_READ: {
                const std::size_t got = t.out->readAt(t.at, {static_cast<std::uint8_t*>(data), static_cast<std::size_t>(length)});
                t.at += got;
                return static_cast<zip_int64_t>(got);
            }
            case ZIP_SOURCE_WRITE: return t.write(static_cast<const std::uint8_t*>(data), length);
            // The size as it is now, which grows while the zip is being written.
            case ZIP_SOURCE_STAT: return statOf(data, length, t.out->size(), t);
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&t.error, data, length);
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_SEEK_WRITE: {
                const zip_int64_t to = zip_source_seek_compute_offset(t.at, t.out->size(), data, length, &t.error);
                if (to < 0) return -1;
                t.at = static_cast<std::uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL:
            case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(t.at);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                                      ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                                                      ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                      ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
            default: return t.fail(ZIP_ER_OPNOTSUPP);
            }
        } catch (...) {
            return t.failWith(std::current_exception(), ZIP_ER_WRITE);
        }
    }
};

// One entry's bytes: held in memory, or read from a file opened for its turn.
struct ZipWriter::EntrySource : CallbackState {
    // Used when opener is empty; otherwise the bytes come from file.
    std::vector<std::uint8_t> bytes;
    std::function<std::unique_ptr<InputFile>()> opener;
    // Open only between libzip's open and close, so a package of many files does not keep them all
    // open at once.
    std::unique_ptr<InputFile> file;
    std::uint64_t size = 0, at = 0;

    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        EntrySource& e = *static_cast<EntrySource*>(self);
        try {
            switch (command) {
            case ZIP_SOURCE_OPEN:
                // Starts over at each opening, so the entry can be read more than once.
                e.at = 0;
                if (e.opener) e.file = e.opener();
                return 0;
            case ZIP_SOURCE_READ: {
                // Never goes past the size given to add: what a file has gained since then is left
                // out.
                const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, e.size - std::min(e.at, e.size)));
                std::size_t got = 0;
                if (!e.opener) {
                    std::copy_n(e.bytes.data() + e.at, wanted, static_cast<std::uint8_t*>(data));
                    got = wanted;
                } else if (wanted > 0) {
                    got = e.file->readAt(e.at, {static_cast<std::uint8_t*>(data), wanted});
                    // Bytes were still due by the stated size, so the file has become shorter. A
                    // plain 0 would look like a regular end and store a cut entry.
                    if (got == 0) throw changedWhileRead(e.file->path());
                }
                e.at += got;
                return static_cast<zip_int64_t>(got);
            }
            case ZIP_SOURCE_CLOSE: e.file.reset(); return 0;
            case ZIP_SOURCE_STAT: return statOf(data, length, e.size, e);
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&e.error, data, length);
            case ZIP_SOURCE_FREE: return 0;  // the writer owns it
            case ZIP_SOURCE_SUPPORTS:
                // No seeking among these commands: an entry is read from front to back.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                                      ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
            default: return e.fail(ZIP_ER_OPNOTSUPP);
            }
        } catch (...) {
            return e.failWith(std::current_exception(), ZIP_ER_READ);
        }
    }
};

// Writes into out, which is held by address and has to outlive the writer.
ZipWriter::ZipWriter(OutputFile& out) : target_(std::make_unique<Target>()) {
    target_->out = &out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_function_create(&Target::call, target_.get(), &error);
    if (target == nullptr) throw std::runtime_error("a zip package cannot be made: " + errorText(error));
    zip_error_fini(&error);
    start(target);
}

ZipWriter::ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer that libzip lets grow as the package is written.
    memory_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (memory_ == nullptr) throw std::runtime_error("a zip package cannot be made: " + errorText(error));
    zip_error_fini(&error);
    zip_source_keep(memory_);  // it outlives the zip: finish reads the package from it
    start(memory_);
}

void ZipWriter::start(zip_source_t* target) {
    zip_error_t error;
    zip_error_init(&error);
    // ZIP_TRUNCATE starts an empty zip, whatever the target already holds. From here on zip_ owns
    // the source.
    zip_ = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (zip_ == nullptr) {
        zip_source_free(target);
        if (target == memory_) memory_ = nullptr;
        throw std::runtime_error("a zip package cannot be made: " + errorText(error));
    }
    zip_error_fini(&error);
}

// A zip that was never finished, or failed to, is discarded without being written; after a good
// finish zip_ is null. The buffer's extra reference is given back either way.
ZipWriter::~ZipWriter() {
    if (zip_ != nullptr) zip_discard(zip_);
    if (memory_ != nullptr) zip_source_free(memory_);
}

void ZipWriter::add(const std::string& name, std::vector<std::uint8_t> bytes) {
    auto entry = std::make_unique<EntrySource>();
    // Taken before the move on the next line empties the vector.
    entry->size = bytes.size();
    entry->bytes = std::move(bytes);
    zip_source_t* source = zip_source_function(zip_, &EntrySource::call, entry.get());
    if (source == nullptr) throw std::runtime_error(name + " cannot be added to the zip package: " + zip_strerror(zip_));
    // libzip has the bare address of the entry, so it is kept here until the zip is closed. Moving
    // the pointer leaves the entry itself where it is.
    sources_.push_back(std::move(entry));
    configure(name, source);
}

// The file is not opened here but when finish reads it, so whatever open refers to must still
// exist then. Its size has to be known beforehand.
void ZipWriter::add(const std::string& name, std::uint64_t size, std::function<std::unique_ptr<InputFile>()> open) {
    auto entry = std::make_unique<EntrySource>();
    entry->size = size;
    entry->opener = std::move(open);
    zip_source_t* source = zip_source_function(zip_, &EntrySource::call, entry.get());
    if (source == nullptr) throw std::runtime_error(name + " cannot be added to the zip package: " + zip_strerror(zip_));
    sources_.push_back(std::move(entry));
    configure(name, source);
}

void ZipWriter::configure(const std::string& name, zip_source_t* source) {
    // A name that is already in the zip has its entry replaced, not doubled. Once this succeeds
    // the zip owns the source, so it is freed here on failure only.
    const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error(name + " cannot be added to the zip package: " + zip_strerror(zip_));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    // An archive of the game's holds its members deflated already: stored as it is. Anything
    // else at the fastest level: a mod's sounds hardly shrink further at the slower ones.
    const bool archive = name.size() > 4 && std::equal(name.end() - 4, name.end(), ".sga", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    zip_set_file_compression(zip_, entry, archive ? ZIP_CM_STORE : ZIP_CM_DEFLATE, archive ? 0 : 1);
    // The mode goes into the upper 16 bits, the same place where ZipReader::open looks for links.
    zip_file_set_external_attributes(zip_, entry, 0, ZIP_OPSYS_UNIX, kUnixRegularFile << 16);
    zip_file_set_mtime(zip_, entry, std::time(nullptr), 0);
}

// Returns the package if it was made in memory, and an empty vector if it went into a file. To be
// called once, after the last add, as the zip is gone afterwards.
std::vector<std::uint8_t> ZipWriter::finish() {
    // All the work happens in this call: every entry is read, packed and written. If it fails the
    // zip stays open, and the destructor discards it.
    if (zip_close(zip_) != 0) {
        // The entries are asked before the target, and both before libzip, so the caller gets the
        // exception that stopped the work, such as a file that could not be opened.
        for (const std::unique_ptr<EntrySource>& entry : sources_) entry->rethrow();
        if (target_) target_->rethrow();
        throw std::runtime_error(std::string("the zip package cannot be finished: ") + zip_strerror(zip_));
    }
    zip_ = nullptr;
    // Possible only now that the zip is closed, since until then libzip may call any of them.
    sources_.clear();
    std::vector<std::uint8_t> bytes;
    if (memory_ == nullptr) return bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(memory_, &stat) != 0 || zip_source_open(memory_) != 0)
        throw std::runtime_error("the zip package cannot be read back from memory");
    bytes.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(memory_, bytes.data(), bytes.size());
    zip_source_close(memory_);
    // Less than the stated size would be a cut package, so it is refused and not returned.
    if (got != static_cast<zip_int64_t>(bytes.size())) throw std::runtime_error("the zip package cannot be read back from memory");
    return bytes;
}

}  // namespace tamblet
