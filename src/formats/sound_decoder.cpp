/*
 * Chooses a decoder by the sound's first four bytes and supplies the float reading that decoders
 * inherit. openDecoder does the choosing, decoderOver feeds it a file from an offset, and
 * decoderOwning adds ownership of that file.
 */
#include "formats/sound_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/mpeg_decoder.h"
#include "formats/wave_decoder.h"

namespace tamblet::sound {

std::size_t SoundDecoder::readFloat(std::span<float> out) {
    const std::size_t channels = std::max<std::size_t>(1, format().channels);
    // The block is cut to whole frames: 3 channels give 2730 * 3 = 8190 samples. A large out is
    // therefore filled only in part, and callers go on until 0 is returned.
    std::vector<std::int16_t> samples(std::min(out.size(), std::max<std::size_t>(1, 8192 / channels) * channels));
    const std::size_t frames = read(samples);
    for (std::size_t i = 0; i < frames * channels; ++i) out[i] = static_cast<float>(samples[i]) * (1.0f / 32768.0f);
    return frames;
}

std::unique_ptr<SoundDecoder> openDecoder(ReadAt read, std::uint64_t size) {
    if (size == 0) throw DecodeError("it is empty");
    std::array<std::uint8_t, 4> magic{};
    const std::size_t got = read(0, magic);
    if (got == magic.size() && std::memcmp(magic.data(), "RIFF", 4) == 0) return openWaveDecoder(std::move(read), size);
    return openMpegDecoder(std::move(read), size);
}

std::unique_ptr<SoundDecoder> decoderOver(InputFile& file, std::uint64_t start) {
    // A start at or past the end becomes size 0, which openDecoder rejects, instead of wrapping to
    // a huge number.
    return openDecoder(readerOf(file, start), file.size() > start ? file.size() - start : 0);
}

namespace {

// Holds the file the decoder reads from; both go together.
class OwningDecoder final : public SoundDecoder {
public:
    OwningDecoder(std::unique_ptr<InputFile> file, std::uint64_t start) : file_(std::move(file)), decoder_(decoderOver(*file_, start)) {}
    const PcmFormat& format() const override { return decoder_->format(); }
    std::size_t read(std::span<std::int16_t> out) override { return decoder_->read(out); }
    // Forwarded so that a decoder's own override is used, not the 16-bit default.
    std::size_t readFloat(std::span<float> out) override { return decoder_->readFloat(out); }
    void seek(std::uint64_t frame) override { decoder_->seek(frame); }

private:
    // Declared before decoder_, so it is opened first and destroyed last.
    std::unique_ptr<InputFile> file_;
    std::unique_ptr<SoundDecoder> decoder_;
};

}  // namespace

std::unique_ptr<SoundDecoder> decoderOwning(std::unique_ptr<InputFile> file, std::uint64_t start) {
    return std::make_unique<OwningDecoder>(std::move(file), start);
}

}  // namespace tamblet::sound
