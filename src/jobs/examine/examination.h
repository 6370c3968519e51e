#pragma once
// What info reports: every container, sound and descriptor the paths name,
// examined, with the counts of the whole. The command line prints it; its
// findings are made here.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "jobs/mods/game_data.h"
#include "jobs/sounds/file_report.h"
#include "platform/file_system.h"

namespace tamblet {

struct Examination {
    std::vector<FileReport> reports;  // in the order found
    std::size_t withProblems = 0;     // reports of damaged files, of what is no sound, of unreadable ones
    double seconds = 0;               // the sounds' lengths together
};

/// True where a report names a problem: a damaged or unreadable file, one that is no sound, a descriptor with a fault.
bool hasProblems(const FileReport& report);

/// Examines, in order: with module, every container the game reads through
/// it (from where it takes it, with its data source); then each path: a
/// file; every container of an archive, read where it lies (an archive that
/// cannot be read is one unreadable report); every container, sound and
/// descriptor below a folder, found as the batch jobs find them (a folder
/// that cannot be listed is told to folderUnlisted). With loudness, each
/// sound is decoded whole, measured and checked as an edit.
Examination examine(FileSystem& files, const std::vector<std::string>& paths, bool loudness, const ModuleView* module,
                    const std::function<void(const std::string& folder, const std::string& reason)>& folderUnlisted);

}  // namespace tamblet
