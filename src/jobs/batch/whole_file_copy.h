#pragma once
// One file of the copy job: written as it is, at the mirrored place.
#include "jobs/batch/file_conversion.h"

namespace tamblet {

class WholeFileCopy final : public FileConversion {
public:
    using FileConversion::FileConversion;
    void prepare(const std::string& sourcePath, ConvertedFile& file) override;

private:
    void writeOutputs(ConvertedFile& file) override;
};

}  // namespace tamblet
