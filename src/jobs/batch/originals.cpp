#include "jobs/batch/originals.h"

#include <algorithm>

#include "jobs/seams/abort_flag.h"
#include "jobs/seams/event_pump.h"
#include "formats/smf.h"
#include "jobs/batch/find_files.h"
#include "jobs/batch/sound_packing.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// The same path in either style, lower case, without its extension.
std::string keyOf(std::string_view relative, PathStyle style) {
    std::string key = asciiLowerCase(changeExtension(relative, "", style));
    std::replace(key.begin(), key.end(), folderSeparator(style), '/');
    return key;
}

}  // namespace

Originals::Kind Originals::add(FileSystem& fileSystem, std::string folder) {
    const PathStyle style = fileSystem.style();
    std::vector<std::string> files;
    NoEvents events;
    AbortFlag abort;
    FindFiles({fileSystem, events, abort}, folder, "*.*", files);
    const auto containers = std::count_if(files.begin(), files.end(), [&](const std::string& path) { return hasExtension(path, ".smf", style); });
    const Kind kind = containers > 0 ? Kind::Containers : Kind::Sounds;
    std::size_t added = 0;
    for (std::string& path : files) {
        const bool container = hasExtension(path, ".smf", style);
        if (kind == Kind::Containers ? !container : !isSoundFileName(path, style)) continue;
        const std::string key = keyOf(relativePart(path, folder), style);
        byKey_.try_emplace(key, Original{&fileSystem, std::move(path), container ? smf::kHeaderSize : 0});
        ++added;
    }
    return added == 0 ? Kind::Nothing : kind;
}

std::optional<Originals::Original> Originals::find(std::string_view relative, PathStyle style) const {
    const auto found = byKey_.find(keyOf(relative, style));
    if (found == byKey_.end()) return std::nullopt;
    return found->second;
}

std::string soundFormat(const sound::SoundFacts& facts) {
    if (facts.kind == sound::Kind::Wave && facts.wave.formatKnown) {
        const sound::WaveFacts& w = facts.wave;
        std::string text = (w.extensible ? "extensible " : "") + sound::formatName(w.formatTag);
        if (w.bitsPerSample > 0) text += " " + std::to_string(w.bitsPerSample) + " bit";
        text += ", " + std::to_string(w.sampleRate) + " Hz, ";
        return text + (w.channels == 1 ? std::string("mono") : w.channels == 2 ? std::string("stereo") : std::to_string(w.channels) + " channels");
    }
    if (facts.kind == sound::Kind::Mpeg && facts.mpeg.layer > 0) {
        static constexpr const char* kLayers[] = {"", "I", "II", "III"};
        return std::string("MPEG layer ") + kLayers[facts.mpeg.layer] + ", " + std::to_string(facts.mpeg.sampleRate) + " Hz, " +
               (facts.mpeg.channelMode == "mono" ? "mono" : "stereo");
    }
    return facts.kind == sound::Kind::Wave ? "WAVE of unknown format" : facts.kind == sound::Kind::Mpeg ? "MPEG audio" : "no sound";
}

std::string unlikelyToPlay(const sound::SoundFacts& facts) {
    if (facts.kind == sound::Kind::Mpeg && facts.mpeg.sampleRate > 48000) return "above 48000 Hz";
    if (facts.kind != sound::Kind::Wave || !facts.wave.formatKnown) return {};
    const sound::WaveFacts& w = facts.wave;
    std::vector<std::string> why;
    if (w.formatTag == 3) why.push_back("floating-point samples");
    if (w.bitsPerSample == 24 || w.bitsPerSample == 32) why.push_back(std::to_string(w.bitsPerSample) + "-bit samples");
    if (w.extensible) why.push_back("the extensible format");
    if (w.sampleRate > 48000) why.push_back("a rate above 48000 Hz");
    std::string text;
    for (std::size_t i = 0; i < why.size(); ++i) text += (i == 0 ? "" : i + 1 == why.size() ? " and " : ", ") + why[i];
    return text;
}

}  // namespace tamblet
