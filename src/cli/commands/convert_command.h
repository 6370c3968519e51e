#pragma once
// tamblet-cli convert: one sound made like another (its rate, channels,
// sample format and encoding), or into a format given, and as loud as an
// original if asked; written as a WAVE file or an MP3 stream (in a container
// when OUTPUT ends with .smf).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands/command.h"
#include "platform/file_system.h"

namespace tamblet::cli {

struct ConvertRequest {
    std::string input, output;
    std::string like;           // the original whose format the output takes ("" for none)
    std::string matchLoudness;  // the original whose loudness the output takes ("" for none)
    std::uint32_t rate = 0;     // 0: as the input (or the original)
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;     // 0: as the input, or 16
    bool floatSamples = false;
    bool imaAdpcm = false;
    std::uint16_t mp3 = 0;      // kbit/s of an MP3; 0: no MP3 unless the original is one
};

// Prints what was done to out (one line for the format, one for the gain).
// 0 written; 1 the sound cannot be converted or written; 2 a file cannot be
// found or the request makes no sense.
int runConvert(FileSystem& fileSystem, const ConvertRequest& request, std::FILE* out);

// The command itself, for tamblet-cli's list of commands.

}  // namespace tamblet::cli
