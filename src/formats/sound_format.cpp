/*
 * Copies what was learned of a WAVE or MPEG sound into one SoundFormat value, then compares such
 * values, words them for people and tells why the game may not play them. formatOf fills the
 * value; everything after it works from the value's fields alone and keeps no state between calls.
 * The comparisons and the longer wordings test known before they look at the kind's own fields,
 * which hold just defaults when nothing was read.
 */
#include "formats/sound_format.h"

#include <vector>

namespace tamblet::sound {
namespace {

constexpr std::uint16_t kPcmTag = 1, kFloatTag = 3;
// Indexed by the layer number itself, so a layer has to stay within 0 to 3.
constexpr const char* kLayers[] = {"", "I", "II", "III"};

// A variable rate's first frame holds only its header, at a rate of its own:
// the average of the frames after it stands for the sound.
int soundBitRate(const MpegFacts& mpeg) {
    // With an average of 192 and a first frame of 64 this gives 192; with an average of 0, or an
    // "Info" header, it gives 64.
    return mpeg.averageBitRate > 0 && mpeg.lengthHeader != "Info" ? mpeg.averageBitRate : mpeg.bitRate;
}

}  // namespace

// Fields of the other kind keep their defaults, so operator== compares no leftovers. For
// Kind::Unknown nothing but the kind is set, and known stays false.
SoundFormat formatOf(const SoundFacts& facts) {
    SoundFormat format;
    format.kind = facts.kind;
    if (facts.kind == Kind::Wave) {
        const WaveFacts& w = facts.wave;
        format.known = w.formatKnown;
        format.formatTag = w.formatTag;
        format.extensible = w.extensible;
        format.bits = w.bitsPerSample;
        format.sampleRate = w.sampleRate;
        format.channels = w.channels;
    } else if (facts.kind == Kind::Mpeg) {
        const MpegFacts& m = facts.mpeg;
        format.known = m.layer > 0;
        format.mpegVersion = m.version;
        format.layer = m.layer;
        format.firstBitRate = m.bitRate;
        format.bitRate = soundBitRate(m);
        format.channelMode = m.channelMode;
        format.sampleRate = static_cast<std::uint32_t>(m.sampleRate);
        // No channel mode gives 0 channels; "joint stereo" and "dual channel" count as 2, like
        // "stereo".
        format.channels = m.channelMode.empty() ? 0 : m.channelMode == "mono" ? 1 : 2;
    }
    return format;
}

std::string channelWords(unsigned channels) {
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

bool SoundFormat::sameEncoding(const SoundFormat& other) const {
    // Two unknown formats are never the same here, since nothing shows that a conversion between
    // them would change nothing; playsLike answers the other way.
    if (kind != other.kind || known != other.known || !known) return false;
    if (kind == Kind::Mpeg)
        return layer == other.layer && sampleRate == other.sampleRate && bitRate == other.bitRate && channelMode == other.channelMode;
    // The width counts for PCM alone: 16 and 24 bit PCM differ, while float of 32 and 64 bits
    // compares as the same.
    return formatTag == other.formatTag && (formatTag != kPcmTag || bits == other.bits) && sampleRate == other.sampleRate &&
           channels == other.channels;
}

bool SoundFormat::playsLike(const SoundFormat& other) const {
    if (kind != other.kind || known != other.known) return false;
    if (!known) return true;
    if (kind == Kind::Mpeg) return layer == other.layer && sampleRate == other.sampleRate && channels == other.channels;
    return extensible == other.extensible && formatTag == other.formatTag && bits == other.bits && sampleRate == other.sampleRate &&
           channels == other.channels;
}

std::string SoundFormat::describe() const {
    if (!known) return {};
    if (kind == Kind::Mpeg)
        return "MPEG " + mpegVersion + " layer " + kLayers[layer] + ", " + std::to_string(firstBitRate) + " kbit/s, " +
               std::to_string(sampleRate) + " Hz, " + channelMode;
    std::string text = (extensible ? "extensible " : "") + formatName(formatTag);
    if (bits > 0) text += " " + std::to_string(bits) + " bit";
    return text + ", " + std::to_string(sampleRate) + " Hz, " + channelWords(channels);
}

std::string SoundFormat::brief() const {
    if (!known) return "unknown format";
    if (kind == Kind::Mpeg)
        return "MP3 " + std::to_string(bitRate) + " kbit/s " + std::to_string(sampleRate) + " Hz " + channelMode;
    const std::string samples = formatTag == kFloatTag ? "float"
                                : formatTag == kPcmTag ? std::to_string(bits) + " bit"
                                                       : formatName(formatTag);
    return std::to_string(sampleRate) + " Hz " + samples + " " + channelWords(channels);
}

std::string SoundFormat::played() const {
    if (!known) return kind == Kind::Wave ? "WAVE of unknown format" : kind == Kind::Mpeg ? "MPEG audio" : "no sound";
    // Names just what playsLike compares, so two streams that play alike get the same words,
    // whatever their bit rates.
    if (kind == Kind::Mpeg)
        return std::string("MPEG layer ") + kLayers[layer] + ", " + std::to_string(sampleRate) + " Hz, " + (channels == 1 ? "mono" : "stereo");
    return describe();
}

std::string SoundFormat::kindName() const {
    switch (kind) {
        case Kind::Wave: return "WAVE";
        // Layer 0, where no frame was read, goes by the commoner name.
        case Kind::Mpeg: return layer == 3 || layer == 0 ? "MP3" : "MPEG";
        case Kind::Unknown: break;
    }
    return "unknown";
}

std::string SoundFormat::kindAndEncoding() const {
    if (kind == Kind::Wave && known) return "WAVE " + std::string(extensible ? "ext. " : "") + formatName(formatTag);
    return kindName();
}

std::string unlikelyToPlay(const SoundFormat& format) {
    if (format.kind == Kind::Mpeg && format.sampleRate > 48000) return "above 48000 Hz";
    if (format.kind != Kind::Wave || !format.known) return {};
    std::vector<std::string> why;
    if (format.formatTag == kFloatTag) why.push_back("floating-point samples");
    // Float of 32 bits gives two reasons, this one and the one above; float of 64 bits gives the
    // first alone.
    if (format.bits == 24 || format.bits == 32) why.push_back(std::to_string(format.bits) + "-bit samples");
    if (format.extensible) why.push_back("the extensible format");
    if (format.sampleRate > 48000) why.push_back("a rate above 48000 Hz");
    std::string text;
    // Two reasons become "a and b", three become "a, b and c".
    for (std::size_t i = 0; i < why.size(); ++i) text += (i == 0 ? "" : i + 1 == why.size() ? " and " : ", ") + why[i];
    return text;
}

std::string playWarning(const SoundFormat& format) {
    const std::string why = unlikelyToPlay(format);
    return why.empty() ? std::string() : format.played() + ": the game is unlikely to play " + why;
}

}  // namespace tamblet::sound
