#pragma once
// What a recording of a device's output says about the plays in it: each
// play is a stretch of tone; silence inside a play is a dropout. The tone
// must never stay near zero for a millisecond (440 Hz at a fair level does not).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tamblet::testing {

struct RecordedPlays {
    std::vector<double> lengthsMs;  // each play's length, silence within included
    std::vector<double> gapsMs;     // silences within plays
};

// The highest sample of each whole millisecond.
inline std::vector<int> peaksPerMillisecond(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    const std::size_t block = rate / 1000;
    std::vector<int> peaks;
    for (std::size_t at = 0; at + block <= samples.size(); at += block) {
        int peak = 0;
        for (std::size_t i = at; i < at + block; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        peaks.push_back(peak);
    }
    return peaks;
}

// Silences shorter than pauseMs lie within a play; longer ones separate plays.
inline RecordedPlays findPlays(const std::vector<std::int16_t>& samples, std::uint32_t rate, double pauseMs = 60) {
    std::vector<bool> loud;
    for (const int peak : peaksPerMillisecond(samples, rate)) loud.push_back(peak > 1000);
    RecordedPlays plays;
    std::size_t i = 0;
    while (i < loud.size()) {
        if (!loud[i]) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::size_t end = i;  // one past the last loud millisecond
        std::vector<double> gaps;
        while (i < loud.size()) {
            if (loud[i]) {
                end = ++i;
                continue;
            }
            std::size_t quiet = i;
            while (quiet < loud.size() && !loud[quiet]) ++quiet;
            if (quiet - i >= pauseMs || quiet == loud.size()) break;
            gaps.push_back(static_cast<double>(quiet - i));
            i = quiet;
        }
        plays.lengthsMs.push_back(static_cast<double>(end - start));
        plays.gapsMs.insert(plays.gapsMs.end(), gaps.begin(), gaps.end());
        i = end;
    }
    return plays;
}

}  // namespace tamblet::testing
