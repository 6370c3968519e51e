#pragma once
// The game's original containers that edited sounds are compared with: every
// ".smf" below a folder, or in archives, found once and looked up by path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/sound_facts.h"
#include "platform/file_system.h"

namespace tamblet {

class Originals {
public:
    Originals() = default;
    /// The originals below folder (with its final separator) of fileSystem.
    Originals(FileSystem& fileSystem, std::string folder) { add(fileSystem, std::move(folder)); }

    /// What a source of originals holds.
    enum class Kind { Nothing, Containers, Sounds };
    /// Adds the originals below folder (with its final separator): its
    /// containers, or, in a folder without any, its plain ".wav"/".mp3"
    /// sounds (what extract wrote before the user edited a copy). A path
    /// that an earlier source holds keeps that source's original. fileSystem
    /// must outlive this. Returns what was found there.
    Kind add(FileSystem& fileSystem, std::string folder);

    struct Original {
        FileSystem* fileSystem = nullptr;
        std::string path;
        std::uint64_t soundAt = 0;  // where the sound begins: after a container's header, or at 0
    };
    /// The original of a sound at relative (below the folder being packed):
    /// the container or sound at the same path, the extension and ASCII case ignored.
    std::optional<Original> find(std::string_view relative, PathStyle style) const;
    std::size_t size() const { return byKey_.size(); }

private:
    std::unordered_map<std::string, Original> byKey_;  // lower case, '/' separated, no extension
};

}  // namespace tamblet
