#pragma once
// Loudness as broadcasters measure it (ITU-R BS.1770, EBU R 128): each
// channel K-weighted (a high shelf, then a high pass), mean squares over
// 400 ms blocks that overlap by 300 ms, channels summed with their weights,
// blocks below -70 LUFS and then those 10 LU below the mean of the rest left
// out; the true peak from the signal oversampled four times (twice at
// 96 kHz and more). One implementation for every system.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tamblet::audio {

struct Loudness {
    // Integrated loudness in LUFS; -infinity for silence.
    double integrated = 0;
    // The sound is shorter than one 400 ms block: integrated is the loudness
    // of the whole sound as one block (its mean square over its own length).
    bool wholeSoundAsOneBlock = false;
    // The highest sample and the highest point between samples, in dBFS / dBTP
    // (-infinity for silence); 0 dB is full scale.
    double samplePeak = 0;
    double truePeak = 0;
    // The loudness of the loudest 400 ms block; of a shorter sound, of the
    // sound with silence after it to a block's length. -infinity for silence.
    double loudestWindow = 0;
};

class LoudnessMeter {
public:
    // Channels beyond five count with weight 1, except the sixth of six
    // (the low-frequency channel of 5.1, which does not count).
    // Without truePeak, the points between samples are not looked at (a
    // third of the work): truePeak then gives the sample peak. With a
    // truePeakFloor (dB), only true peaks above it are sure to be found: below
    // it, truePeak may give less than the true peak, but never more than the floor.
    LoudnessMeter(std::uint32_t sampleRate, unsigned channels, bool truePeak = true, double truePeakFloor = -HUGE_VAL);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    /// Takes whole frames of interleaved samples, full scale at ±1.
    void add(std::span<const float> frames);
    /// The same for 16-bit samples (full scale 32768).
    void add(std::span<const std::int16_t> frames);
    /// The figures of everything added so far (the meter may go on).
    Loudness result() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A figure in format ("%+.1f LU"), or "not measurable" where it is no number
// (a difference with the loudness of silence).
std::string figureText(const char* format, double value);
// "-23.0 LUFS, true peak -1.0 dBTP" ("-31.0 LUFS (whole sound), ..." for a sound shorter
// than one 400 ms block); a sound too quiet for a loudness:
// "below -70 LUFS, true peak -80.2 dBTP"; "silent".
std::string loudnessWords(const Loudness& loudness);

// No true peak a meter finds lies more than this many dB above the sample
// peak (the largest gain of its interpolation between samples).
double truePeakMargin();

// The gain in dB that brings a sound measured at from to the loudness of to;
// 0 when either is silent.
double gainToMatch(double from, double to);

// The gain that makes an edit as loud as the original it replaces: at most
// maxGain either way, and held back so that the edit's true peak stays at or
// below the ceiling.
struct LoudnessMatch {
    double wanted = 0;    // dB, after the ±maxGain bound
    double gain = 0;      // dB, what is applied
    double heldBack = 0;  // dB the ceiling took off wanted (0 when it did not)
    double beyondBound = 0;  // dB of the gain wanted that the ±maxGain bound left out (0 when it did not)
};
LoudnessMatch matchLoudness(const Loudness& edit, const Loudness& original, double ceiling = -1.0, double maxGain = 24.0);
// The two figures an edit and its original are matched by: their integrated
// loudness; where either is shorter than one block, each one's loudest
// window, so that the silence an edit carries after a short shot does not
// change the match (the gated blocks and the whole-sound figure are two scales).
struct MatchedFigures {
    double edit = 0, original = 0;
    bool loudestWindows = false;  // the figures are the loudest windows
};
MatchedFigures matchedFigures(const Loudness& edit, const Loudness& original);
// What the figures are where they are the loudest windows: " (the loudest 400 ms of each)"; "" otherwise.
std::string whichFigures(const MatchedFigures& figures);
// The edit's difference from its original by those figures: "+3.9 LU", or
// "+3.9 LU (the loudest 400 ms of each)", so that it is never read against
// two integrated figures it was not taken from.
std::string differenceWords(const MatchedFigures& figures);
// The same for a gain wanted, given the true peak it lifts. Gains come in steps of 0.01 dB.
LoudnessMatch limitGain(double wanted, double truePeak, double ceiling = -1.0, double maxGain = 24.0);

}  // namespace tamblet::audio
