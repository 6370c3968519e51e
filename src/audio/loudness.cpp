#include "audio/loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <vector>

namespace tamblet::audio {
namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kAbsoluteGate = -70.0;  // LUFS
constexpr double kRelativeGate = -10.0;  // LU below the mean of the blocks above the absolute gate
constexpr double kOffset = -0.691;       // puts a 1 kHz sine at full scale in one channel at -3.01 LUFS

double loudnessOf(double meanSquare) { return meanSquare > 0 ? kOffset + 10 * std::log10(meanSquare) : kMinusInfinity; }
double meanSquareOf(double loudness) { return std::pow(10.0, (loudness - kOffset) / 10); }
double decibels(double amplitude) { return amplitude > 0 ? 20 * std::log10(amplitude) : kMinusInfinity; }

// One second-order section, transposed direct form II, in double so that the
// 38 Hz high pass stays exact at high rates.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    double run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The K-weighting's two stages, designed for any rate from the analogue
// prototypes behind the standard's 48 kHz coefficients (a 4 dB shelf above
// about 1.7 kHz for the head, a high pass near 38 Hz).
std::array<Biquad, 2> kWeighting(double rate) {
    std::array<Biquad, 2> stages;
    // At rates whose Nyquist frequency lies near or below the shelf's corner
    // (below about 3.7 kHz) the bilinear design folds over (tan turns
    // negative) and the filter runs away; all such a sound holds lies below
    // the shelf, where it barely acts: it is left out (a pass-through).
    if (const double f0 = 1681.974450955533; f0 < 0.45 * rate) {
        const double gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1 + k / q + k * k;
        Biquad& shelf = stages[0];
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2 * (k * k - 1) / a0;
        shelf.a2 = (1 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double a0 = 1 + k / q + k * k;
        Biquad& highPass = stages[1];
        highPass.b0 = 1;
        highPass.b1 = -2;
        highPass.b2 = 1;
        highPass.a1 = 2 * (k * k - 1) / a0;
        highPass.a2 = (1 - k / q + k * k) / a0;
    }
    return stages;
}

double channelWeight(unsigned channel, unsigned channels) {
    if (channels == 6) return channel == 3 ? 0.0 : channel >= 4 ? 1.41 : 1.0;  // L R C LFE Ls Rs
    return channel == 3 || channel == 4 ? 1.41 : 1.0;
}

// Values between samples: a windowed sinc reaching kSide samples to each
// side, one set of taps per position between two samples.
constexpr int kSide = 6;
constexpr int kTaps = 2 * kSide;

struct Oversampler {
    int factor = 1;
    // Tap i of each position 1/factor … (factor-1)/factor side by side (the
    // rest 0), so that all positions are worked out together, lane by lane.
    std::array<std::array<float, 4>, kTaps> lanes{};
    // No value between samples exceeds the largest of them by more than this
    // (the largest sum of a phase's taps' magnitudes).
    float mostGain = 1;

    Oversampler(std::uint32_t rate, bool wanted) : factor(!wanted ? 1 : rate < 96000 ? 4 : rate < 192000 ? 2 : 1) {
        for (int p = 1; p < factor; ++p) {
            std::array<double, kTaps> taps{};
            double sum = 0;
            for (int i = 0; i < kTaps; ++i) {
                // Tap i weighs x[i]; the position lies p/factor after x[kSide - 1].
                const double t = (i - (kSide - 1)) - static_cast<double>(p) / factor;
                const double sinc = t == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
                const double window = 0.5 * (1 + std::cos(std::numbers::pi * t / kSide));
                taps[i] = sinc * window;
                sum += taps[i];
            }
            double gainBound = 0;
            for (int i = 0; i < kTaps; ++i) {
                lanes[i][p - 1] = static_cast<float>(taps[i] / sum);  // unity gain at 0 Hz
                gainBound += std::abs(lanes[i][p - 1]);
            }
            // With float's rounding in the sums allowed for.
            mostGain = std::max(mostGain, static_cast<float>(gainBound * 1.0001));
        }
    }
};

// The last kTaps samples of one channel, stored twice so that they can be
// read in one run wherever the newest stands.
struct History {
    std::array<float, 2 * kTaps> samples{};
    int next = 0;
    void push(float x) {
        samples[next] = samples[next + kTaps] = x;
        next = (next + 1) % kTaps;
    }
    const float* oldestFirst() const { return samples.data() + next; }
    float largest() const {
        float peak = 0;
        for (int i = 0; i < kTaps; ++i) peak = std::max(peak, std::abs(samples[i]));
        return peak;
    }
};

}  // namespace

struct LoudnessMeter::State {
    unsigned channels;
    std::vector<std::array<Biquad, 2>> filters;
    std::vector<double> weights;
    std::size_t segmentLength;  // frames in 100 ms
    std::size_t inSegment = 0;
    double segmentEnergy = 0;
    std::vector<double> segments;     // weighted energy of each whole 100 ms
    std::vector<double> blocks;       // mean square of each 400 ms block, one every 100 ms
    double totalEnergy = 0;
    std::uint64_t frames = 0;
    Oversampler oversampler;
    std::vector<History> history;
    float samplePeak = 0;
    float betweenPeak = 0;
    float peakFloor = 0;  // points between samples below it are not looked for

    State(std::uint32_t rate, unsigned channelCount, bool truePeak)
        : channels(std::max(1u, channelCount)),
          filters(channels, kWeighting(std::max<std::uint32_t>(rate, 1))),
          segmentLength(std::max<std::size_t>(1, (rate + 5) / 10)),
          oversampler(rate, truePeak),
          history(channels) {
        for (unsigned c = 0; c < channels; ++c) weights.push_back(channelWeight(c, channels));
    }

    // The highest value at the positions between the two middle samples of h.
    float peakBetween(const History& h) const {
        const float* x = h.oldestFirst();
        std::array<float, 4> y{};
        for (int i = 0; i < kTaps; ++i)
            for (int p = 0; p < 4; ++p) y[p] += oversampler.lanes[i][p] * x[i];
        return std::max(std::max(std::abs(y[0]), std::abs(y[1])), std::max(std::abs(y[2]), std::abs(y[3])));
    }

    // Interleaved frames, a run at a time: the values between samples are
    // only worked out in a run that could raise the peak found so far.
    void add(const float* samples, std::size_t count) {
        constexpr std::size_t kRun = 64;
        for (std::size_t at = 0; at < count; at += kRun) {
            const std::size_t n = std::min(kRun, count - at);
            const float* run = samples + at * channels;
            bool peaks = oversampler.factor > 1;
            if (peaks) {
                float largest = 0;
                for (const History& h : history) largest = std::max(largest, h.largest());
                for (std::size_t i = 0; i < n * channels; ++i) largest = std::max(largest, std::abs(run[i]));
                peaks = largest * oversampler.mostGain > std::max(betweenPeak, peakFloor);
            }
            for (std::size_t i = 0; i < n; ++i) frame(run + i * channels, peaks);
        }
    }

    void frame(const float* samples, bool peaks) {
        double energy = 0;
        for (unsigned c = 0; c < channels; ++c) {
            const float x = samples[c];
            samplePeak = std::max(samplePeak, std::abs(x));
            if (oversampler.factor > 1) {
                history[c].push(x);
                if (peaks) betweenPeak = std::max(betweenPeak, peakBetween(history[c]));
            }
            double y = x;
            for (Biquad& stage : filters[c]) y = stage.run(y);
            energy += weights[c] * y * y;
        }
        segmentEnergy += energy;
        totalEnergy += energy;
        ++frames;
        if (++inSegment == segmentLength) {
            segments.push_back(segmentEnergy);
            segmentEnergy = 0;
            inSegment = 0;
            if (segments.size() >= 4) {
                const std::size_t n = segments.size();
                blocks.push_back((segments[n - 1] + segments[n - 2] + segments[n - 3] + segments[n - 4]) /
                                 static_cast<double>(4 * segmentLength));
            }
        }
    }
};

std::string figureText(const char* format, double value) {
    if (!std::isfinite(value)) return "not measurable";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string loudnessWords(const Loudness& loudness) {
    if (!std::isfinite(loudness.truePeak)) return "silent";
    const std::string peak = ", true peak " + figureText("%.1f dBTP", loudness.truePeak);
    return (std::isfinite(loudness.integrated) ? figureText("%.1f LUFS", loudness.integrated) + (loudness.wholeSoundAsOneBlock ? " (whole sound)" : "")
                                               : std::string("below -70 LUFS")) +
           peak;
}

double truePeakMargin() { return 20 * std::log10(Oversampler(48000, true).mostGain); }

LoudnessMeter::LoudnessMeter(std::uint32_t sampleRate, unsigned channels, bool truePeak, double truePeakFloor)
    : state_(std::make_unique<State>(sampleRate, channels, truePeak)) {
    if (truePeakFloor > -200) state_->peakFloor = static_cast<float>(std::pow(10.0, truePeakFloor / 20));
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(std::span<const float> frames) { state_->add(frames.data(), frames.size() / state_->channels); }

void LoudnessMeter::add(std::span<const std::int16_t> frames) {
    const unsigned channels = state_->channels;
    std::vector<float> floats(std::min<std::size_t>(frames.size(), std::size_t{4096} * channels) / channels * channels);
    for (std::size_t at = 0; at + channels <= frames.size();) {
        const std::size_t n = std::min(floats.size(), (frames.size() - at) / channels * channels);
        for (std::size_t i = 0; i < n; ++i) floats[i] = static_cast<float>(frames[at + i]) / 32768.0f;
        state_->add(floats.data(), n / channels);
        at += n;
    }
}

Loudness LoudnessMeter::result() const {
    const State& s = *state_;
    Loudness result;
    result.samplePeak = decibels(s.samplePeak);
    // The positions between the last few samples are not looked at, as the
    // common meters do not: a sound's end is not where it is loudest.
    result.truePeak = decibels(std::max(s.samplePeak, s.betweenPeak));
    double loudest = s.blocks.empty() ? s.totalEnergy / static_cast<double>(4 * s.segmentLength) : 0;
    for (const double block : s.blocks) loudest = std::max(loudest, block);
    result.loudestWindow = s.frames > 0 ? loudnessOf(loudest) : kMinusInfinity;
    if (s.blocks.empty()) {
        result.wholeSoundAsOneBlock = s.frames > 0;
        result.integrated = s.frames > 0 ? loudnessOf(s.totalEnergy / static_cast<double>(s.frames)) : kMinusInfinity;
        return result;
    }
    const double absoluteGate = meanSquareOf(kAbsoluteGate);
    double sum = 0;
    std::size_t count = 0;
    for (const double block : s.blocks)
        if (block > absoluteGate) sum += block, ++count;
    if (count == 0) {
        result.integrated = kMinusInfinity;
        return result;
    }
    const double relativeGate = meanSquareOf(loudnessOf(sum / static_cast<double>(count)) + kRelativeGate);
    const double gate = std::max(absoluteGate, relativeGate);
    sum = 0;
    count = 0;
    for (const double block : s.blocks)
        if (block > gate) sum += block, ++count;
    result.integrated = count > 0 ? loudnessOf(sum / static_cast<double>(count)) : kMinusInfinity;
    return result;
}

double gainToMatch(double from, double to) {
    if (!std::isfinite(from) || !std::isfinite(to)) return 0;
    return to - from;
}

LoudnessMatch limitGain(double wanted, double truePeak, double ceiling, double maxGain) {
    // In steps of 0.01 dB: far below hearing, and a measurement a hair apart
    // (another decoder of the same original) still gives the same gain.
    LoudnessMatch match;
    match.wanted = std::round(std::clamp(wanted, -maxGain, maxGain) * 100) / 100;
    if (std::abs(wanted) > maxGain) match.beyondBound = std::round((wanted - match.wanted) * 100) / 100;
    match.gain = match.wanted;
    if (std::isfinite(truePeak) && truePeak + match.gain > ceiling) {
        match.gain = std::floor((ceiling - truePeak) * 100) / 100;
        match.heldBack = match.wanted - match.gain;
    }
    return match;
}

MatchedFigures matchedFigures(const Loudness& edit, const Loudness& original) {
    if (edit.wholeSoundAsOneBlock || original.wholeSoundAsOneBlock) return {edit.loudestWindow, original.loudestWindow, true};
    return {edit.integrated, original.integrated, false};
}

std::string whichFigures(const MatchedFigures& figures) { return figures.loudestWindows ? " (the loudest 400 ms of each)" : ""; }

std::string differenceWords(const MatchedFigures& figures) {
    return figureText("%+.1f LU", figures.edit - figures.original) + whichFigures(figures);
}

LoudnessMatch matchLoudness(const Loudness& edit, const Loudness& original, double ceiling, double maxGain) {
    const MatchedFigures figures = matchedFigures(edit, original);
    return limitGain(gainToMatch(figures.edit, figures.original), edit.truePeak, ceiling, maxGain);
}

}  // namespace tamblet::audio
