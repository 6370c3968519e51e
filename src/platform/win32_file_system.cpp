/*
 * Carries out the file-system operations through the wide-character Windows calls, passing paths
 * through extendedPath first. Whole-file writes all run through replaceWholeOrNothing: it fills a
 * temporary beside the target by a callback, closes it, and only then moves it over the target.
 * Callers that read from a source or run foreign code add a second callback, which throws the real
 * cause once the temporary has been deleted. Writes share two things: an atomic counter that keeps
 * temporary names apart, and a list of spare copy buffers guarded by a mutex.
 */
#include "platform/win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <functional>

#include "platform/file_error.h"
#include "platform/win32_text.h"

namespace tamblet {
namespace {

using win32::errorText;
using win32::extendedPath;

// Owns one system handle and closes it at the end of the scope, so a throw between opening and
// closing does not leak it. Copying is deleted because two owners would close the same handle
// twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, other system calls as null; neither may
    // be closed.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    // For callers that must know whether closing succeeded, which the destructor cannot tell them.
    // The handle is forgotten even on failure, so the destructor does not close it again.
    bool close() {
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Volume and file index of a folder or file; unknown when it cannot be opened.
FolderIdentity identityOf(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder at all. Links are followed, so a
    // junction yields the identity of the folder it leads to, which is what lets a loop be
    // recognised. Asking only for attributes and sharing everything keeps this from disturbing
    // other users of the file.
    Handle handle(CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info)) return {};
    // Adding 1 in 64 bits keeps the volume part above zero even for a serial number of 0, so a
    // real identity differs from the empty one returned on failure.
    return {static_cast<std::uint64_t>(info.dwVolumeSerialNumber) + 1,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool writeAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

class Win32InputFile final : public InputFile {
public:
    Win32InputFile(std::string path, HANDLE handle, std::uint64_t size) : path_(std::move(path)), handle_(handle), size_(size) {}
    const std::string& path() const override { return path_; }
    std::uint64_t size() const override { return size_; }

    // Fills into from offset until it is full or the file ends; a short count means the end, not
    // an error. Since every read names its own offset, the result does not depend on where an
    // earlier read stopped.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            OVERLAPPED at{};
            const std::uint64_t position = offset + done;
            // The 64-bit position is passed in two halves: 5 GiB (0x140000000) becomes Offset
            // 0x40000000 and OffsetHigh 1.
            at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            const std::size_t left = into.size() - done;
            DWORD read = 0;
            if (!ReadFile(handle_.get(), into.data() + done, left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left), &read, &at)) {
                const DWORD error = GetLastError();
                // With an explicit offset, reading at or past the end fails with this code instead
                // of succeeding with zero bytes, so both forms have to end the loop.
                if (error == ERROR_HANDLE_EOF) break;
                throw cannotRead(path_, errorText(error));
            }
            if (read == 0) break;
            done += read;
        }
        return done;
    }

private:
    std::string path_;
    Handle handle_;
    std::uint64_t size_;
};

}  // namespace

std::vector<DirEntry> Win32FileSystem::enumerate(const std::string& pattern, std::uint32_t asked, std::string* whyNot) {
    std::vector<DirEntry> entries;
    if (whyNot != nullptr) whyNot->clear();
    // The search returns bare names, so the folder part of the pattern is kept to build the path
    // for the identity lookup.
    const std::string folder(folderPart(pattern, PathStyle::Windows));
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(extendedPath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        // No name matching the mask is no failure: the folder was listed.
        const DWORD error = GetLastError();
        if (whyNot != nullptr && error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) *whyNot = errorText(error);
        return entries;
    }
    do {
        // Keeps the six lowest attribute bits. Higher ones, such as FILE_ATTRIBUTE_NORMAL (0x80)
        // or the reparse point mark (0x400), do not reach the filter or the entry.
        const std::uint32_t attributes = found.dwFileAttributes & 0x3F;
        // In a do-while, continue goes to the condition, so the next entry is still fetched.
        if (!passesAttributeFilter(attributes, asked)) continue;
        DirEntry entry{win32::narrow(found.cFileName), attributes, {}};
        // Folders carry their identity so that a junction or directory link
        // that leads back up the tree is not entered again.
        if ((attributes & kDirectory) != 0 && (asked & kDirectory) != 0)
            entry.identity = identityOf(entry.name == "." ? (folder.empty() ? "." : folder) : folder + entry.name);
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

bool Win32FileSystem::folderExists(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file time (100 ns steps since 1601) as seconds since 1970.
static std::int64_t unixSeconds(const FILETIME& time) {
    const std::uint64_t ticks = static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    // The subtracted number is the seconds between the two epochs: 116444736000000000 ticks come
    // out as 0.
    return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

// An empty path or a missing name gives the default entry. Any other failure is reported as Other
// with the system's reason, so a name that cannot be examined is not mistaken for a free one.
StandingEntry Win32FileSystem::whatStandsAt(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(extendedPath(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (path.empty() || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return {StandingEntry::Other, 0, "something that cannot be looked at (" + errorText(error) + ")"};
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {StandingEntry::Folder, 0, "a folder"};
    return {StandingEntry::File, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, {},
            (data.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0,
            unixSeconds(data.ftLastWriteTime)};
}

// Clears the read-only, hidden and system marks of a file and leaves its other attributes. A
// missing path, a folder or an unmarked file is left as it is, without an error.
void Win32FileSystem::makePlain(const std::string& path) {
    const std::wstring wide = extendedPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    constexpr DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & marks) == 0) return;
    const DWORD plain = attributes & ~marks;
    // Windows expresses "no attributes" as FILE_ATTRIBUTE_NORMAL, not 0: read-only plus archive
    // (0x21) becomes 0x20, while read-only alone (0x01) would leave 0 and so becomes NORMAL.
    if (!SetFileAttributesW(wide.c_str(), plain != 0 ? plain : FILE_ATTRIBUTE_NORMAL)) throw cannotWrite(path, errorText(GetLastError()));
}

void Win32FileSystem::moveFile(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING: a file at to stays, and the move fails.
    if (!MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(), 0)) throw cannotMove(from, errorText(GetLastError()));
}

// False tells the caller that no second name can be had here and nothing was created at to; other
// failures, such as a name already standing there, are thrown.
bool Win32FileSystem::linkFile(const std::string& from, const std::string& to) {
    if (CreateHardLinkW(extendedPath(to).c_str(), extendedPath(from).c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    // Volumes without second names (FAT, some network shares).
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_NOT_SAME_DEVICE || error == ERROR_ACCESS_DENIED)
        return false;
    throw cannotMove(from, errorText(error));
}

// RemoveDirectoryW refuses a folder that still holds anything, so contents cannot be lost; that
// refusal and every other failure come back as false.
bool Win32FileSystem::removeEmptyFolder(const std::string& path) { return RemoveDirectoryW(extendedPath(path).c_str()) != 0; }

void Win32FileSystem::removeFile(const std::string& path) {
    if (!DeleteFileW(extendedPath(path).c_str())) {
        const DWORD error = GetLastError();
        // A file that is already gone counts as removed. A missing folder on the way to it has a
        // different code and is thrown.
        if (error != ERROR_FILE_NOT_FOUND) throw cannotRemove(path, errorText(error));
    }
}

// Creates one level only, so the parent must exist. A folder already standing there is also a
// failure here, with the system's text as the reason.
FolderCreation Win32FileSystem::createFolder(const std::string& path) {
    if (CreateDirectoryW(extendedPath(path).c_str(), nullptr) != 0) return {true, {}};
    return {false, errorText(GetLastError())};
}

std::unique_ptr<InputFile> Win32FileSystem::openForReading(const std::string& path) {
    // Others may still read the file meanwhile, but not change it.
    HANDLE handle = CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw cannotOpen(path, errorText(GetLastError()));
    Handle guard(handle);
    // A device or pipe can be opened like a file, but has no fixed size and cannot be read by
    // offset.
    if (GetFileType(handle) != FILE_TYPE_DISK) throw cannotOpen(path, "not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) throw cannotRead(path, errorText(GetLastError()));
    return std::make_unique<Win32InputFile>(path, guard.release(), static_cast<std::uint64_t>(size.QuadPart));
}

namespace {

// Writes through a temporary beside path that is then moved over it, so
// path is the old file or the whole new one. writeContent returns 0 or an error code.
// onFailure may throw a failure of its own in place of the write's.
void replaceWholeOrNothing(const std::string& path, std::atomic<unsigned>& counter, const std::function<DWORD(HANDLE)>& writeContent,
                           const std::function<void()>& onFailure = [] {}, bool replaceMarked = false) {
    const std::wstring target = extendedPath(path);
    // The target is checked before the temporary is created, so a refused write leaves nothing
    // behind and does not call writeContent.
    const DWORD existing = GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) throw cannotCreate(path, "a folder of that name exists");
        // As the system refuses to write over such a file; the program's own files excepted.
        const DWORD refused = replaceMarked ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if ((existing & refused) != 0) throw cannotCreate(path, errorText(ERROR_ACCESS_DENIED));
    }
    const std::string folder(folderPart(path, PathStyle::Windows));
    std::wstring temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        // The temporary lies in the target's own folder, so the final move stays on one volume and
        // needs no copying.
        temporary = extendedPath(folder + ".tamblet-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".part");
        // CREATE_NEW fails if the name is taken, so no existing file is overwritten. Sharing
        // nothing keeps other programs out until the handle is closed, and read access is there
        // for Win32OutputFile::readAt.
        handle = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name leads to another try with the next number; any other error, or the
        // 102nd taken name, ends the attempt.
        if (handle == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt > 100))
            throw cannotCreate(path, errorText(GetLastError()));
    }
    Handle output(handle);
    DWORD error = writeContent(output.get());
    // Closing has to come before the move, because the handle shares nothing and would block it. A
    // failed close counts as a failed write, but does not hide an earlier error.
    if (!output.close() && error == 0) error = GetLastError();
    if (error != 0) {
        // Deleted before onFailure runs, since that may throw and skip everything after it.
        DeleteFileW(temporary.c_str());
        onFailure();
        throw cannotWrite(path, errorText(error));
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
        DeleteFileW(temporary.c_str());
        throw cannotCreate(path, errorText(error));
    }
}

}  // namespace

void Win32FileSystem::writeOwnFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // The marks must go first: replaceWholeOrNothing refuses a read-only target even with
    // replaceMarked set.
    makePlain(path);
    replaceWholeOrNothing(
        path, temporaryCounter_, [&](HANDLE output) -> DWORD { return writeAll(output, bytes.data(), bytes.size()) ? 0 : GetLastError(); },
        [] {}, true);
}

void Win32FileSystem::writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    replaceWholeOrNothing(path, temporaryCounter_, [&](HANDLE output) -> DWORD {
        return writeAll(output, bytes.data(), bytes.size()) ? 0 : GetLastError();
    });
}

void Win32FileSystem::writeFileFrom(const std::string& path, InputFile& source, std::uint64_t offset,
                                    std::span<const std::uint8_t> prefix) {
    // A buffer from the spares, given back when the copy ends however it ends.
    ByteBuffer copyBuffer_;
    {
        // The lock covers only taking a buffer out, not the copy, so copies can run side by side,
        // each with its own buffer. When no spare is left, the copy starts with an empty one.
        const std::lock_guard lock(buffersMutex_);
        if (!spareBuffers_.empty()) {
            copyBuffer_ = std::move(spareBuffers_.back());
            spareBuffers_.pop_back();
        }
    }
    struct GiveBack {
        Win32FileSystem& owner;
        ByteBuffer& buffer;
        ~GiveBack() {
            const std::lock_guard lock(owner.buffersMutex_);
            owner.spareBuffers_.push_back(std::move(buffer));
        }
    } giveBack{*this, copyBuffer_};
    // 1 MiB per read. Set after giveBack exists, so the buffer returns to the spares even if a
    // later line throws.
    copyBuffer_.resize(1 << 20);
    if (offset > source.size()) throw changedWhileRead(source.path());
    bool changed = false;
    std::exception_ptr readFailure;
    // The file as it was when opened: exactly its size, or it changed under the copy.
    replaceWholeOrNothing(path, temporaryCounter_, [&](HANDLE output) -> DWORD {
        // The prefix comes before the copied bytes and is not counted in offset, which refers to
        // the source alone.
        if (!prefix.empty() && !writeAll(output, prefix.data(), prefix.size())) return GetLastError();
        // With a source of 2.5 MiB and offset 1 MiB, this reads 1 MiB and then 0.5 MiB; an offset
        // equal to the size copies nothing.
        for (std::uint64_t at = offset; at < source.size();) {
            std::size_t read = 0;
            try {
                const std::uint64_t left = source.size() - at;
                read = source.readAt(at, {copyBuffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(copyBuffer_.size(), left))});
            } catch (...) {
                // Reported as the source's own failure (an archive member's "CRC mismatch").
                readFailure = std::current_exception();
                // The code only sends replaceWholeOrNothing down its failure path; the user sees
                // readFailure, rethrown by the second callback.
                return ERROR_READ_FAULT;
            }
            // Nothing to read before the recorded size means that the source has become shorter.
            if (read == 0) {
                changed = true;
                return ERROR_HANDLE_EOF;
            }
            if (!writeAll(output, copyBuffer_.data(), read)) return GetLastError();
            at += read;
        }
        std::uint8_t beyond = 0;
        // One byte is asked for just past the recorded size; getting it means that the source has
        // grown.
        if (source.readAt(source.size(), {&beyond, 1}) != 0) {
            changed = true;
            return ERROR_HANDLE_EOF;
        }
        return 0;
    }, [&] {
        if (readFailure) std::rethrow_exception(readFailure);
        if (changed) throw changedWhileRead(source.path());
    });
}

namespace {

// The file being written, by its handle; every transfer names its offset.
class Win32OutputFile final : public OutputFile {
public:
    Win32OutputFile(const std::string& path, HANDLE handle) : path_(path), handle_(handle) {}
    void append(std::span<const std::uint8_t> bytes) override {
        writeAt(size_, bytes);
        // Raised only after the write succeeded, so a throw leaves size_ at the old end.
        size_ += bytes.size();
    }
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        for (std::size_t done = 0; done < bytes.size();) {
            OVERLAPPED at = placed(offset + done);
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            if (!WriteFile(handle_, bytes.data() + done, chunk, &written, &at) || written == 0)
                throw cannotWrite(path_, errorText(GetLastError()));
            done += written;
        }
    }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            OVERLAPPED at = placed(offset + done);
            DWORD read = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(into.size() - done, 1u << 30));
            if (!ReadFile(handle_, into.data() + done, chunk, &read, &at)) {
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                throw cannotWrite(path_, "reading back what was written: " + errorText(GetLastError()));
            }
            if (read == 0) break;
            done += read;
        }
        return done;
    }
    std::uint64_t size() const override { return size_; }

private:
    static OVERLAPPED placed(std::uint64_t offset) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return at;
    }
    // Borrowed, like the handle: the object lives only while produce runs, and
    // replaceWholeOrNothing closes the handle afterwards.
    const std::string& path_;
    HANDLE handle_;
    std::uint64_t size_ = 0;
};

}  // namespace

void Win32FileSystem::writeFileThrough(const std::string& path, const std::function<void(OutputFile&)>& produce) {
    // produce's own failure is carried past the cleanup and thrown as it was.
    std::exception_ptr failure;
    replaceWholeOrNothing(path, temporaryCounter_, [&](HANDLE output) -> DWORD {
        try {
            Win32OutputFile file(path, output);
            produce(file);
            return 0;
        } catch (...) {
            // Holding the exception lets replaceWholeOrNothing close and delete the temporary
            // first; the returned code only marks the failure, and the second callback rethrows
            // what was caught.
            failure = std::current_exception();
            return ERROR_WRITE_FAULT;
        }
    }, [&] {
        if (failure) std::rethrow_exception(failure);
    });
}

bool Win32FileSystem::sameFile(const std::string& a, const std::string& b) {
    const FolderIdentity first = identityOf(a);
    // Two paths that cannot be opened both give the empty identity and would compare equal, hence
    // the check of known first. Different spellings, links and second names of one file count as
    // the same.
    return first.known() && first == identityOf(b);
}

}  // namespace tamblet
