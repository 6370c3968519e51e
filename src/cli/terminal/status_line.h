#pragma once
// One line of progress on standard error, overwritten in place, drawn only
// when standard error is a terminal; cleared before anything else is printed.
#include <cstdint>
#include <cstdio>
#include <string>

namespace tamblet::cli {

class StatusLine {
public:
    /// Drawn when stream is a terminal.
    explicit StatusLine(std::FILE* stream);
    /// Drawn when drawn is true, whatever stream is.
    StatusLine(std::FILE* stream, bool drawn) : stream_(stream), wanted_(drawn) {}
    ~StatusLine() { clear(); }
    void show(const std::string& text);
    void clear();

private:
    std::FILE* stream_;
    bool wanted_;
    bool shown_ = false;
};

// "59.0 MB", "812 KB", "17 bytes".
std::string sizeText(std::uint64_t bytes);

}  // namespace tamblet::cli
