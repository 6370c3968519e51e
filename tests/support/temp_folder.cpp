/*
 * Makes a uniquely named folder under the system's temporary directory and deletes it with its
 * contents when its object goes. Paths are UTF-8 strings and become fs::path only where a file
 * system call needs one. The stored path ends in a separator, so joining is plain concatenation,
 * and both write overloads reach the disk through that join.
 */
#include "support/temp_folder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32_text.h"
#else
#include <stdlib.h>
#endif

namespace tamblet::testing {
namespace {

namespace fs = std::filesystem;

// The char8_t pointer makes fs::path read the bytes as UTF-8; on Windows plain char would be read
// in the system's code page.
fs::path pathOf(const std::string& utf8) { return fs::path(reinterpret_cast<const char8_t*>(utf8.c_str())); }

#ifdef _WIN32
constexpr char kSeparator = '\\';

std::string makeTemporaryFolder() {
    static std::atomic<unsigned> counter{0};
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The process id keeps programs running at once apart, the counter the folders of one
        // process. CreateDirectoryW fails on a name already there, so the loop moves on to the
        // next.
        const std::wstring name = std::wstring(base, length) + L"tamblet-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount());
        if (CreateDirectoryW(name.c_str(), nullptr)) return win32::narrow(name);
    }
    throw std::runtime_error("cannot make a temporary folder");
}
#else
constexpr char kSeparator = '/';

std::string makeTemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so the string it is given must be writable.
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/tamblet-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}
#endif

}  // namespace

TempFolder::TempFolder() : path_(makeTemporaryFolder() + kSeparator) {}

TempFolder::~TempFolder() {
    // Taking an error code keeps a failed cleanup from throwing out of the destructor, which would
    // end the program. Each entry's permissions are widened before the walk descends into it;
    // links are passed over because the change would land on their target.
    std::error_code ignored;
    // What a test made read-only or unreadable must be opened up again before removal.
    for (auto it = fs::recursive_directory_iterator(pathOf(path_), fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(pathOf(path_), ignored);
}

std::string TempFolder::operator/(const std::string& relative) const {
    std::string path = path_ + relative;
    for (char& c : path)
        if (c == '/') c = kSeparator;
    return path;
}

std::string TempFolder::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    const std::string full = *this / relative;
    fs::create_directories(pathOf(full).parent_path());
    std::ofstream out(pathOf(full), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, since it leaves the stream in a failed state.
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::string TempFolder::write(const std::string& relative, const std::string& bytes) const {
    return write(relative, bytesOf(bytes));
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(pathOf(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tamblet::testing
