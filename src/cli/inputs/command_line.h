#pragma once
// A whole command line, as tamblet-cli takes it: the command named among
// commands, parsed, run, and its exit code (cli/terminal/outcome.h).
#include <memory>
#include <vector>

#include "cli/commands/command.h"

namespace tamblet::cli {

/// No command, or a word that is none, gets the short usage or the nearest
/// command; a usage error exit 2; the command's own exit code otherwise. A
/// failure to write standard output fails a run that succeeded, and no
/// failure of any library ends it without a word ("internal error").
int runCommandLine(const std::vector<std::unique_ptr<Command>>& commands, int argc, char** argv);

}  // namespace tamblet::cli
