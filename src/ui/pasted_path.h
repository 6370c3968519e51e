#pragma once
// A path as a user types or pastes it into a field.
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tamblet::ui {

// Between the archives a field names, as the archive buttons write them.
inline constexpr const char* kArchiveListSeparator = "; ";

// text without the double quotes around it, and without the spaces around those; text as it is otherwise
// (Explorer's "Copy as path" puts quotes around what it copies).
std::string withoutQuotes(const std::string& text);

// The folder a folder browser answers, from the folder selected in its tree
// and what its path box held at OK (Windows paths). A whole path typed or
// pasted (a drive's or a share's, quoted or not) wins, there or not: one
// that is not there goes into the field, where Start offers to make it or
// the job names it as missing, never the tree's selection in its place. A
// name is a folder below the selection where there is one (the box shows the
// selection's own name, or a drive's label, which are the selection).
std::string folderFromBrowser(const std::string& typed, const std::string& selected,
                              const std::function<bool(const std::string&)>& isFolder);

// The archives a field names: one path, or several joined by kArchiveListSeparator
// (a single path that holds the separator itself and is an archive counts as one).
std::vector<std::string> namedArchives(FileSystem& fileSystem, const std::string& text);

}  // namespace tamblet::ui
