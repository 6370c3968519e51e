/*
 * Gathers originals from one or more sources into one table and looks them up by path. Adding and
 * finding must build their keys alike, through soundPathKey on the part below their own folder, or
 * nothing matches.
 */
#include "jobs/batch/originals.h"

#include <algorithm>

#include "jobs/seams/abort_flag.h"
#include "jobs/seams/event_pump.h"
#include "formats/smf.h"
#include "jobs/files/find_files.h"
#include "formats/sound_file_name.h"
#include "platform/path_text.h"

namespace tamblet {
Originals::Kind Originals::add(FileSystem& fileSystem, std::string folder) {
    const PathStyle style = fileSystem.style();
    std::vector<std::string> files;
    NoEvents events;
    AbortFlag abort;
    FindFiles({fileSystem, events, abort}, folder, "*.*", files);
    const auto containers = std::count_if(files.begin(), files.end(), [&](const std::string& path) { return hasExtension(path, ".smf", style); });
    // A single container anywhere below folder means its plain sounds are passed over.
    const Kind kind = containers > 0 ? Kind::Containers : Kind::Sounds;
    std::size_t added = 0;
    for (std::string& path : files) {
        const bool container = hasExtension(path, ".smf", style);
        if (kind == Kind::Containers ? !container : !isSoundFileName(path, style)) continue;
        // Built before path is moved from; a.wav and a.mp3 side by side share a key, and the first
        // found stays.
        const std::string key = soundPathKey(relativePart(path, folder), style);
        byKey_.try_emplace(key, Original{&fileSystem, std::move(path), container ? smf::kHeaderSize : 0});
        // Counts a file whose key was already taken too, so Nothing means no fitting file.
        ++added;
    }
    return added == 0 ? Kind::Nothing : kind;
}

std::optional<Originals::Original> Originals::find(std::string_view relative, PathStyle style) const {
    const auto found = byKey_.find(soundPathKey(relative, style));
    if (found == byKey_.end()) return std::nullopt;
    return found->second;
}

}  // namespace tamblet
