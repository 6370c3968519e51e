/*
 * Reduces decoded samples to lowest and highest pairs in one pass, then regroups those pairs for
 * whatever width is drawn. measureWaveform fills the peaks, frame count and rate, and both columns
 * overloads work from these alone. The scaled overload asks the plain one for the sound's share of
 * the columns and pads the rest with empty peaks.
 */
#include "jobs/sounds/waveform.h"

#include <algorithm>
#include <cmath>

namespace tamblet {

std::vector<Peak> Waveform::columns(std::size_t count) const {
    std::vector<Peak> result(count);
    if (peaks.empty() || count == 0) return result;
    for (std::size_t column = 0; column < count; ++column) {
        // Spreads the peaks evenly: 10 peaks over 4 columns give the ranges 0-2, 2-5, 5-7 and
        // 7-10, end excluded. With more columns than peaks, the max keeps one peak in each range,
        // so neighbouring columns repeat it.
        const std::size_t first = column * peaks.size() / count;
        const std::size_t last = std::max(first + 1, (column + 1) * peaks.size() / count);
        Peak peak{32767, -32768};
        for (std::size_t i = first; i < std::min(last, peaks.size()); ++i) {
            peak.low = std::min(peak.low, peaks[i].low);
            peak.high = std::max(peak.high, peaks[i].high);
        }
        result[column] = peak.low <= peak.high ? peak : Peak{};
    }
    return result;
}

std::vector<Peak> Waveform::columns(std::size_t count, double scaleSeconds) const {
    // A 2-second sound on an 8-second scale fills 100 of 400 columns; a sound longer than the
    // scale is capped at all of them.
    const double share = scaleSeconds > 0 ? std::min(1.0, seconds() / scaleSeconds) : 1.0;
    std::vector<Peak> result = columns(static_cast<std::size_t>(std::lround(static_cast<double>(count) * share)));
    result.resize(count);
    return result;
}

Waveform measureWaveform(sound::SoundDecoder& decoder, const AbortFlag* cancel, bool loudness) {
    Waveform waveform;
    const sound::PcmFormat& format = decoder.format();
    waveform.sampleRate = format.sampleRate;
    if (format.frames) waveform.peaks.reserve(static_cast<std::size_t>(*format.frames / Waveform::kFramesPerPeak + 1));
    std::vector<std::int16_t> block(Waveform::kFramesPerPeak * 64 * format.channels);
    // The limits start inverted, so the first sample replaces both.
    Peak current{32767, -32768};
    std::uint32_t inCurrent = 0;
    std::optional<audio::LoudnessMeter> meter;
    if (loudness && format.sampleRate > 0 && format.channels > 0) meter.emplace(format.sampleRate, format.channels);
    try {
        while (!(cancel && cancel->isSet())) {
            const std::size_t frames = decoder.read(block);
            if (frames == 0) break;
            if (meter) meter->add(std::span<const std::int16_t>(block.data(), frames * format.channels));
            for (std::size_t f = 0; f < frames; ++f) {
                for (std::size_t c = 0; c < format.channels; ++c) {
                    const std::int16_t sample = block[f * format.channels + c];
                    current.low = std::min(current.low, sample);
                    current.high = std::max(current.high, sample);
                }
                if (++inCurrent == Waveform::kFramesPerPeak) {
                    waveform.peaks.push_back(current);
                    current = {32767, -32768};
                    inCurrent = 0;
                }
            }
            waveform.frames += frames;
        }
    } catch (const std::exception&) {
        // What was decoded before the damage is drawn.
    }
    // Leftover frames, too few for a full stretch, still get a peak.
    if (inCurrent > 0) waveform.peaks.push_back(current);
    // After damage the loudness covers what was decoded before it; after a cancel none is given.
    if (meter && !(cancel && cancel->isSet())) waveform.loudness = meter->result();
    return waveform;
}

}  // namespace tamblet
