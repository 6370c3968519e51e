#pragma once
// What a mod is made of: the game's kind of files only. A folder of packed
// sounds holds containers (".smf", each checked: the game's header and a
// sound that can be read) and descriptors (".bsc"); ".wav" and ".mp3" files
// are sounds not yet packed, which the game would not read in their place.
#include <string>
#include <utility>
#include <vector>

#include "formats/sound_format.h"
#include "jobs/archives/archive_packing.h"
#include "platform/file_system.h"

namespace tamblet {

struct ModSourceFile {
    ArchiveSource file;               // at its path below the folder
    bool container = false;           // else a descriptor
    sound::SoundFormat format;        // a container's sound's
};

struct ModSource {
    std::vector<ModSourceFile> files;
    std::vector<std::string> unpacked;  // ".wav" and ".mp3" files
    std::vector<std::string> broken;    // "PATH: reason" of containers and descriptors the game could not use
    std::vector<std::string> others;    // files of neither kind, left out
    std::vector<std::pair<std::string, std::string>> unlisted;  // folders that could not be listed, with the reason
    std::size_t containers() const;
    std::size_t descriptors() const { return files.size() - containers(); }
};

/// Reads the folder's files and looks at each. Throws FileError only for
/// the folder itself; a file that cannot be read is broken.
ModSource readModSource(FileSystem& files, const std::string& folder);

}  // namespace tamblet
