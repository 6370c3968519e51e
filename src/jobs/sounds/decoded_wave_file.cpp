/*
 * Presents a decoder's sound as the bytes of a 16-bit WAVE file, made only when they are read. The
 * header is built once from the frame count the decoder states; readAt takes what it can from it
 * and passes the rest to readSamples, which draws blocks through nextBlock. position_ counts data
 * bytes passed and bytesAt_ the place in the current block, so both must move together. Reading
 * forward costs one decoding, a step back starts it over.
 */
#include "jobs/sounds/decoded_wave_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/pcm_wave.h"

namespace tamblet {

DecodedWaveFile::DecodedWaveFile(std::unique_ptr<sound::SoundDecoder> decoder, std::string path)
    : decoder_(std::move(decoder)), path_(std::move(path)) {
    const sound::PcmFormat& format = decoder_->format();
    frames_ = format.frames.value_or(0);
    // Two bytes a sample: a stereo sound has 4 bytes a frame.
    frameBytes_ = 2u * format.channels;
    header_ = sound::pcm16WaveHeader(format.sampleRate, format.channels, frames_);
}

std::size_t DecodedWaveFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t given = 0;
    if (offset < header_.size()) {
        given = std::min<std::size_t>(into.size(), header_.size() - static_cast<std::size_t>(offset));
        std::memcpy(into.data(), header_.data() + offset, given);
    }
    // With a 44-byte header, a read of 100 bytes at 40 takes 4 from the header and asks for 96
    // from data offset 0. A read ending inside the header wraps this value round, but the span
    // left is then empty and readSamples returns before using it.
    const std::uint64_t dataOffset = offset + given - header_.size();
    return given + readSamples(dataOffset, into.subspan(given));
}

std::size_t DecodedWaveFile::readSamples(std::uint64_t dataOffset, std::span<std::uint8_t> into) {
    const std::uint64_t dataSize = frames_ * frameBytes_;
    if (into.empty() || dataOffset >= dataSize) return 0;
    // missing_ is reset as well, or silence met again on the second pass would be counted twice.
    if (dataOffset < position_) {  // back to an earlier place: from the start again
        decoder_->seek(0);
        position_ = 0;
        bytes_.clear();
        bytesAt_ = 0;
        ended_ = false;
        missing_ = 0;
    }
    std::size_t given = 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), dataSize - dataOffset));
    while (given < wanted) {
        if (bytesAt_ == bytes_.size() && !ended_) nextBlock();
        // While position_ is short of dataOffset, decoded bytes are passed over uncopied and given
        // stays put; room then ends exactly at dataOffset, so the next round starts copying there.
        const bool skipping = position_ < dataOffset;
        const std::size_t room = skipping ? static_cast<std::size_t>(dataOffset - position_) : wanted - given;
        if (ended_) {
            // The sound ended before the length it stated: silence for the rest.
            const std::size_t silence = static_cast<std::size_t>(std::min<std::uint64_t>(room, dataSize - position_));
            if (!skipping) std::memset(into.data() + given, 0, silence);
            if (!skipping) given += silence;
            missing_ += silence;  // bytes; frames when asked
            position_ += silence;
            continue;
        }
        const std::size_t take = std::min(bytes_.size() - bytesAt_, room);
        if (!skipping) std::memcpy(into.data() + given, bytes_.data() + bytesAt_, take);
        if (!skipping) given += take;
        bytesAt_ += take;
        position_ += take;
    }
    // At the stated end one more block is tried: leftover bytes or a block that is not empty mean
    // the sound runs on and was cut.
    if (position_ == dataSize && !ended_) {
        if (bytesAt_ == bytes_.size()) nextBlock();
        cut_ = !ended_;
    }
    return given;
}

void DecodedWaveFile::nextBlock() {
    // Room for 8192 frames; frameBytes_ / 2 is the channel count.
    samples_.resize(8192 * (frameBytes_ / 2));
    const std::size_t frames = decoder_->read(samples_);
    bytes_.clear();
    sound::appendSamples(bytes_, std::span(samples_).first(frames * (frameBytes_ / 2)));
    bytesAt_ = 0;
    ended_ = frames == 0;
}

}  // namespace tamblet
