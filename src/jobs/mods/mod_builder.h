#pragma once
// Makes a mod of a folder of packed sounds: each file goes to the data
// sources of the game that hold its original (its archive, or loose folder,
// below NAME\), and NAME.module names them in sections of their own that the
// game reads before its own. Then the result is checked as the game would
// see it: the module read back, every file found through it in the mod's
// copy with the same bytes, and every archive written verified; a build the
// check finds wrong is taken back whole.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "jobs/mods/mod_names.h"
#include "jobs/seams/abort_flag.h"
#include "platform/file_system.h"

namespace tamblet {

// What makes a mod impossible before anything is written (a name that
// cannot be a file name, nothing to pack, no module to start from).
class ModRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ModRequest {
    std::string name;           // the mod's name: its module file and folder
    std::string source;         // the folder of packed sounds, at their originals' paths
    std::string installFolder;  // the game's
    std::string baseModule;     // the module the mod starts from; "" for the game's own, found in installFolder
    std::string into;           // another mod's name: its module gets the archives ("" for a mod of its own)
    std::string language;       // the speech's language ("" for the install's, from its Locale.ini)
    bool loose = false;         // files below NAME\Data... folders instead of archives
    bool dryRun = false;        // say what would be written, write nothing
    unsigned jobs = 1;
};

struct ModOutcome {
    std::string modulePath;                 // the module written (or that would be)
    std::string startName;                  // what follows -mod on the game's command line
    std::size_t sounds = 0, descriptors = 0;  // files of the source
    std::string language;                   // the speech's
    std::vector<std::string> written;       // paths written or replaced (that would be, in a dry run)
    std::vector<std::string> unchanged;     // paths that already held what they should
    std::vector<std::string> removed;       // files of an earlier build that this one no longer names, moved into the backups
    std::vector<std::string> problems;      // what the check found wrong; empty when the mod is sound
    bool takenBack = false;                 // the check found problems and the build was undone
    std::string backupFolder;               // where replaced files were kept ("" when none were)
    std::size_t unlistedFolders = 0;        // folders of the source that could not be listed: their files are left out
    std::size_t checkedFiles = 0, checkedArchives = 0;
};

/// Builds the mod; log hears each step ("wrote MyMod\Archives\MyMod_common.sga: 12 files").
/// Everything is decided first (a plan: each part, whether it changes, what
/// goes); a dry run tells that plan, a build carries it out. Throws
/// ModRefused before anything is written (a name that would overwrite the
/// game or another mod, a SOURCE with files the game cannot use), FileError
/// when a file cannot be read or written, PackingStopped when abort is set;
/// a build that throws is taken back whole first.
ModOutcome buildMod(FileSystem& files, const ModRequest& request, const std::function<void(const std::string&)>& log,
                    const AbortFlag& abort);

}  // namespace tamblet
