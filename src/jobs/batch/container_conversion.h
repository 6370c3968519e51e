#pragma once
// One container of the extraction job: its payload becomes a ".wav" or
// ".mp3" file at the mirrored place, copied from file to file.
#include "jobs/batch/batch_job.h"
#include "jobs/batch/file_conversion.h"

namespace tamblet {

class ContainerConversion final : public FileConversion {
public:
    ContainerConversion(FileSystem& sources, FileSystem& fileSystem, std::string source, std::string target, const ContainerInspector& inspect,
                        bool keepExisting);
    void prepare(const std::string& sourcePath, ConvertedFile& file) override;

private:
    void writeOutputs(ConvertedFile& file) override;

    const ContainerInspector& inspect_;
};

}  // namespace tamblet
