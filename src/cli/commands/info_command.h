#pragma once
// tamblet-cli info: what each container or sound file holds, one aligned line
// per file (or one JSON document), with every problem found.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/mods/game_data.h"
#include "jobs/sounds/file_report.h"
#include "cli/commands/command.h"
#include "platform/file_system.h"

namespace tamblet::cli {

struct InfoOptions {
    bool json = false;
    bool loudness = false;  // decode every sound to measure its loudness and true peak
    bool census = false;    // the formats in use, by folder, in place of one line per file
};

// Examines every PATH (a file, or every container and sound below a folder) and prints
// the reports to out and a summary to status. 0 when every file is a sound
// without problem and every folder could be listed, 1 otherwise (nothing
// found to examine included).
// With module, the containers of its view are examined in place of paths.
int runInfo(FileSystem& fileSystem, const std::vector<std::string>& paths, const InfoOptions& options, std::FILE* out,
            std::FILE* status, const ModuleView* module = nullptr);

// The command itself, for tamblet-cli's list of commands.

}  // namespace tamblet::cli
