#pragma once
// The edits of a catalog's sounds: every ".wav"/".mp3" below an edits folder
// at the path of a sound of the catalog (extension and ASCII case ignored,
// as pack-folder matches an edit to its original), whose bytes are not the
// original's own. Then, on request, each one checked against its original
// as pack-folder checks it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/edit_checks.h"
#include "jobs/seams/abort_flag.h"
#include "jobs/sounds/sound_catalog.h"
#include "platform/file_system.h"

namespace tamblet {

struct EditOf {
    std::string path;        // on the edits' file system
    std::string format;      // "same" where it plays as its original's format does, else the edit's format
    std::optional<std::vector<audio::EditFinding>> checks;  // once checked (empty: nothing found)
    std::string notChecked;  // why it could not be checked, when it could not
};

class EditIndex {
public:
    /// The edits below folder of entries of catalog (catalog's entries stay
    /// where they are while this is built). A set cancel ends it with what it has.
    static EditIndex find(FileSystem& edits, const std::string& folder, const SoundCatalog& catalog, const AbortFlag& cancel);

    const std::string& folder() const { return folder_; }
    std::size_t size() const { return byEntry_.size(); }
    /// The edit of the catalog's entry at index, or null.
    const EditOf* of(std::uint32_t entry) const;
    /// Checks every edit against its entry's sound (both decoded whole);
    /// progress hears (done, total). A set cancel ends it: the rest stay unchecked.
    void check(FileSystem& edits, const SoundCatalog& catalog, const AbortFlag& cancel,
               const std::function<void(std::size_t done, std::size_t total)>& progress = nullptr);

private:
    std::string folder_;
    std::unordered_map<std::uint32_t, EditOf> byEntry_;
};

}  // namespace tamblet
