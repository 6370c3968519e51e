/*
 * Draws and wipes one status line in place, and words byte counts for people. The shown_ flag ties
 * the two steps together: clearing writes nothing unless a line was drawn.
 */
#include "cli/terminal/status_line.h"

#include <cstdint>

#include "cli/terminal/printable.h"
#include "cli/terminal/terminal_view.h"

namespace tamblet::cli {

StatusLine::StatusLine(std::FILE* stream) : stream_(stream), wanted_(progressWanted(stream)) {}

void StatusLine::show(const std::string& text) {
    if (!wanted_) return;
    // Return and erase come first, so a shorter text leaves no tail of the longer one before it.
    std::fprintf(stream_, "\r\x1b[K%s", printable(text).c_str());
    std::fflush(stream_);
    shown_ = true;
}

void StatusLine::clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stream_);
    std::fflush(stream_);
    shown_ = false;
}

// Units are decimal: 812345 bytes read "812 KB" and 59000000 read "59.0 MB".
std::string sizeText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000) std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1000) std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1e3);
    else std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

}  // namespace tamblet::cli
