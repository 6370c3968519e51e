/*
 * Turns typed or pasted text into usable paths, without changing any state. Quotes come off first,
 * so folderFromBrowser judges the bare path; namedArchives splits its text as given. Disk
 * questions go to the caller's isFolder and to looksLikeArchive.
 */
#include "ui/pasted_path.h"

#include <algorithm>
#include <string_view>

#include "jobs/archives/archive_file_system.h"
#include "platform/path_text.h"

namespace tamblet::ui {

std::string withoutQuotes(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    // last == first rules out a lone quote mark, which would otherwise count as both the opening
    // and the closing one.
    if (first == std::string::npos || last == first || text[first] != '"' || text[last] != '"') return text;
    return text.substr(first + 1, last - first - 1);
}

std::string folderFromBrowser(const std::string& typedText, const std::string& selected,
                              const std::function<bool(const std::string&)>& isFolder) {
    const std::string typed = withoutQuotes(typedText);
    if (typed.find_first_not_of(' ') == std::string::npos) return selected;
    const bool whole = typed.size() >= 2 && (typed[1] == ':' || (typed[0] == '\\' && typed[1] == '\\'));
    if (whole) return typed;
    const std::size_t name = selected.find_last_of('\\');
    if (name != std::string::npos && asciiLowerCase(selected.substr(name + 1)) == asciiLowerCase(typed)) return selected;
    const std::string below = selected + (selected.empty() || selected.back() == '\\' ? "" : "\\") + typed;
    return !selected.empty() && isFolder(below) ? below : selected;
}

std::vector<std::string> namedArchives(FileSystem& fileSystem, const std::string& text) {
    if (looksLikeArchive(fileSystem, text)) return {text};
    std::vector<std::string> archives;
    const std::size_t separator = std::string_view(kArchiveListSeparator).size();
    // The <= keeps an empty last piece: "a; " gives "a" and "".
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(kArchiveListSeparator, at), text.size());
        archives.push_back(text.substr(at, end - at));
        at = end + separator;
    }
    return archives;
}

}  // namespace tamblet::ui
