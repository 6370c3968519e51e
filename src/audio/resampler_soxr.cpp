/*
 * Streams float frames through a soxr resampler whose filter state lives as long as the object, so
 * the blocks of one sound go in order and finish comes last. Both add and finish go through run: a
 * null input pointer is soxr's sign that the input has ended, which turns the same loop from
 * feeding into draining.
 */
#include <soxr.h>

#include <cmath>
#include <string>

#include "audio/resampler.h"

namespace tamblet::audio {

Resampler::Resampler(std::uint32_t fromRate, std::uint32_t toRate, unsigned channels, unsigned precision)
    : resampler_(nullptr), channels_(channels), ratio_(static_cast<double>(toRate) / fromRate) {
    if (fromRate == 0 || toRate == 0 || channels == 0) throw ResampleError("a rate or channel count of 0");
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Very high quality (28 bits) or high (20 bits): a linear phase, the pass band to 91 % of the lower Nyquist frequency.
    const soxr_quality_spec_t quality = soxr_quality_spec(precision > 20 ? SOXR_VHQ : SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    resampler_ = soxr_create(fromRate, toRate, channels, &error, &io, &quality, &runtime);
    if (error != nullptr) throw ResampleError(std::string("the resampler could not be made: ") + error);
}

Resampler::~Resampler() { soxr_delete(static_cast<soxr_t>(resampler_)); }

void Resampler::run(const float* in, std::size_t frames, std::vector<float>& out) {
    // Room for what these frames make, and for what the filter still holds at the end.
    std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 1024;
    for (;;) {
        // The vector grows to the full room first and is cut back to what was made. Halving the
        // rate of 8192 frames asks for 4096 + 1024 = 5120 frames; a drain asks for 1024 at a time.
        const std::size_t at = out.size();
        out.resize(at + room * channels_);
        std::size_t used = 0, made = 0;
        const soxr_error_t error =
            soxr_process(static_cast<soxr_t>(resampler_), in, frames, &used, out.data() + at, room, &made);
        out.resize(at + made * channels_);
        if (error != nullptr) throw ResampleError(std::string("resampling failed: ") + error);
        if (in != nullptr) {
            in += used * channels_;
            frames -= used;
            if (frames == 0 || (used == 0 && made == 0)) return;
        } else if (made < room) {
            // A completely filled room may mean more is waiting, so draining goes round again
            // until a call leaves some of it empty.
            return;  // drained
        }
    }
}

// Input of less than one frame is skipped here: an empty span may have a null pointer, which run
// would take for the end of the sound.
void Resampler::add(std::span<const float> in, std::vector<float>& out) {
    if (in.size() >= channels_) run(in.data(), in.size() / channels_, out);
}

void Resampler::finish(std::vector<float>& out) { run(nullptr, 0, out); }

}  // namespace tamblet::audio
