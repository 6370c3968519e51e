#pragma once
// One sound of the batch packing job: a ".wav" or ".mp3" file becomes a
// container NAME.smf (the game's header, then the file unchanged) and a
// descriptor NAME.bsc carrying NAME, at the mirrored place below the target.
#include "jobs/file_conversion.h"

namespace tamblet {

// True for the files the batch packing job packs: ".wav" and ".mp3", case ignored.
bool isSoundFileName(const std::string& path, PathStyle style);

class SoundPacking final : public FileConversion {
public:
    SoundPacking(FileSystem& fileSystem, std::string source, std::string target);
    /// Throws for a file that is no WAVE or MPEG audio file, and for an
    /// output that is the sound itself.
    void prepare(const std::string& sourcePath, ConvertedFile& file) override;

private:
    void writeOutputs(ConvertedFile& file) override;
};

}  // namespace tamblet
