#pragma once
// What can be wrong with an edit before the game plays it, found from its
// samples and its original's: clipping (samples at full scale, a true peak
// above 0 dBTP), a click at either end (a first or last sample far from
// zero where the original starts or ends near it), a DC offset, and a length
// far from the original's. Said, never refused: a longer sound, or one that
// starts at full level, can be meant. And the short fade that takes a click
// away without touching the rest of the sound.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/loudness.h"
#include "formats/sound_decoder.h"

namespace tamblet::audio {

// The figures of a whole sound the checks look at.
struct SoundShape {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint64_t frames = 0;
    Loudness loudness;             // integrated loudness, sample and true peak
    std::uint64_t atFullScale = 0; // samples at or beyond full scale
    std::uint64_t damaged = 0;     // samples far beyond it or no numbers (a damaged file): left out of every figure
    double dcOffset = 0;           // the channel mean farthest from zero (full scale 1)
    double firstLevel = 0;         // the largest sample of the first frame, as a level (full scale 1)
    double lastLevel = 0;          // the same for the last frame

    double seconds() const { return sampleRate ? static_cast<double>(frames) / sampleRate : 0; }
};

// Gathers a sound's shape a block at a time (float frames, full scale ±1).
class ShapeMeter {
public:
    /// Without truePeak the points between samples are not looked at (the
    /// true peak is then the sample peak): a third of the work, for an original.
    ShapeMeter(std::uint32_t sampleRate, std::uint16_t channels, bool truePeak = true);
    ~ShapeMeter();
    ShapeMeter(const ShapeMeter&) = delete;
    ShapeMeter& operator=(const ShapeMeter&) = delete;
    void add(std::span<const float> frames);
    SoundShape result() const;

private:
    LoudnessMeter loudness_;
    SoundShape shape_;
    std::vector<double> sums_;  // per channel
    std::vector<float> mended_;  // a block with its damaged samples made silent
};

// Decodes the sound to its end (every bit of finer samples) and measures it.
// Throws what the decoder throws.
SoundShape measureShape(sound::SoundDecoder& decoder, bool truePeak = true);

// "damaged: 3 samples lie far beyond full scale or are no numbers; the figures leave them out".
std::string damagedWords(std::uint64_t damaged);

// What the checks allow before they speak.
struct CheckLimits {
    double lengthShare = 0.2;  // the edit may be this share longer or shorter than its original
};

// One thing found: check is a fixed word for programs ("clipping",
// "click-start", "click-end", "dc-offset", "length"); words say it for a person.
struct EditFinding {
    std::string check;
    std::string words;
};

// The findings on edit, measured against its original where there is one
// (without: the ends are judged as if the original started and ended in
// silence, and the length is not judged). Empty: nothing found.
std::vector<EditFinding> checkEdit(const SoundShape& edit, const SoundShape* original, const CheckLimits& limits = {});
// The findings' words joined by "; ".
std::string findingsText(const std::vector<EditFinding>& findings);
// Their short words for a list's column: "clip, click end, DC, longer"; "" for none.
std::string findingsBrief(const std::vector<EditFinding>& findings);
bool clicksAtStart(const std::vector<EditFinding>& findings);
bool clicksAtEnd(const std::vector<EditFinding>& findings);

// Fades interleaved samples in from silence over their first milliseconds
// (atStart) and out over their last (atEnd), on a half-cosine; every other
// sample stays as it was. A sound shorter than both fades is faded over half
// its length at each end.
void fadeEdges(std::span<float> samples, std::uint16_t channels, std::uint32_t sampleRate, double milliseconds, bool atStart, bool atEnd);

// The fades a conversion applies.
struct EdgeFade {
    double milliseconds = 0;
    bool atStart = false, atEnd = false;
    bool any() const { return milliseconds > 0 && (atStart || atEnd); }
};

}  // namespace tamblet::audio
