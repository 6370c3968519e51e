#pragma once
// What one file holds, as the command line's info shows it and the window
// may: a container, a loose sound or a descriptor, examined from its first
// bytes, with every problem found and, when asked, its loudness.
#include <optional>
#include <string>
#include <vector>

#include "audio/edit_checks.h"
#include "audio/loudness.h"
#include "formats/bsc.h"
#include "formats/container_facts.h"
#include "platform/file_system.h"

namespace tamblet {

// The facts of one file, and how it is shown.
struct FileReport {
    std::string path;       // as shown: relative to the folder given, or as given
    bool container = false; // a ".smf" file, examined with its header
    smf::ContainerFacts facts;  // for a plain sound file only .payload and .problems count
    bool unreadable = false;    // it could not be opened or read: its problem says why
    std::optional<bsc::DescriptorFacts> descriptor;  // for a ".bsc" file: the name it carries
    std::vector<std::string> warnings;  // what is not wrong with the file but may be for the game
    std::string dataSource;             // through a module: "common", "sound_high"... ("" otherwise)
    std::optional<audio::Loudness> loudness;  // measured when asked for, for a sound that decodes
    std::vector<audio::EditFinding> checks;   // with the loudness: what the checks of an edit find in the sound alone (also in warnings)
};

// The container at path (".smf", case ignored) or the plain sound file,
// examined from its first bytes. A file that cannot be read is a problem of its report.
// With loudness, a sound is decoded whole, measured and checked; a decoding failure is a problem.
FileReport examineFile(FileSystem& fileSystem, const std::string& path, std::string shownPath, bool loudness = false);

// "WAVE", "MP3", "MPEG", "unknown", "BSC" or "unreadable".
std::string kindName(const FileReport& report);

}  // namespace tamblet
