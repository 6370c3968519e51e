#pragma once
// tamblet-cli compare ORIGINAL EDIT: the two sounds side by side (format,
// length, loudness, true peak), their difference, and what the checks of an
// edit find (clipping, a click at either end, a DC offset, a length far from
// the original's).
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands/command.h"
#include "platform/file_system.h"

namespace tamblet::cli {

struct CompareRequest {
    std::string original, edit;  // files, containers or ARCHIVE.sga:MEMBER
    bool json = false;
    double lengthTolerance = 20;  // percent
};

// Prints the comparison to out. 0 when the checks find nothing, 1 when they
// find something, 2 when either sound cannot be found or decoded.
int runCompare(FileSystem& fileSystem, const CompareRequest& request, std::FILE* out);

}  // namespace tamblet::cli
