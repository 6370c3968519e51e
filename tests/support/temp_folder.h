#pragma once
// A real temporary folder for tests of the POSIX backend and the command line,
// removed with everything in it at the end of the test.
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace tamblet::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path with a final separator.
    const std::string& path() const { return path_; }
    // A path below the folder; "/" in relative stands for the system's separator.
    std::string operator/(const std::string& relative) const;

    // Writes a file below the folder, making its folders; returns its full path.
    std::string write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
    std::string write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

std::vector<std::uint8_t> readWholeFile(const std::string& path);

}  // namespace tamblet::testing
