/*
 * Splits and rebuilds paths as text: one backward search finds where the file name starts, and the
 * folder, name and extension functions cut there. Results of type string_view point into the
 * caller's text, which must outlive them.
 */
#include "platform/path_text.h"

namespace tamblet {
namespace {

// Index just after the last name delimiter, 0 when there is none.
size_t fileNameStart(std::string_view path, PathStyle style) {
    for (size_t i = path.size(); i > 0; --i)
        if (isNameDelimiter(path[i - 1], style)) return i;
    return 0;
}

}  // namespace

std::string_view fileNamePart(std::string_view path, PathStyle style) {
    return path.substr(fileNameStart(path, style));
}

std::string_view folderPart(std::string_view path, PathStyle style) {
    return path.substr(0, fileNameStart(path, style));
}

std::string changeExtension(std::string_view path, std::string_view newExtension, PathStyle style) {
    const size_t nameStart = fileNameStart(path, style);
    const size_t dot = path.rfind('.');
    // A dot before nameStart belongs to a folder: in "C:\a.b\door" the name starts at 7 and the
    // dot is at 4, so the whole path is the stem.
    const size_t stemEnd = (dot != std::string_view::npos && dot >= nameStart) ? dot : path.size();
    std::string result(path.substr(0, stemEnd));
    result += newExtension;
    return result;
}

bool hasExtension(std::string_view path, std::string_view extension, PathStyle style) {
    const size_t nameStart = fileNameStart(path, style);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart) return false;
    return asciiLowerCase(path.substr(dot)) == asciiLowerCase(extension);
}

std::string asciiLowerCase(std::string_view text) {
    std::string result(text);
    // Bytes outside A to Z stay as they are, so multi-byte UTF-8 characters survive.
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string baseName(std::string_view path, PathStyle style) {
    return changeExtension(fileNamePart(path, style), "", style);
}

std::string_view relativePart(std::string_view path, std::string_view folder) {
    // The cut is capped at the path's length because substr throws beyond it; whether path begins
    // with folder is not checked.
    return path.substr(folder.size() < path.size() ? folder.size() : path.size());
}

std::string withFolder(std::string_view path, PathStyle style) {
    if (!folderPart(path, style).empty()) return std::string(path);
    return std::string(".") + folderSeparator(style) + std::string(path);
}

std::string withFinalSeparator(std::string_view folder, PathStyle style) {
    std::string result(folder);
    // An empty folder gets no separator, which would turn a relative path into one from the root.
    if (!result.empty() && !isNameDelimiter(result.back(), style)) result += folderSeparator(style);
    return result;
}

}  // namespace tamblet
