#pragma once
// The conversion of one container into its mirrored output, in three steps so
// that several files can be converted at once: prepare (open it, read its
// kind byte, name the output), claim (in list order: no two files of a run
// write one output) and write (the mirror step and the payload, whole or
// nothing). One thread may run it for every file, as the window does.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "jobs/extraction_job.h"
#include "platform/file_system.h"

namespace tamblet {

// One file of the list, from its preparation to its report.
struct ConvertedFile {
    std::unique_ptr<InputFile> input;  // open from prepare until write
    std::string relative;              // the log entry: the output below the target
    std::string outputPath;
    std::string outputFolder;
    std::uint64_t bytes = 0;           // of the payload
    std::string warning;               // what the inspector found
    bool kept = false;                 // the output existed and was left as it was
    std::optional<std::string> failure;  // the reason the file was skipped
};

class ContainerConversion {
public:
    ContainerConversion(FileSystem& fileSystem, std::string source, std::string target,
                        const ContainerInspector& inspect, bool keepExisting);

    /// Opens the container and names its output. Throws on a failure of this file.
    void prepare(const std::string& sourcePath, ConvertedFile& file);
    /// Refuses an output that an earlier file of the run writes; call in list order.
    void claim(const ConvertedFile& file);
    /// Makes the missing folders and writes the payload. knownFolder is the
    /// output folder of the calling thread's last file (it exists). Throws.
    void write(ConvertedFile& file, std::string& knownFolder);

    /// All three in a row, as one thread converts.
    void convert(const std::string& sourcePath, ConvertedFile& file, std::string& knownFolder);

private:
    void makeTargetFolders(std::string_view relative, const std::string& outputFolder);
    void writePayload(ConvertedFile& file);

    FileSystem& fileSystem_;
    PathStyle style_;
    std::string source_;
    std::string target_;
    const ContainerInspector& inspect_;
    bool keepExisting_;
    std::unordered_map<std::string, std::vector<std::string>> claimed_;  // by their name in one case
};

}  // namespace tamblet
