/*
 * Measures a sound block by block and turns the figures into findings. measureShape feeds decoded
 * blocks to a ShapeMeter, and checkEdit compares the resulting shape with the original's. Each
 * finding carries a fixed check word, which findingsBrief and the clicksAt functions read, so
 * those words must change together. fadeEdges stands apart and changes samples in place.
 */
#include "audio/edit_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "audio/pcm_samples.h"
#include "platform/report_text.h"

namespace tamblet::audio {
namespace {

// A first or last sample at or above this level (-30 dBFS) after silence is heard as a click.
constexpr double kClickLevel = 0.0316;
// An original whose end is below this level (-40 dBFS) starts or ends in silence.
constexpr double kNearZero = 0.01;
// A mean this far from zero (-40 dBFS) is a DC offset.
constexpr double kDcLevel = 0.01;
// A sample this close to full scale is at it: a 16-bit sample of 32767 is.
constexpr double kFullScale = 32767.0 / 32768.0;

std::string decibelsText(double level) {
    char text[32];
    if (level <= 0) return "-inf dBFS";
    std::snprintf(text, sizeof text, "%.1f dBFS", 20 * std::log10(level));
    return text;
}

}  // namespace

// sums_ gets at least one slot even for 0 channels, because add divides by its size.
ShapeMeter::ShapeMeter(std::uint32_t sampleRate, std::uint16_t channels, bool truePeak)
    : loudness_(sampleRate, channels, truePeak), sums_(std::max<std::uint16_t>(1, channels)) {
    shape_.sampleRate = sampleRate;
    shape_.channels = channels;
}

ShapeMeter::~ShapeMeter() = default;

// Blocks must hold whole frames: an incomplete frame at the end is dropped, not carried into the
// next call.
void ShapeMeter::add(std::span<const float> frames) {
    const std::size_t channels = sums_.size();
    const std::size_t count = frames.size() / channels;
    if (count == 0) return;
    // Samples of a damaged file far beyond full scale are no sound: silent in every figure, and counted.
    if (std::any_of(frames.begin(), frames.end(), isDamagedSample)) {
        // The caller's samples are const, so the repair happens in a copy; as a member it keeps
        // its storage from block to block.
        mended_.assign(frames.begin(), frames.end());
        for (float& sample : mended_)
            if (isDamagedSample(sample)) sample = 0, ++shape_.damaged;
        frames = mended_;
    }
    // Must follow the repair: the meter's filters carry state, so a single NaN would spoil every
    // later sample too.
    loudness_.add(frames.first(count * channels));
    const auto levelOf = [&](std::size_t frame) {
        double level = 0;
        for (std::size_t c = 0; c < channels; ++c) level = std::max(level, std::abs(static_cast<double>(frames[frame * channels + c])));
        return level;
    };
    // shape_.frames grows only at the end of add, so this holds for the first block alone, while
    // lastLevel is overwritten by each block.
    if (shape_.frames == 0) shape_.firstLevel = levelOf(0);
    shape_.lastLevel = levelOf(count - 1);
    for (std::size_t i = 0; i < count * channels; ++i) {
        const double sample = frames[i];
        // Samples are interleaved: in stereo, index 5 is the second channel of frame 2.
        sums_[i % channels] += sample;
        shape_.atFullScale += std::abs(sample) >= kFullScale;
    }
    shape_.frames += count;
}

// Works on a copy of the running figures, so it can be asked midway and add can go on afterwards.
SoundShape ShapeMeter::result() const {
    SoundShape shape = shape_;
    shape.loudness = loudness_.result();
    for (const double sum : sums_) {
        const double mean = shape.frames ? sum / static_cast<double>(shape.frames) : 0;
        // Compares magnitudes but keeps the sign: channel means of 0.002 and -0.015 give -0.015.
        if (std::abs(mean) > std::abs(shape.dcOffset)) shape.dcOffset = mean;
    }
    return shape;
}

SoundShape measureShape(sound::SoundDecoder& decoder, bool truePeak) {
    const sound::PcmFormat& format = decoder.format();
    ShapeMeter meter(format.sampleRate, format.channels, truePeak);
    // Room for 8192 frames at any channel count; a read may fill less, so only the frames it
    // returned are measured.
    std::vector<float> block(std::size_t{8192} * std::max<unsigned>(1, format.channels));
    while (const std::size_t frames = decoder.readFloat(block)) meter.add(std::span<const float>(block.data(), frames * format.channels));
    return meter.result();
}

std::string damagedWords(std::uint64_t damaged) {
    return "damaged: " + std::to_string(damaged) +
           (damaged == 1 ? " sample lies far beyond full scale or is no number" : " samples lie far beyond full scale or are no numbers") +
           "; the figures leave them out";
}

std::vector<EditFinding> checkEdit(const SoundShape& edit, const SoundShape* original, const CheckLimits& limits) {
    std::vector<EditFinding> found;
    if (edit.damaged > 0) found.push_back({"damaged", damagedWords(edit.damaged)});
    const double truePeak = edit.loudness.truePeak;
    // Either sign is enough: the curve between samples can pass 0 dBTP though no sample reaches
    // full scale.
    if (edit.atFullScale > 0 || (std::isfinite(truePeak) && truePeak > 0.0)) {
        std::string words = "clipping: ";
        if (edit.atFullScale > 0) words += std::to_string(edit.atFullScale) + " samples at full scale, ";
        words += "true peak " + figureText("%+.1f dBTP", truePeak);
        found.push_back({"clipping", words});
    }
    if (edit.frames > 0) {
        const auto edge = [&](double level, double originalLevel, bool start) {
            // A first sample at 0.05 (-26.0 dBFS) is a click if the original starts at 0.004, but
            // not if it starts at 0.2, as the original then begins just as abruptly.
            if (level < kClickLevel || originalLevel >= kNearZero) return;
            std::string words = std::string("a click at the ") + (start ? "start: its first" : "end: its last") + " sample at " + decibelsText(level);
            if (original != nullptr)
                words += std::string(", the original ") + (start ? "starts" : "ends") +
                         (originalLevel > 0 ? " at " + decibelsText(originalLevel) : std::string(" in silence"));
            found.push_back({start ? "click-start" : "click-end", words});
        };
        edge(edit.firstLevel, original ? original->firstLevel : 0, true);
        edge(edit.lastLevel, original ? original->lastLevel : 0, false);
    }
    const double originalDc = original ? std::abs(original->dcOffset) : 0;
    // An offset the original has as well is tolerated up to double: 0.015 is reported against
    // 0.005, but not against 0.008.
    if (std::abs(edit.dcOffset) >= kDcLevel && std::abs(edit.dcOffset) > 2 * originalDc)
        found.push_back({"dc-offset", "a DC offset of " + figureText("%+.3f", edit.dcOffset) + " of full scale (" +
                                          decibelsText(std::abs(edit.dcOffset)) + ")"});
    // Frames and rate above zero make theirs positive, so the division below is sound.
    if (original != nullptr && original->frames > 0 && original->sampleRate > 0) {
        // Compared in seconds, not frames, so a mere change of sample rate is no change of length.
        // 1.3 s against 1.0 s is a share of 0.3, over the default 0.2, and reads "30 % longer".
        const double ours = edit.seconds(), theirs = original->seconds();
        const double share = (ours - theirs) / theirs;
        if (std::abs(share) > limits.lengthShare)
            found.push_back({"length", figureText("%.0f %% ", std::abs(share) * 100) + (share > 0 ? "longer" : "shorter") +
                                           " than the original (" + figureText("%.3f s", ours) + ", the original " +
                                           figureText("%.3f s", theirs) + ")"});
    }
    return found;
}

std::string findingsText(const std::vector<EditFinding>& findings) {
    std::vector<std::string> words;
    for (const EditFinding& finding : findings) words.push_back(finding.words);
    return joined(words, "; ");
}

// The direction of a length finding stands only in its words, so this relies on checkEdit writing
// "longer" there. A check without a short form, such as "damaged", appears as it is.
std::string findingsBrief(const std::vector<EditFinding>& findings) {
    std::string text;
    for (const EditFinding& finding : findings) {
        const std::string& check = finding.check;
        std::string brief = check == "clipping"      ? "clip"
                            : check == "click-start" ? "click start"
                            : check == "click-end"   ? "click end"
                            : check == "dc-offset"   ? "DC"
                            : check == "length"      ? (finding.words.find("longer") != std::string::npos ? "longer" : "shorter")
                                                     : check;
        text += (text.empty() ? "" : ", ") + brief;
    }
    return text;
}

bool clicksAtStart(const std::vector<EditFinding>& findings) {
    return std::any_of(findings.begin(), findings.end(), [](const EditFinding& f) { return f.check == "click-start"; });
}

bool clicksAtEnd(const std::vector<EditFinding>& findings) {
    return std::any_of(findings.begin(), findings.end(), [](const EditFinding& f) { return f.check == "click-end"; });
}

void fadeEdges(std::span<float> samples, std::uint16_t channels, std::uint32_t sampleRate, double milliseconds, bool atStart, bool atEnd) {
    if (channels == 0 || sampleRate == 0 || milliseconds <= 0) return;
    const std::size_t frames = samples.size() / channels;
    // Half the sound is the most one fade may take, so the two cannot overlap. 5 ms at 44100 Hz is
    // 220.5, rounded to 221 frames; a sound of 300 frames gets 150, even when only one end is
    // faded.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(std::llround(milliseconds * sampleRate / 1000.0)), frames / 2);
    // A single frame has no half to fade and stays unchanged.
    if (length == 0) return;
    // With a length of 4 the gains are 0, 0.146, 0.5 and 0.854.
    for (std::size_t i = 0; i < length; ++i) {
        // From 0 at the outermost sample to just below 1 at the fade's inner end.
        const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(length));
        // All channels of a frame share one gain, which keeps their balance. The end mirrors the
        // start: of 10 frames, i = 0 reaches frames 0 and 9, i = 3 frames 3 and 6.
        for (std::size_t c = 0; c < channels; ++c) {
            if (atStart) samples[i * channels + c] = static_cast<float>(samples[i * channels + c] * gain);
            if (atEnd) samples[(frames - 1 - i) * channels + c] = static_cast<float>(samples[(frames - 1 - i) * channels + c] * gain);
        }
    }
}

}  // namespace tamblet::audio
