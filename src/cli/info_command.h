#pragma once
// tamblet-cli info: what each container or sound file holds, one aligned line
// per file (or one JSON document), with every problem found.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/loudness.h"
#include "formats/bsc.h"
#include "jobs/game/game_data.h"
#include "formats/container_facts.h"
#include "cli/command.h"
#include "platform/file_system.h"

namespace tamblet::cli {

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
};

struct InfoOptions {
    bool json = false;
    bool loudness = false;  // decode every sound to measure its loudness and true peak
    bool census = false;    // the formats in use, by folder, in place of one line per file
};

// The container at path (".smf", case ignored) or the plain sound file,
// examined from its first bytes. A file that cannot be read is a problem of its report.
// With loudness, a sound is decoded whole and measured; a decoding failure is a problem.
FileReport examineFile(FileSystem& fileSystem, const std::string& path, std::string shownPath, bool loudness = false);

// "WAVE", "MP3", "MPEG", "unknown", "BSC" or "unreadable".
std::string kindName(const FileReport& report);

// Examines every PATH (a file, or every container and sound below a folder) and prints
// the reports to out and a summary to status. 0 when every file is a sound
// without problem and every folder could be listed, 1 otherwise (nothing
// found to examine included).
// With module, the containers of its view are examined in place of paths.
int runInfo(FileSystem& fileSystem, const std::vector<std::string>& paths, const InfoOptions& options, std::FILE* out,
            std::FILE* status, const ModuleView* module = nullptr);

// The command itself, for tamblet-cli's list of commands.
std::unique_ptr<Command> makeInfoCommand();

}  // namespace tamblet::cli
