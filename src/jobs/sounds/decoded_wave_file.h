#pragma once
// A decoded sound as a 16-bit PCM WAVE file that is made as it is read: the
// file-system seam copies it to its output whole or not at all, while no more
// than one block of the sound is ever held. Needs the sound's exact length
// up front (the WAVE header states it).
#include <memory>
#include <string>
#include <vector>

#include "formats/sound_decoder.h"
#include "platform/file_system.h"

namespace tamblet {

class DecodedWaveFile final : public InputFile {
public:
    /// decoder must know its exact length (format().framesExact).
    DecodedWaveFile(std::unique_ptr<sound::SoundDecoder> decoder, std::string path);

    const std::string& path() const override { return path_; }
    std::uint64_t size() const override { return header_.size() + frames_ * frameBytes_; }
    /// Reads in order; reading from an earlier place decodes again from the
    /// start. A sound that ends before its stated length goes on as silence,
    /// one that runs longer is cut: either is counted in framesMissing/framesCut.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override;

    std::uint64_t framesMissing() const { return missing_ / frameBytes_; }
    bool cut() const { return cut_; }

private:
    std::size_t readSamples(std::uint64_t dataOffset, std::span<std::uint8_t> into);
    void nextBlock();

    std::unique_ptr<sound::SoundDecoder> decoder_;
    std::string path_;
    std::vector<std::uint8_t> header_;
    std::uint64_t frames_ = 0;
    std::size_t frameBytes_ = 0;
    std::uint64_t position_ = 0;         // bytes of the data given so far
    std::vector<std::int16_t> samples_;  // the decoder's last block
    std::vector<std::uint8_t> bytes_;    // the same as the file holds them, given from bytesAt_
    std::size_t bytesAt_ = 0;
    bool ended_ = false;
    std::uint64_t missing_ = 0;
    bool cut_ = false;
};

}  // namespace tamblet
