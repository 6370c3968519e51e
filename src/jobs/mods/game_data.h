#pragma once
// The game's files as the game sees them through a module: for each data
// source ("common", "sound_low", "english"...), its folders and archives in
// the order the game searches them, so that a path is found where the game
// would take it from. Paths inside the game are data paths: relative to a
// data folder's root, parts separated by '\', case ignored.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/module_file.h"
#include "formats/sga.h"
#include "platform/file_system.h"

namespace tamblet {

// relative (parts separated by '\' or '/') below folder, each part matched
// without case as Windows does; nothing when a part is not there.
std::optional<std::string> pathIgnoringCase(FileSystem& files, const std::string& folder, const std::string& relative);

// Where a data path was found.
struct DataHit {
    std::string kind;            // the data source: "common", "sound_high"...
    std::string entry;           // the module's path of the folder or archive that holds it ("WW2\Archives\WW2Sound")
    bool archive = false;
    std::string file;            // the loose file, or the archive's file
    std::size_t member = 0;      // the member, in an archive
};

class GameData {
public:
    /// Opens what module names below installFolder. An archive that is not
    /// there or cannot be read is left out and named in problems(); a module
    /// names archives of other versions of the game too.
    GameData(FileSystem& files, std::string installFolder, const module::ModuleFile& module);

    /// The kinds of data source, in the module's order.
    std::vector<std::string> kinds() const;
    /// Where the game takes path from in data source kind; nothing when no
    /// entry of that kind holds it.
    std::optional<DataHit> find(const std::string& kind, const std::string& path) const;
    /// The same for every kind that holds path.
    std::vector<DataHit> findAll(const std::string& path) const;
    /// The bytes behind a hit, as a file named shownPath.
    std::unique_ptr<InputFile> open(const DataHit& hit) const;
    /// Every data path an archive of the module holds, once per kind, with
    /// where the game takes it from; in the module's order.
    std::vector<std::pair<std::string, DataHit>> archiveMembers() const;

    /// "PATH: reason" for each entry that could not be opened.
    const std::vector<std::string>& problems() const { return problems_; }
    const std::string& installFolder() const { return installFolder_; }
    /// The archives opened, by their module path.
    std::vector<std::string> archivePaths() const;

private:
    struct Entry {
        std::string kind, modulePath;
        std::string folder;                       // a loose folder's local path, "" for an archive
        std::shared_ptr<sga::Archive> archive;    // null for a folder or an archive that could not be opened
        std::unordered_map<std::string, std::size_t> memberByKey;  // lower-case data path -> member
    };
    FileSystem& files_;
    std::string installFolder_;
    std::vector<Entry> entries_;  // in search order, kinds in the module's order
    std::vector<std::string> problems_;
};

}  // namespace tamblet

namespace tamblet {

class ArchiveFileSystem;

// The archives a module names as one tree below the module's path: each data
// path once, from where the game takes it (for a path in several data
// sources: common first, then the high tier, the low tier, the language's
// speech, the other languages), with the data source of each.
struct ModuleView {
    std::shared_ptr<ArchiveFileSystem> files;
    std::unordered_map<std::string, std::string> dataSourceByPath;  // a path on files -> "common", "sound_high"...
    std::vector<std::string> problems;                              // "PATH: reason" of archives left out
    std::string dataSourceOf(const std::string& path) const;
    // The quality tiers are alternatives (the game reads the one its settings
    // ask for): a path both hold is on files from the high tier, and here
    // from the low one, in archive order.
    struct TierCopy {
        const sga::Archive* archive = nullptr;
        std::size_t member = 0;
    };
    std::vector<TierCopy> lowTierCopies;
};

/// Opens the archives module names below installFolder; modulePath is the
/// root of the tree; language's speech comes first ("": the install's, from
/// its Locale.ini). Never throws for an archive: one that cannot be read is
/// left out and named in problems.
ModuleView openModuleView(FileSystem& files, const std::string& installFolder, const module::ModuleFile& module,
                          const std::string& modulePath, const std::string& language = "");

}  // namespace tamblet
