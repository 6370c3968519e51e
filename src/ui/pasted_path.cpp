#include "ui/pasted_path.h"

#include <algorithm>
#include <string_view>

#include "jobs/archives/archive_file_system.h"

namespace tamblet::ui {

std::string withoutQuotes(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    if (first == std::string::npos || last == first || text[first] != '"' || text[last] != '"') return text;
    return text.substr(first + 1, last - first - 1);
}

std::vector<std::string> namedArchives(FileSystem& fileSystem, const std::string& text) {
    if (looksLikeArchive(fileSystem, text)) return {text};
    std::vector<std::string> archives;
    const std::size_t separator = std::string_view(kArchiveListSeparator).size();
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(kArchiveListSeparator, at), text.size());
        archives.push_back(text.substr(at, end - at));
        at = end + separator;
    }
    return archives;
}

}  // namespace tamblet::ui
