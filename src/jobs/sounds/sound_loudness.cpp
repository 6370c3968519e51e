/*
 * Measures a sound's loudness by reusing one block for every read until the decoder gives no more
 * frames.
 */
#include "jobs/sounds/sound_loudness.h"

#include <vector>

namespace tamblet {

audio::Loudness measureLoudness(sound::SoundDecoder& decoder) {
    const sound::PcmFormat& format = decoder.format();
    audio::LoudnessMeter meter(format.sampleRate, format.channels);
    // Counting at least one channel keeps the block from being empty.
    std::vector<std::int16_t> block(std::size_t{8192} * std::max<unsigned>(1, format.channels));
    while (const std::size_t frames = decoder.read(block))
        meter.add(std::span<const std::int16_t>(block.data(), frames * format.channels));
    return meter.result();
}

}  // namespace tamblet
