#pragma once
// One sound of the batch packing job: a ".wav" or ".mp3" file becomes a
// container NAME.smf (the game's header, then the file unchanged) and a
// descriptor NAME.bsc carrying NAME, at the mirrored place below the target.
#include "formats/sound_facts.h"
#include "jobs/file_conversion.h"

namespace tamblet {

// True for the files the batch packing job packs: ".wav" and ".mp3", case ignored.
bool isSoundFileName(const std::string& path, PathStyle style);

// What the packing jobs take a file for, from its first bytes: its facts.
// Throws "not a sound: REASON" for a file that is no WAVE or MPEG audio file
// (a text renamed ".wav", an empty file): its container would not play.
sound::SoundFacts recognizeSound(InputFile& input);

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
