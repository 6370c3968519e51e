/*
 * Narrows down from the registry's install folder to its local path, two named subfolders and the
 * ".sga" files there, opening each to look for a sound. A folder step that fails ends the search
 * and returns the result as filled so far, so a caller can tell how far it got. An archive that
 * cannot be read is noted and passed over.
 */
#include "jobs/archives/game_archives.h"

#include <optional>

#include "formats/sga.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// The subfolder of folder called name, whatever the case of its letters (a
// Linux copy of a Windows install keeps the case it was given).
std::optional<std::string> subfolder(FileSystem& fileSystem, const std::string& folder, const std::string& name) {
    const PathStyle style = fileSystem.style();
    // The name itself serves as the pattern, and the returned path takes the listed entry's own
    // spelling. The attributes are checked so that a plain file of that name is not taken for the
    // folder.
    for (const DirEntry& entry : fileSystem.enumerate(withFinalSeparator(folder, style) + name, kDirectory | kHidden | kReadOnly))
        if ((entry.attributes & kDirectory) != 0) return withFinalSeparator(folder, style) + entry.name;
    return std::nullopt;
}

bool holdsSounds(const sga::Archive& archive) {
    for (const sga::Member& member : archive.members())
        if (hasExtension(member.name, ".smf", PathStyle::Windows)) return true;
    return false;
}

}  // namespace

GameArchives findGameArchives(Registry& registry, FileSystem& fileSystem) {
    GameArchives found;
    const std::optional<std::string> installFolder = registry.readInstallDir();
    if (!installFolder || installFolder->empty()) return found;
    const std::optional<std::string> local = registry.localFolder(*installFolder);
    if (!local || !fileSystem.folderExists(*local)) return found;
    found.gameFound = true;
    const std::optional<std::string> ww2 = subfolder(fileSystem, *local, "WW2");
    const std::optional<std::string> archives = ww2 ? subfolder(fileSystem, *ww2, "Archives") : std::nullopt;
    // gameFound is already true here, so an install without this folder differs from no install:
    // only folder stays empty.
    if (!archives) return found;
    found.folder = *archives;
    const PathStyle style = fileSystem.style();
    for (const DirEntry& entry : fileSystem.enumerate(withFinalSeparator(*archives, style) + "*.sga", kHidden | kReadOnly)) {
        const std::string path = withFinalSeparator(*archives, style) + entry.name;
        try {
            // Each archive lives only for this test, so they are not all held at once.
            if (holdsSounds(sga::Archive(fileSystem.openForReading(path)))) found.paths.push_back(path);
        } catch (const FileError& failure) {
            found.unreadable.push_back(path + ": " + failure.reason());
        }
    }
    return found;
}

}  // namespace tamblet
