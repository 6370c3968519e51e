#pragma once
// tamblet-cli decode: one sound (a loose file, a container, or an archive's
// member named ARCHIVE.sga:member\path.smf) as a 16-bit PCM WAVE file, or to
// standard output for a player.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands/command.h"
#include "platform/file_system.h"

namespace tamblet::cli {

// output: a file to write (whole or not at all), or "-" for standard output.
// Returns the exit code: 0 written; 1 the sound cannot be decoded or written;
// 2 the input cannot be found or opened.
int runDecode(FileSystem& fileSystem, const std::string& input, const std::string& output, std::FILE* out);

// The command itself, for tamblet-cli's list of commands.

}  // namespace tamblet::cli
