#pragma once
// One sound of the batch packing job: a ".wav" or ".mp3" file becomes a
// container NAME.smf (the game's header, then the file unchanged) and a
// descriptor NAME.bsc carrying NAME, at the mirrored place below the target.
#include <memory>
#include <optional>

#include "formats/smf.h"
#include "formats/sound_facts.h"
#include "jobs/batch/file_conversion.h"
#include "jobs/batch/sound_adjusting.h"

namespace tamblet {

// What the packing jobs take a file for, from its first bytes: its facts.
// Throws "not a sound: REASON" for a file that is no WAVE or MPEG audio file
// (a text renamed ".wav", an empty file): its container would not play.
sound::SoundFacts recognizeSound(InputFile& input);

class Originals;

class SoundPacking final : public FileConversion {
public:
    /// With originals, a sound with the same bytes as its original's payload
    /// is passed over, and one of another format than its original is named
    /// (or, when strict, skipped). Without, and for sounds without an
    /// original, a format the game is unlikely to play is named (or skipped).
    /// adjusting converts a sound to its original's format (it is then not
    /// named) and loudness, or a new one to the format given.
    SoundPacking(FileSystem& fileSystem, std::string source, std::string target, const Originals* originals = nullptr,
                 bool strict = false, SoundAdjusting adjusting = {});
    /// Throws for a file that is no WAVE or MPEG audio file, and for an
    /// output that is the sound itself.
    void prepare(const std::string& sourcePath, ConvertedFile& file) override;

private:
    void writeOutputs(ConvertedFile& file) override;
    struct Comparison {
        std::string formatProblem;  // what is wrong with the sound's format for the game, "" for nothing
        std::optional<sound::SoundFacts> original;  // the original's facts, when it has one that differs
        std::unique_ptr<InputFile> originalFile;
        std::uint64_t originalAt = 0;
        std::optional<audio::Loudness> originalLoudness;  // measured by the checks: a loudness match takes it from here
        std::vector<std::uint8_t> originalHeader;  // an original container's first 12 bytes and its payload's first: the replacement's header
    };
    // The header of the container of sound (its first bytes at least).
    static smf::Header containerHeader(const Comparison& comparison, std::span<const std::uint8_t> sound);
    // Sets file.sameAsOriginal or file.isNew.
    Comparison compareWithOriginal(const std::string& sourcePath, const sound::SoundFacts& facts, ConvertedFile& file);
    // Converts the sound where adjusting asks for it: file.made and file.adjusted. Returns whether its format changed.
    bool adjust(const sound::SoundFacts& facts, Comparison& comparison, ConvertedFile& file, const audio::EdgeFade& fade);
    // Checks an edit against its original (file.checks, said in file.warning); the fade its clicks ask for.
    audio::EdgeFade checkEdit(Comparison& comparison, ConvertedFile& file);

    const Originals* originals_;
    bool strict_;
    SoundAdjusting adjusting_;
};

}  // namespace tamblet
