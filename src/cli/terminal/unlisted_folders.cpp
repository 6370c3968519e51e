/*
 * Warns about each unlisted folder at once and keeps it as a JSON entry for the end of the run.
 */
#include "cli/terminal/unlisted_folders.h"

#include "cli/terminal/printable.h"

namespace tamblet::cli {

void UnlistedFolders::add(const std::string& folder, const std::string& reason) {
    std::fprintf(status_, "warning: cannot list %s: %s\n", printable(folder).c_str(), printable(reason).c_str());
    nlohmann::json entry = {{"reason", reason}};
    // The folder goes through putName because its name may not be UTF-8 and must stay recoverable.
    putName(entry, "folder", folder);
    list_.push_back(std::move(entry));
}

std::string UnlistedFolders::summaryPart(std::size_t count) {
    if (count == 0) return "";
    return ", " + std::to_string(count) + (count == 1 ? " folder" : " folders") + " not listed";
}

}  // namespace tamblet::cli
