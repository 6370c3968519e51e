#pragma once
// A path as a user types or pastes it into a field.
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tamblet::ui {

// Between the archives a field names, as the archive buttons write them.
inline constexpr const char* kArchiveListSeparator = "; ";

// text without the double quotes around it, and without the spaces around those; text as it is otherwise
// (Explorer's "Copy as path" puts quotes around what it copies).
std::string withoutQuotes(const std::string& text);

// The archives a field names: one path, or several joined by kArchiveListSeparator
// (a single path that holds the separator itself and is an archive counts as one).
std::vector<std::string> namedArchives(FileSystem& fileSystem, const std::string& text);

}  // namespace tamblet::ui
