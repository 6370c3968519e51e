#pragma once
// tamblet-cli list: the members of archives, one line each (size, stored
// size, storage, and the path it takes below an extraction's target), or one
// JSON document; members that cannot be extracted are named with the reason.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "jobs/mods/game_data.h"
#include "platform/file_system.h"

namespace tamblet::cli {

// 0 when every archive was read and every member can be extracted, 1 otherwise.
// With module, its view is listed in place of archives, with each path's data source.
int runList(FileSystem& fileSystem, const std::vector<std::string>& archives, bool json, std::FILE* out, std::FILE* status,
            const ModuleView* module = nullptr);

// The command itself, for tamblet-cli's list of commands.

}  // namespace tamblet::cli
