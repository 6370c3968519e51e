/*
 * Climbs from a path's folder to the first ancestor that stands, then makes the missing ones from
 * the outermost inwards.
 */
#include "jobs/files/make_folders.h"

#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {

std::vector<std::string> makeFoldersFor(FileSystem& files, const std::string& path) {
    const PathStyle style = files.style();
    // Up from path's folder to the first that stands: those below it are missing.
    std::vector<std::string> missing;
    for (std::string folder(folderPart(path, style)); !folder.empty() && !files.folderExists(folder);) {
        missing.push_back(folder);
        // The final separator is cut off first, or folderPart would give the same folder again.
        std::string parent(folderPart(std::string_view(folder).substr(0, folder.size() - 1), style));
        if (parent.size() >= folder.size()) break;
        folder = std::move(parent);
    }
    std::vector<std::string> made;
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        const FolderCreation creation = files.createFolder(*folder);
        // A folder that appeared since the climb stays out of made, so a caller taking its work
        // back does not remove it.
        if (creation) made.push_back(*folder);
        else if (!files.folderExists(*folder))
            throw cannotCreateFolder(*folder, creation.reason.empty() ? "it could not be made" : creation.reason);
    }
    return made;
}

}  // namespace tamblet
