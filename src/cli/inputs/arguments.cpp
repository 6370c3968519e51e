/*
 * Checks a named path against the disk before a command starts, and picks the default number of
 * jobs from the machine's cores.
 */
#include "cli/inputs/arguments.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "cli/terminal/outcome.h"

namespace tamblet::cli {

bool requireExisting(const std::string& what, const std::string& path, bool folder) {
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str())), error);
    if (folder ? std::filesystem::is_directory(status) : std::filesystem::exists(status)) return true;
    complain(what + " " + path + ": " +
             (std::filesystem::exists(status) ? std::string("not a folder") : folder ? "no such folder" : "no such file or folder"));
    return false;
}

// hardware_concurrency() may return 0 where the count is unknown; the clamp then gives 1, while 16
// cores give 8.
unsigned defaultJobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

}  // namespace tamblet::cli
