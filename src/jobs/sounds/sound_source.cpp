#include "jobs/sounds/sound_source.h"

#include "formats/smf.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// Holds the file the decoder reads from; both go together.
class FileDecoder final : public sound::SoundDecoder {
public:
    FileDecoder(std::unique_ptr<InputFile> file, std::uint64_t start) : file_(std::move(file)) {
        InputFile* source = file_.get();
        decoder_ = sound::openDecoder(
            [source, start](std::uint64_t offset, std::span<std::uint8_t> into) { return source->readAt(start + offset, into); },
            file_->size() - start);
    }
    const sound::PcmFormat& format() const override { return decoder_->format(); }
    std::size_t read(std::span<std::int16_t> out) override { return decoder_->read(out); }
    std::size_t readFloat(std::span<float> out) override { return decoder_->readFloat(out); }
    void seek(std::uint64_t frame) override { decoder_->seek(frame); }

private:
    std::unique_ptr<InputFile> file_;
    std::unique_ptr<sound::SoundDecoder> decoder_;
};

}  // namespace

std::unique_ptr<sound::SoundDecoder> decoderFor(std::unique_ptr<InputFile> file, bool container) {
    const std::uint64_t start = container ? smf::kHeaderSize : 0;
    if (file->size() < start) throw sound::DecodeError(smf::TruncatedContainer().what());
    return std::make_unique<FileDecoder>(std::move(file), start);
}

std::unique_ptr<sound::SoundDecoder> openSound(FileSystem& fileSystem, const std::string& path) {
    return decoderFor(fileSystem.openForReading(path), hasExtension(path, ".smf", fileSystem.style()));
}

}  // namespace tamblet
