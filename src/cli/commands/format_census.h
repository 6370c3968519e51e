#pragma once
// info --census: which formats the sounds below each folder use, and how many
// of each, so that a modder sees what the game's own sounds are before
// making new ones.
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/sounds/file_report.h"

namespace tamblet::cli {

struct FormatCount {
    std::string format;     // "PCM 16 bit, 22050 Hz, mono"
    std::size_t count = 0;
    nlohmann::json fields;  // the same for scripts: encoding, sampleRate, channels, bitsPerSample (or bitRate, channelMode)
};

struct FolderCensus {
    std::string folder;                // as the reports show it, with its final separator; "" for the top
    std::vector<FormatCount> formats;  // the most used first, then by name
    std::size_t sounds = 0;
};

struct Census {
    std::vector<FolderCensus> folders;  // by name
    FolderCensus all;                   // every folder together (its folder is "")
};

// The census of every sound and container among reports (descriptors left
// out; one that cannot be read counts as "unreadable").
Census takeCensus(const std::vector<FileReport>& reports);

// One block per folder: its name and sound count, then a line per format
// with its count; the blocks end with the same for all folders together.
std::string censusText(const Census& census);
nlohmann::json censusJson(const Census& census);

}  // namespace tamblet::cli
