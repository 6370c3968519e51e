#include "formats/sound_format.h"

#include <vector>

namespace tamblet {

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
