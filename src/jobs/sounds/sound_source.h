#pragma once
// Opens a sound for decoding wherever it lives: a loose ".wav"/".mp3", a
// container (its sound begins after the 12-byte header), or an archive's
// member, through whichever file system holds it.
#include <memory>
#include <string>

#include "formats/sound_decoder.h"
#include "platform/file_system.h"

namespace tamblet {

// A decoder over file that keeps it open for as long as it lives; a
// container's sound is read after its header. Throws sound::DecodeError
// (the reason) and FileError (the path and the reason).
std::unique_ptr<sound::SoundDecoder> decoderFor(std::unique_ptr<InputFile> file, bool container);

// The same for the file at path on fileSystem, a container when its name says so.
std::unique_ptr<sound::SoundDecoder> openSound(FileSystem& fileSystem, const std::string& path);

}  // namespace tamblet
