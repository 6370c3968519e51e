/*
 * Opens sounds for decoding, with the start offset taken from the container flag, which openSound
 * sets from the file name's extension.
 */
#include "jobs/sounds/sound_source.h"

#include "formats/smf.h"
#include "platform/path_text.h"

namespace tamblet {
std::unique_ptr<sound::SoundDecoder> decoderFor(std::unique_ptr<InputFile> file, bool container) {
    const std::uint64_t start = container ? smf::kHeaderSize : 0;
    // Refused here so the decoder never starts past the end of the file.
    if (file->size() < start) throw sound::DecodeError(smf::TruncatedContainer().what());
    return sound::decoderOwning(std::move(file), start);
}

std::unique_ptr<sound::SoundDecoder> openSound(FileSystem& fileSystem, const std::string& path) {
    return decoderFor(fileSystem.openForReading(path), hasExtension(path, ".smf", fileSystem.style()));
}

}  // namespace tamblet
