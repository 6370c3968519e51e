#include "platform/posix_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tamblet {
namespace {

constexpr std::string_view kPrefix = ".tamblet-";
constexpr std::string_view kSuffix = ".part";

// The process number in a name of our temporary pattern, or 0.
long processOf(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
    name.remove_prefix(kPrefix.size());
    long pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() || *end != '-') return 0;
    return pid;
}

// When the process started, in seconds since the epoch; -1 when it cannot be told.
long long processStart(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return -1;
    // The name in parentheses may hold blanks; the fields after it are plain.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {}  // field 22 is the start, in clock ticks since boot
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return -1;
    std::ifstream systemStat("/proc/stat");
    for (std::string line; std::getline(systemStat, line);)
        if (line.starts_with("btime ")) return std::stoll(line.substr(6)) + static_cast<long long>(ticks / sysconf(_SC_CLK_TCK));
    return -1;
}

}  // namespace

bool isStaleTemporary(const std::string& name, long long modified) {
    const long pid = processOf(name);
    if (pid <= 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    const long long started = processStart(pid);
    return started >= 0 && started > modified + 1;  // the number was given anew after the file was written
}

std::string PosixTemporaries::freshName(const std::string& folder) {
    const std::lock_guard lock(mutex_);
    return folder + std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter_) + std::string(kSuffix);
}

int PosixTemporaries::create(const std::string& name, int (*make)(const std::string& name, void* with), void* with) {
    std::unique_lock lock(mutex_);
    // The program is ending: no new file that nobody would remove.
    if (abandoned_) std::condition_variable().wait(lock, [] { return false; });
    const int error = make(name, with);
    if (error == 0) open_.insert(name);
    return error;
}

void PosixTemporaries::forget(const std::string& name) {
    const std::lock_guard lock(mutex_);
    open_.erase(name);
}

void PosixTemporaries::abandonAll() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    for (const std::string& name : open_) ::unlink(name.c_str());
    open_.clear();
}

void PosixTemporaries::sweepOnce(const std::string& folder) {
    {
        const std::lock_guard lock(sweptMutex_);
        if (!swept_.insert(folder).second) return;
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        if (processOf(item->d_name) <= 0 || processOf(item->d_name) == ::getpid()) continue;
        struct stat st {};
        if (::fstatat(dirFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (isStaleTemporary(item->d_name, static_cast<long long>(st.st_mtime))) ::unlinkat(dirFd, item->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace tamblet
