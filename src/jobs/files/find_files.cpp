#include "jobs/files/find_files.h"

#include "jobs/files/backups.h"

#include <algorithm>

namespace tamblet {
namespace {

// Attributes asked for in the two passes: every kind of file, then folders.
constexpr std::uint32_t kFilePassAttributes = kReadOnly | kHidden | kSystem | kVolumeLabel | kArchive;
constexpr std::uint32_t kFolderPassAttributes = kDirectory;

bool isDotName(const std::string& name) { return name == "." || name == ".."; }

// One folder on the way down, with its folder-pass entries still to visit.
struct Level {
    std::string folder;
    std::vector<DirEntry> entries;
    std::size_t next = 0;
    FolderIdentity identity;
};

// Lists pattern; a folder that cannot be listed is told to context.unlisted
// once (failed remembers it: a folder's two passes fail alike).
std::vector<DirEntry> listing(SearchContext& context, const std::string& folder, const std::string& pattern, std::uint32_t asked,
                              bool& failed) {
    std::string whyNot;
    std::vector<DirEntry> entries = context.fileSystem.enumerate(pattern, asked, context.unlisted ? &whyNot : nullptr);
    if (!whyNot.empty() && !failed) {
        failed = true;
        context.unlisted(folder, whyNot);
    }
    return entries;
}

// The file pass of one folder. False when the abort flag stopped it.
bool appendMatchingFiles(SearchContext& context, const std::string& folder, const std::string& mask,
                         std::vector<std::string>& list, bool& failed) {
    for (const DirEntry& entry : listing(context, folder, folder + mask, kFilePassAttributes, failed)) {
        context.events.letEventsRun();
        if (context.abort.isSet()) return false;
        list.push_back(folder + entry.name);
    }
    return true;
}

}  // namespace

void FindFiles(SearchContext context, const std::string& folder, const std::string& mask, std::vector<std::string>& list) {
    // An explicit stack in place of recursion: any depth of tree, one listing per level.
    std::vector<Level> path;
    const char separator = folderSeparator(context.fileSystem.style());
    const auto enter = [&](std::string levelFolder, FolderIdentity identity) {
        bool failed = false;
        if (!appendMatchingFiles(context, levelFolder, mask, list, failed)) return;
        std::vector<DirEntry> entries = listing(context, levelFolder, levelFolder + "*.*", kFolderPassAttributes, failed);
        path.push_back({std::move(levelFolder), std::move(entries), 0, identity});
    };
    const auto onPath = [&](const FolderIdentity& identity) {
        return identity.known() &&
               std::any_of(path.begin(), path.end(), [&](const Level& level) { return level.identity == identity; });
    };

    enter(folder, {});
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.entries.size()) {
            path.pop_back();
            continue;
        }
        const DirEntry entry = level.entries[level.next++];
        context.events.letEventsRun();
        if (context.abort.isSet()) {
            // This level returns; each level above returns at its own next entry.
            path.pop_back();
            continue;
        }
        if (entry.name == "." && !level.identity.known()) level.identity = entry.identity;
        // The backup folder holds earlier outputs, never sources.
        if ((entry.attributes & kDirectory) == 0 || isDotName(entry.name) || onPath(entry.identity) || isBackupFolderName(entry.name))
            continue;
        enter(level.folder + entry.name + separator, entry.identity);
    }
}

}  // namespace tamblet
