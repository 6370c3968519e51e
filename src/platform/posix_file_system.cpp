#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "platform/file_error.h"
#include "platform/wildcard.h"

namespace tamblet {
namespace {

std::string systemReason(int error) { return std::strerror(error); }

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { if (fd_ >= 0) ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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

std::vector<DirEntry> PosixFileSystem::enumerate(const std::string& pattern, std::uint32_t asked) {
    std::vector<DirEntry> entries;
    const std::string_view mask = fileNamePart(pattern, PathStyle::Posix);
    std::string folder(folderPart(pattern, PathStyle::Posix));
    if (folder.empty()) folder = ".";

    // The listing is read whole and the folder closed before the caller goes
    // deeper, so a deep tree never holds more than one descriptor open.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    const int dirFd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        if (!wildcardMatches(mask, item->d_name)) continue;
        struct stat st {};
        DirEntry entry{item->d_name, kArchive, {}};
        // Symlinks are followed; a dangling one shows as a file whose read fails.
        if (::fstatat(dirFd, item->d_name, &st, 0) == 0) {
            entry.attributes = attributesOf(item->d_name, st);
            if (S_ISDIR(st.st_mode)) entry.identity = identityOf(st);
        } else if (item->d_name[0] == '.') {
            entry.attributes |= kHidden;
        }
        if (passesAttributeFilter(entry.attributes, asked)) entries.push_back(std::move(entry));
    }
    ::closedir(dir);

    // "." and ".." first, then by name, as a Windows volume lists them.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const bool aDot = isDotEntry(a.name.c_str()), bDot = isDotEntry(b.name.c_str());
        if (aDot != bDot) return aDot;
        return a.name < b.name;
    });
    return entries;
}

bool PosixFileSystem::folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::createFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

void PosixFileSystem::readFile(const std::string& path, ByteBuffer& into) {
    // A FIFO or device must never be opened: opening could block or have side effects.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw cannotOpen(path, systemReason(errno));
    if (!S_ISREG(st.st_mode)) throw cannotOpen(path, S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");

    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) throw cannotOpen(path, systemReason(errno));
    if (::fstat(fd.get(), &st) != 0) throw cannotRead(path, systemReason(errno));
    if (!S_ISREG(st.st_mode)) throw cannotOpen(path, "not a regular file");

    // Read to the end even when the file changed size since fstat.
    std::size_t expected = static_cast<std::size_t>(st.st_size);
    std::size_t done = 0;
    try {
        into.resize(expected);
        for (;;) {
            if (done == into.size()) into.resize(into.size() + 65536);
            const ssize_t n = ::read(fd.get(), into.data() + done, into.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw cannotRead(path, systemReason(errno));
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        into.clear();
        throw outOfMemory(path);
    }
    into.resize(done);
}

void PosixFileSystem::writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw cannotCreate(path, "a folder of that name exists");
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) throw cannotCreate(path, "the file is read-only");
    }

    // Written beside the target under a hidden name, then renamed over it, so
    // the target is either the old file or the whole new one.
    const std::string folder(folderPart(path, PathStyle::Posix));
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder + ".tamblet-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaryCounter_) + ".part";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) throw cannotCreate(path, systemReason(errno));
    }

    Descriptor output(fd);
    if (writeAll(output.get(), bytes.data(), bytes.size()) < 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw cannotWrite(path, systemReason(error));
    }
    if (::close(output.release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw cannotWrite(path, systemReason(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw cannotCreate(path, systemReason(error));
    }
}

bool PosixFileSystem::sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tamblet
