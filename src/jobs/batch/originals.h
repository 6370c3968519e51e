#pragma once
// The game's original containers that edited sounds are compared with: every
// ".smf" below a folder, or in archives, found once and looked up by path.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/sound_facts.h"
#include "platform/file_system.h"

namespace tamblet {

class Originals {
public:
    /// Searches folder (with its final separator) of fileSystem for containers.
    Originals(FileSystem& fileSystem, std::string folder);

    /// The original of a sound at relative (below the folder being packed):
    /// the container at the same path with ".smf", ASCII case ignored.
    std::optional<std::string> find(std::string_view relative, PathStyle style) const;
    FileSystem& fileSystem() const { return fileSystem_; }
    std::size_t size() const { return byKey_.size(); }

private:
    FileSystem& fileSystem_;
    std::string folder_;
    std::unordered_map<std::string, std::string> byKey_;  // lower case, '/' separated, no extension
};

// A sound's format without its length: "PCM 16 bit, 22050 Hz, mono",
// "MPEG layer III, 44100 Hz, stereo". Two sounds the game plays alike have the same.
std::string soundFormat(const sound::SoundFacts& facts);

// Why the game's engine is unlikely to play a sound of this format (float,
// 24 or 32 bit, extensible, above 48000 Hz), or "".
std::string unlikelyToPlay(const sound::SoundFacts& facts);

}  // namespace tamblet
