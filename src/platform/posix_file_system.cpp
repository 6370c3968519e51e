#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>
#include <utility>

#include "platform/file_error.h"
#include "platform/wildcard.h"

namespace tamblet {
namespace {

std::string systemReason(int error) { return std::strerror(error); }

bool isDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The attributes a Windows volume would show for an entry, from its stat.
std::uint32_t attributesOf(const char* name, const struct stat& st) {
    std::uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= kDirectory;
    else attributes |= kArchive;
    if (name[0] == '.' && !isDotEntry(name)) attributes |= kHidden;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= kReadOnly;
    return attributes;
}

FolderIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev) + 1, static_cast<std::uint64_t>(st.st_ino)};
}

ssize_t writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

// Unnamed files are given their name through /proc; without it they cannot be.
PosixFileSystem::PosixFileSystem(bool unnamedFiles)
    : canNameUnnamedFiles_(unnamedFiles && ::access("/proc/self/fd", X_OK) == 0) {}

// Thrown through the write of an output when its source changed under the copy.
struct PosixFileSystem::SourceChanged {};

std::vector<DirEntry> PosixFileSystem::enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot) {
    std::vector<DirEntry> entries;
    if (whyNot != nullptr) whyNot->clear();
    const std::string_view mask = fileNamePart(pattern, PathStyle::Posix);
    std::string folder(folderPart(pattern, PathStyle::Posix));
    if (folder.empty()) folder = ".";

    // The listing is read whole and the folder closed before the caller goes
    // deeper, so a deep tree never holds more than one descriptor open.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        if (whyNot != nullptr) *whyNot = systemReason(errno);
        return entries;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        if (!wildcardMatches(mask, item->d_name)) continue;
        struct stat st {};
        DirEntry entry{item->d_name, kArchive, {}};
        // A plain file is known from the listing alone: looking each one up
        // would double the cost of a search. Everything else is looked up,
        // following symlinks; a dangling one shows as a file whose read fails.
        if (item->d_type == DT_REG) {
            if (item->d_name[0] == '.') entry.attributes |= kHidden;
        } else if (::fstatat(dirFd, item->d_name, &st, 0) == 0) {
            entry.attributes = attributesOf(item->d_name, st);
            if (S_ISDIR(st.st_mode)) entry.identity = identityOf(st);
        } else if (item->d_name[0] == '.') {
            entry.attributes |= kHidden;
        }
        if (passesAttributeFilter(entry.attributes, asked)) entries.push_back(std::move(entry));
    }
    ::closedir(dir);

    // "." and ".." first, then by name, as a Windows volume lists them.
    const auto names = std::stable_partition(entries.begin(), entries.end(),
                                             [](const DirEntry& entry) { return isDotEntry(entry.name.c_str()); });
    std::sort(entries.begin(), names, [](const DirEntry& a, const DirEntry& b) { return a.name.size() < b.name.size(); });
    std::sort(names, entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

bool PosixFileSystem::folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

StandingEntry PosixFileSystem::whatStandsAt(const std::string& path) {
    // The name itself first; what a link leads to only for a link (one call for everything else).
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return {StandingEntry::Other, 0, "something that cannot be looked at (" + systemReason(errno) + ")"};
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::stat(path.c_str(), &st) != 0)
        return {StandingEntry::Other, 0, errno == ELOOP ? "a link that loops" : "a link that leads nowhere"};
    if (S_ISREG(st.st_mode)) return {StandingEntry::File, static_cast<std::uint64_t>(st.st_size), {}, (st.st_mode & S_IWUSR) == 0,
                                     static_cast<std::int64_t>(st.st_mtime), link};
    if (S_ISDIR(st.st_mode)) return {StandingEntry::Folder, 0, "a folder"};
    if (S_ISFIFO(st.st_mode)) return {StandingEntry::Other, 0, "a FIFO"};
    if (S_ISSOCK(st.st_mode)) return {StandingEntry::Other, 0, "a socket"};
    return {StandingEntry::Other, 0, "a device"};
}

void PosixFileSystem::removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw cannotRemove(path, systemReason(errno));
}

void PosixFileSystem::moveFile(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) throw cannotMove(from, systemReason(errno));
    // A file system without that kind of rename: a second name, then the first one goes.
    if (::link(from.c_str(), to.c_str()) != 0) throw cannotMove(from, systemReason(errno));
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        throw cannotMove(from, systemReason(error));
    }
}

bool PosixFileSystem::linkFile(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    // Volumes without second names (FAT, some network shares) say so in several ways.
    if (errno == EPERM || errno == EXDEV || errno == ENOTSUP || errno == EMLINK || errno == ENOSYS) return false;
    throw cannotMove(from, systemReason(errno));
}

bool PosixFileSystem::removeEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

FolderCreation PosixFileSystem::createFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return {true, {}};
    return {false, systemReason(errno)};
}

namespace {

// Opens a regular file for reading. A FIFO or device is refused before it is
// opened: opening one could block or have side effects.
Descriptor openRegularFile(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw cannotOpen(path, systemReason(errno));
    if (!S_ISREG(st.st_mode)) throw cannotOpen(path, S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) throw cannotOpen(path, systemReason(errno));
    if (::fstat(fd.get(), &st) != 0) throw cannotRead(path, systemReason(errno));
    if (!S_ISREG(st.st_mode)) throw cannotOpen(path, "not a regular file");
    size = static_cast<std::uint64_t>(st.st_size);
    // Each file is read once and whole: the system may start reading all of it
    // now (on a cold cache this took extraction from 1.0 to 0.88 times cp -r;
    // "sequential" made no difference).
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_WILLNEED);
    return fd;
}

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(std::string path, Descriptor fd, std::uint64_t size)
        : path_(std::move(path)), fd_(std::move(fd)), size_(size) {}
    const std::string& path() const override { return path_; }
    std::uint64_t size() const override { return size_; }
    int descriptor() const { return fd_.get(); }

    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t n = ::pread(fd_.get(), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw cannotRead(path_, systemReason(errno));
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    std::string path_;
    Descriptor fd_;
    std::uint64_t size_;
};

// Stands for "the source changed while it was read" among the errno values.
constexpr int kSourceChanged = -1;

// Copies from offset to the end of source, as its size was when it was opened,
// into output; 0, kSourceChanged, or the errno of the failure. A source that
// ends early, or has grown, changed under the copy: its output is no sound.
int copyTail(PosixInputFile& source, std::uint64_t offset, int output) {
    const loff_t end = static_cast<loff_t>(source.size());
    loff_t from = static_cast<loff_t>(std::min(offset, source.size()));
    // In the kernel where it can, so the bytes never pass through our memory.
    while (from < end) {
        const ssize_t n = ::copy_file_range(source.descriptor(), &from, output, nullptr, static_cast<std::size_t>(end - from), 0);
        if (n > 0) continue;
        if (n == 0) return kSourceChanged;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
        break;  // not supported between these files: copy through a buffer
    }
    std::vector<std::uint8_t> buffer(from < end ? 1 << 16 : 0);
    while (from < end) {
        const ssize_t n = ::pread(source.descriptor(), buffer.data(), std::min<std::size_t>(buffer.size(), end - from), from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return kSourceChanged;
        if (writeAll(output, buffer.data(), static_cast<std::size_t>(n)) < 0) return errno;
        from += n;
    }
    struct stat st {};
    if (::fstat(source.descriptor(), &st) != 0) return errno;
    return st.st_size == end ? 0 : kSourceChanged;
}

// Copies from offset to the end of any source through a buffer: 0,
// kSourceChanged when it ends early, or the errno of a failed write.
int copyThroughBuffer(InputFile& source, std::uint64_t offset, int output) {
    thread_local std::vector<std::uint8_t> buffer(1 << 16);
    for (std::uint64_t at = offset; at < source.size();) {
        // A source that holds its bytes gives all the rest at once: one write.
        std::span<const std::uint8_t> bytes = source.bytesAt(at, static_cast<std::size_t>(source.size() - at));
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), source.size() - at));
        if (bytes.empty()) bytes = {buffer.data(), source.readAt(at, {buffer.data(), wanted})};
        if (bytes.empty()) return kSourceChanged;
        if (writeAll(output, bytes.data(), bytes.size()) < 0) return errno;
        at += bytes.size();
    }
    return 0;
}

}  // namespace

std::unique_ptr<InputFile> PosixFileSystem::openForReading(const std::string& path) {
    std::uint64_t size = 0;
    Descriptor fd = openRegularFile(path, size);
    return std::make_unique<PosixInputFile>(path, std::move(fd), size);
}

void PosixFileSystem::writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    replaceWholeOrNothing(path, [&](int output) {
        return writeAll(output, bytes.data(), bytes.size()) < 0 ? errno : 0;
    });
}

namespace {

// Writes prefix and the source's bytes from offset into output: 0, kSourceChanged
// (with a source's own failure, an archive member's, in readFailure) or an errno.
int writeContentFrom(InputFile& source, std::uint64_t offset, std::span<const std::uint8_t> prefix, int output,
                     std::exception_ptr& readFailure) {
    if (!prefix.empty() && writeAll(output, prefix.data(), prefix.size()) < 0) return errno;
    if (auto* posixSource = dynamic_cast<PosixInputFile*>(&source)) return copyTail(*posixSource, offset, output);
    try {
        return copyThroughBuffer(source, offset, output);
    } catch (...) {
        readFailure = std::current_exception();
        return kSourceChanged;
    }
}

}  // namespace

void PosixFileSystem::writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                                    std::span<const std::uint8_t> prefix) {
    if (offset > source.size()) throw changedWhileRead(source.path());
    std::exception_ptr readFailure;
    try {
        replaceWholeOrNothing(path, [&](int output) { return writeContentFrom(source, offset, prefix, output, readFailure); });
    } catch (const SourceChanged&) {
        if (readFailure) std::rethrow_exception(readFailure);
        throw changedWhileRead(source.path());
    }
}

bool PosixFileSystem::writeNewFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                                       std::span<const std::uint8_t> prefix) {
    if (!canNameUnnamedFiles_) return FileSystem::writeNewFileFrom(path, source, offset, prefix);
    if (offset > source.size()) throw changedWhileRead(source.path());
    // Written without a name, then named only where the name is free: the
    // system says whether it is taken, with no look before the write.
    const std::string folder(folderPart(path, PathStyle::Posix));
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return FileSystem::writeNewFileFrom(path, source, offset, prefix);
        throw cannotCreate(path, systemReason(errno));
    }
    Descriptor output(fd);
    std::exception_ptr readFailure;
    if (const int error = writeContentFrom(source, offset, prefix, output.get(), readFailure); error != 0) {
        if (readFailure) std::rethrow_exception(readFailure);
        if (error == kSourceChanged) throw changedWhileRead(source.path());
        throw cannotWrite(path, systemReason(error));
    }
    const std::string self = "/proc/self/fd/" + std::to_string(output.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;  // the unnamed file goes with its descriptor
    throw cannotCreate(path, systemReason(errno));
}

namespace {

// The file being written, by its descriptor; failures name the target.
class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(const std::string& path, int fd) : path_(path), fd_(fd) {}
    void append(std::span<const std::uint8_t> bytes) override {
        if (writeAll(fd_, bytes.data(), bytes.size()) < 0) throw cannotWrite(path_, systemReason(errno));
        size_ += bytes.size();
    }
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw cannotWrite(path_, systemReason(n < 0 ? errno : EIO));
            done += static_cast<std::size_t>(n);
        }
    }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t n = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw cannotWrite(path_, "reading back what was written: " + systemReason(errno));
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    std::uint64_t size() const override { return size_; }

private:
    const std::string& path_;
    int fd_;
    std::uint64_t size_ = 0;
};

}  // namespace

void PosixFileSystem::writeFileThrough(const std::string& path, const std::function<void(OutputFile&)>& produce) {
    // produce's own failure is carried past the cleanup and thrown as it was.
    std::exception_ptr failure;
    try {
        replaceWholeOrNothing(path, [&](int output) {
            try {
                PosixOutputFile file(path, output);
                produce(file);
                return 0;
            } catch (...) {
                failure = std::current_exception();
                return kSourceChanged;
            }
        });
    } catch (const SourceChanged&) {
        if (failure) std::rethrow_exception(failure);
        throw;
    }
}

// Throws for an existing entry at path that must not be replaced: a folder, a
// read-only file, or anything but a plain file (a device, a FIFO, a link:
// renaming over it would put a file where the system or the user keeps
// something else). True when a plain file stands there, to be replaced.
static bool refuseToReplace(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) throw cannotCreate(path, "a folder of that name exists");
    if (S_ISLNK(st.st_mode)) throw cannotCreate(path, "a link of that name exists; only plain files are replaced");
    if (!S_ISREG(st.st_mode)) throw cannotCreate(path, "a device, FIFO or socket of that name exists; only plain files are replaced");
    if ((st.st_mode & S_IWUSR) == 0) throw cannotCreate(path, "the file is read-only");
    return true;
}

void PosixFileSystem::replaceWholeOrNothing(const std::string& path, const std::function<int(int)>& writeContent) {
    const std::string folder(folderPart(path, PathStyle::Posix));
    if (canNameUnnamedFiles_) {
        // The file is written without a name and named once it is complete:
        // one change to the folder, and nothing to clean up when it fails.
        // Whether the name is taken is learnt when it is given, not before.
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) return writeUnnamedThenName(path, Descriptor(fd), writeContent);
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw cannotCreate(path, systemReason(errno));
    }
    const bool replacing = refuseToReplace(path);
    temporaries_.sweepOnce(folder);

    // Written beside the target under a hidden name, then renamed over it, so
    // the target is either the old file or the whole new one.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = temporaries_.freshName(folder);
        const int error = temporaries_.create(temporary, [](const std::string& name, void* into) {
            const int opened = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            *static_cast<int*>(into) = opened;
            return opened < 0 ? errno : 0;
        }, &fd);
        if (fd < 0 && (error != EEXIST || attempt > 100)) throw cannotCreate(path, systemReason(error));
    }
    Descriptor output(fd);
    int error = writeContent(output.get());
    // A file replaced must survive a power cut whole: its bytes reach the disk before the new one takes its name.
    if (error == 0 && replacing && ::fsync(output.get()) != 0 && errno != EINVAL) error = errno;
    if (::close(output.release()) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        temporaries_.forget(temporary);
        if (error == kSourceChanged) throw SourceChanged();
        throw cannotWrite(path, systemReason(error));
    }
    renameOver(temporary, path, replacing);
}

void PosixFileSystem::writeUnnamedThenName(const std::string& path, Descriptor output,
                                            const std::function<int(int)>& writeContent) {
    // On failure the unnamed file vanishes with its descriptor.
    if (const int error = writeContent(output.get()); error != 0) {
        if (error == kSourceChanged) throw SourceChanged();
        throw cannotWrite(path, systemReason(error));
    }
    std::string self = "/proc/self/fd/" + std::to_string(output.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    if (errno != EEXIST) throw cannotCreate(path, systemReason(errno));
    // The name is taken: unless that must stay, name the file beside it and rename it over.
    refuseToReplace(path);
    // A file replaced must survive a power cut whole: its bytes reach the disk before the new one takes its name.
    ::fsync(output.get());
    const std::string temporary = temporaries_.freshName(std::string(folderPart(path, PathStyle::Posix)));
    const int error = temporaries_.create(temporary, [](const std::string& name, void* from) {
        const std::string& self = *static_cast<const std::string*>(from);
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }, &self);
    if (error != 0) throw cannotCreate(path, systemReason(error));
    renameOver(temporary, path, true);
}

void PosixFileSystem::renameOver(const std::string& temporary, const std::string& path, bool replacing) {
    const int error = ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (error != 0) ::unlink(temporary.c_str());
    temporaries_.forget(temporary);
    if (error != 0) throw cannotCreate(path, systemReason(error));
    if (!replacing) return;
    // The folder's new entry on the disk too (where the system lets a folder be synced).
    const std::string folder(folderPart(path, PathStyle::Posix));
    if (const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void PosixFileSystem::abandonWrites() { temporaries_.abandonAll(); }

bool PosixFileSystem::sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tamblet
