/*
 * Decodes a WAVE file into interleaved samples, 16 bit or float, a piece at a time.
 * openWaveDecoder first walks the chunks into a Layout, where a format that cannot be decoded is
 * refused with a DecodeError, and then hands that Layout to a WaveDecoder. From there the path
 * splits: sample formats are read from the file by frame offset and converted one by one, while
 * ADPCM is decoded a whole block at a time and served from the decoded copy. Both paths advance
 * one shared position, frame_, so reads follow on from each other and seek moves them all.
 */
#include "formats/wave_decoder.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/adpcm.h"
#include "formats/little_endian.h"
#include "formats/wave_chunks.h"

namespace tamblet::sound {
namespace {

constexpr unsigned kMostChannels = 8;
constexpr std::size_t kRawBlock = 16 * 1024;  // bytes read at a time for sample formats


// The last two, the ADPCM kinds, have no fixed bytes per sample and go through readAdpcm; the
// others are converted by sampleAt or copied as they are.
enum class Encoding { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64, ALaw, MuLaw, Ima, Ms };

// A sample scaled to 32 bits, rounded to 16: the nearest value, clipped at full scale.
std::int16_t from32(std::int64_t value) {
    // The added 0x8000 is half a 16-bit step, which makes the shift round. 0x7FFFFFFF would become
    // 32768 and is clipped to 32767; the sum is made in 64 bits so that it cannot overflow.
    return static_cast<std::int16_t>(std::clamp<std::int64_t>((value + 0x8000) >> 16, -32768, 32767));
}

std::int16_t fromFloat(double value) {
    // Must come before the cast below: converting a NaN to an integer is undefined.
    if (std::isnan(value)) return 0;
    // Full scale 1.0 stands for 2^31: 0.5 becomes 1073741824 and then 16384, and 1.0 is clamped to
    // end at 32767.
    const double scaled = std::nearbyint(value * 2147483648.0);
    return from32(static_cast<std::int64_t>(std::clamp(scaled, -2147483648.0, 2147483647.0)));
}

// The code is stored with its bits inverted: a sign, three bits of shift and four of value, over a
// bias of 0x84 that is taken off at the end. 0xFF inverts to 0 and gives 132 - 132 = 0; 0x00
// inverts to 0xFF and gives 132 - (252 << 7) = -32124.
std::int16_t fromMuLaw(std::uint8_t code) {
    code = static_cast<std::uint8_t>(~code);
    const int magnitude = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return static_cast<std::int16_t>(code & 0x80 ? 0x84 - magnitude : magnitude - 0x84);
}

// Every other bit is stored inverted, hence the 0x55, and here a set top bit means positive. 0xD5
// becomes 0x80 and gives 8; 0x2A becomes 0x7F, segment 7, and gives -((240 + 264) << 6) = -32256.
std::int16_t fromALaw(std::uint8_t code) {
    code ^= 0x55;
    int magnitude = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    // The 8 puts the result in the middle of its step; segments above 0 add a leading 0x100 as
    // well. Segments 0 and 1 share a step size, so shifting starts at segment 2.
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1) magnitude <<= segment - 1;
    return static_cast<std::int16_t>(code & 0x80 ? magnitude : -magnitude);
}

// A sample finer than 16 bits as float, whole.
float floatAt(Encoding encoding, const std::uint8_t* p) {
    switch (encoding) {
        case Encoding::Signed24:
            // The three bytes go to the top of a 32-bit word, so that the sign bit lands in its
            // place: 00 00 40 becomes 0x40000000, which is 0.5.
            return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] << 8 | p[1] << 16 | p[2] << 24)) *
                                      (1.0 / 2147483648.0));
        case Encoding::Signed32: return static_cast<float>(static_cast<std::int32_t>(le32(p)) * (1.0 / 2147483648.0));
        case Encoding::Float32:
        case Encoding::Float64: {
            double value;
            if (encoding == Encoding::Float32) {
                float single;
                const std::uint32_t bits = le32(p);
                std::memcpy(&single, &bits, sizeof single);
                value = single;
            } else {
                const std::uint64_t bits = le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
                std::memcpy(&value, &bits, sizeof value);
            }
            // What is not a number becomes silence and an infinity full scale. Finite values
            // beyond 1.0 stay as they are, unlike in fromFloat, which clips them.
            if (std::isnan(value)) return 0.0f;
            return std::isinf(value) ? std::copysign(1.0f, static_cast<float>(value)) : static_cast<float>(value);
        }
        default: return 0.0f;
    }
}

// Decides whether readFloat converts for itself with floatAt or leaves the work to the base class.
// An encoding added here needs a case in floatAt too, or it reads as silence.
bool finerThan16Bits(Encoding encoding) {
    return encoding == Encoding::Signed24 || encoding == Encoding::Signed32 || encoding == Encoding::Float32 ||
           encoding == Encoding::Float64;
}

std::int16_t sampleAt(Encoding encoding, const std::uint8_t* p) {
    switch (encoding) {
        // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        case Encoding::Unsigned8: return static_cast<std::int16_t>((p[0] - 128) * 256);
        case Encoding::Signed16: return static_cast<std::int16_t>(le16(p));
        case Encoding::Signed24: {
            const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] << 8 | p[1] << 16 | p[2] << 24));
            return from32(value);
        }
        case Encoding::Signed32: return from32(static_cast<std::int32_t>(le32(p)));
        case Encoding::Float32: {
            float value;
            const std::uint32_t bits = le32(p);
            std::memcpy(&value, &bits, sizeof value);
            return fromFloat(value);
        }
        case Encoding::Float64: {
            double value;
            const std::uint64_t bits = le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
            std::memcpy(&value, &bits, sizeof value);
            return fromFloat(value);
        }
        case Encoding::ALaw: return fromALaw(p[0]);
        case Encoding::MuLaw: return fromMuLaw(p[0]);
        default: return 0;
    }
}

// What readLayout and takeFormat find out before decoding starts; the decoder does not change it
// afterwards.
struct Layout {
    Encoding encoding = Encoding::Signed16;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    // Stays 0 for ADPCM, so it may be divided by on the sample paths only.
    std::size_t frameBytes = 0;     // of a sample format
    std::size_t blockAlign = 0;     // of an ADPCM block
    std::size_t blockFrames = 0;    // frames in a whole ADPCM block
    std::vector<std::array<std::int16_t, 2>> coefficients;  // Microsoft ADPCM
    std::uint64_t dataStart = 0;
    std::uint64_t dataSize = 0;     // what the file really holds of the data chunk
    // A fact chunk's count of frames, where one was met; totalFrames uses it for ADPCM alone.
    std::optional<std::uint64_t> factFrames;
};

// PCM widths are rounded up to whole bytes, as the samples are stored: 12 bits are read as 16, 20
// as 24. A width of 0 is taken as 16 bits. The other encodings accept exact widths only.
Encoding encodingOf(std::uint16_t tag, std::uint16_t bits) {
    const auto unsupported = [&] {
        return DecodeError(formatName(tag) + " with " + std::to_string(bits) + " bits per sample is not supported");
    };
    switch (tag) {
        case 0x0001:
            if (bits >= 1 && bits <= 8) return Encoding::Unsigned8;
            if (bits <= 16) return Encoding::Signed16;
            if (bits <= 24) return Encoding::Signed24;
            if (bits <= 32) return Encoding::Signed32;
            throw unsupported();
        case 0x0003:
            if (bits == 32) return Encoding::Float32;
            if (bits == 64) return Encoding::Float64;
            throw unsupported();
        case 0x0006: if (bits == 8) return Encoding::ALaw; throw unsupported();
        case 0x0007: if (bits == 8) return Encoding::MuLaw; throw unsupported();
        case 0x0011: if (bits == 4) return Encoding::Ima; throw unsupported();
        case 0x0002: if (bits == 4) return Encoding::Ms; throw unsupported();
        default: throw DecodeError(formatName(tag) + " is not supported");
    }
}

std::size_t bytesPerSample(Encoding encoding) {
    switch (encoding) {
        case Encoding::Unsigned8: case Encoding::ALaw: case Encoding::MuLaw: return 1;
        case Encoding::Signed16: return 2;
        case Encoding::Signed24: return 3;
        case Encoding::Signed32: case Encoding::Float32: return 4;
        case Encoding::Float64: return 8;
        default: return 0;
    }
}

// For parts that decoding cannot do without: fewer bytes than asked for is an error here, while
// elsewhere a short read may just end a loop.
void readExactly(const ReadAt& read, std::uint64_t offset, std::span<std::uint8_t> into, const char* what) {
    if (read(offset, into) < into.size()) throw DecodeError(std::string("its ") + what + " is cut short");
}

void takeFormat(const ReadAt& read, std::uint64_t at, std::uint32_t size, Layout& layout) {
    if (size < 16) throw DecodeError("its fmt chunk is too short (" + std::to_string(size) + " bytes)");
    // Enough for the fields read at fixed offsets; a longer chunk is read just this far, and a
    // shorter one leaves zeros behind.
    std::array<std::uint8_t, 40> format{};
    const std::size_t wanted = std::min<std::size_t>(size, format.size());
    readExactly(read, at, std::span(format).first(wanted), "fmt chunk");
    std::uint16_t tag = le16(&format[0]);
    layout.channels = le16(&format[2]);
    layout.sampleRate = le32(&format[4]);
    const std::uint16_t blockAlign = le16(&format[12]);
    const std::uint16_t bits = le16(&format[14]);
    // An extensible chunk keeps its real tag at offset 24, so 26 bytes are the least that can hold
    // it.
    if (tag == 0xFFFE) {
        if (wanted < 26) throw DecodeError("its extensible fmt chunk is too short (" + std::to_string(size) + " bytes)");
        tag = le16(&format[24]);  // the sub-format GUID starts with the plain tag
    }
    // Besides setting a limit, this keeps 0 out of the divisions by the channel count in read and
    // readFloat.
    if (layout.channels == 0 || layout.channels > kMostChannels)
        throw DecodeError(std::to_string(layout.channels) + " channels are not supported");
    if (layout.sampleRate == 0) throw DecodeError("its sample rate is 0");
    layout.encoding = encodingOf(tag, bits);
    // Worked out from the encoding; the file's own block size is used for ADPCM alone.
    layout.frameBytes = bytesPerSample(layout.encoding) * layout.channels;
    if (layout.encoding == Encoding::Ima || layout.encoding == Encoding::Ms) {
        const bool ima = layout.encoding == Encoding::Ima;
        layout.blockAlign = blockAlign;
        const std::size_t whole = ima ? adpcm::imaFramesPerBlock(blockAlign, layout.channels)
                                      : adpcm::msFramesPerBlock(blockAlign, layout.channels);
        // An IMA block's header already holds one frame and a Microsoft block's two, so a usable
        // block has at least one more than that.
        if (whole < (ima ? 2u : 3u)) throw DecodeError("its ADPCM blocks of " + std::to_string(blockAlign) + " bytes are too short");
        // The frames per block stand at offset 18, behind a length of the extra fields that must
        // cover them. A stated count is believed only if the block has room for it: where 1017
        // fit, a stated 1000 is kept, and a stated 2000 gives way to 1017.
        const std::size_t stated = wanted >= 20 && le16(&format[16]) >= 2 ? le16(&format[18]) : 0;
        layout.blockFrames = stated > 0 && stated <= whole ? stated : whole;
        if (!ima) {
            const std::size_t count = wanted >= 22 ? le16(&format[20]) : 0;
            // The table starts at offset 22 with 4 bytes to a pair, so 7 pairs need a chunk of 50
            // bytes. That is more than the array above holds, so the table is read from the file
            // on its own. No count, or a chunk too short for it, means the standard pairs.
            if (count > 0 && size >= 22 + 4 * count) {
                std::vector<std::uint8_t> table(4 * count);
                readExactly(read, at + 22, table, "fmt chunk");
                for (std::size_t i = 0; i < count; ++i)
                    layout.coefficients.push_back({static_cast<std::int16_t>(le16(&table[4 * i])),
                                                   static_cast<std::int16_t>(le16(&table[4 * i + 2]))});
            } else {
                layout.coefficients.assign(adpcm::kMsStandardCoefficients.begin(), adpcm::kMsStandardCoefficients.end());
            }
        }
    }
}

// Walks the chunks from offset 12 until both fmt and data are found, in either order. A fact chunk
// counts only if it comes before the walk ends. The size in the RIFF header is not consulted; the
// size passed in sets the bounds.
Layout readLayout(const ReadAt& read, std::uint64_t size) {
    std::array<std::uint8_t, 12> riff{};
    if (size < riff.size() || read(0, riff) < riff.size() || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(&riff[8], "WAVE", 4) != 0)
        throw DecodeError("it is not a RIFF WAVE file");
    Layout layout;
    bool haveFormat = false, haveData = false;
    std::uint64_t at = 12;
    for (int chunks = 0; chunks < kMostWaveChunks && !(haveFormat && haveData) && at + 8 <= size; ++chunks) {
        std::array<std::uint8_t, 8> header{};
        // Ends the walk without an error of its own: if a needed chunk is still missing, the
        // checks after the loop say which.
        if (read(at, header) < header.size()) break;
        const std::uint32_t chunkSize = le32(&header[4]);
        const std::uint64_t body = at + 8;
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            takeFormat(read, body, chunkSize, layout);
            haveFormat = true;
        } else if (std::memcmp(header.data(), "fact", 4) == 0 && chunkSize >= 4) {
            std::array<std::uint8_t, 4> count{};
            if (read(body, count) == count.size()) layout.factFrames = le32(count.data());
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            haveData = true;
            layout.dataStart = body;
            // Cannot go below zero, as the loop's condition has made sure that the chunk's header
            // lies within the file.
            const std::uint64_t held = size - body;
            // A chunk that states 1000 bytes where the file holds 600 more counts as 600; a
            // streamed size takes all that is held.
            layout.dataSize = isStreamedSize(chunkSize) ? held : std::min<std::uint64_t>(chunkSize, held);
        }
        // Chunks are padded to an even length that their size leaves out: one at 12 with 5 bytes
        // has its body at 20, and the next chunk starts at 26.
        at = body + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat) throw DecodeError("it has no fmt chunk");
    if (!haveData) throw DecodeError("it has no data chunk");
    return layout;
}

// Serves the frames of one laid-out file. Both read functions return frames, not samples, and may
// return fewer than there is room for; 0 means that the end is reached or that out has no room for
// a whole frame.
class WaveDecoder final : public SoundDecoder {
public:
    WaveDecoder(ReadAt read, Layout layout) : read_(std::move(read)), layout_(std::move(layout)) {
        format_.sampleRate = layout_.sampleRate;
        format_.channels = layout_.channels;
        // totalFrames reads layout_, which is initialized before this body runs. From here on the
        // count is always set, so the other methods use it without asking.
        format_.frames = totalFrames();
        format_.framesExact = true;
        format_.finerThan16Bits = finerThan16Bits(layout_.encoding);
    }

    const PcmFormat& format() const override { return format_; }

    std::size_t read(std::span<std::int16_t> out) override {
        const std::size_t channels = layout_.channels;
        // The smaller of the room in out and what is left: at frame 90 of 100, room for 32 frames
        // gives 10.
        std::size_t wanted = std::min<std::uint64_t>(out.size() / channels, *format_.frames - std::min(frame_, *format_.frames));
        if (wanted == 0) return 0;
        return adpcm() ? readAdpcm(out, wanted) : readSamples(out, wanted);
    }

    std::size_t readFloat(std::span<float> out) override {
        if (!format_.finerThan16Bits) return SoundDecoder::readFloat(out);
        const std::size_t channels = layout_.channels;
        const std::size_t wanted = std::min<std::uint64_t>(out.size() / channels, *format_.frames - std::min(frame_, *format_.frames));
        if (wanted == 0) return 0;
        // Limits one call to about 16 KB of the file: with 24 bit stereo, 6 bytes a frame, that is
        // 2730 frames. The caller has to call again for the rest.
        const std::size_t frames = std::min(wanted, std::max<std::size_t>(1, kRawBlock / layout_.frameBytes));
        raw_.resize(frames * layout_.frameBytes);
        // Rounded down to whole frames. A frame cut by a short read is not lost, since frame_
        // moves by whole frames and the next call reads it again.
        const std::size_t got = read_(layout_.dataStart + frame_ * layout_.frameBytes, raw_) / layout_.frameBytes;
        // Frames were still due here, so returning 0 would pass a failed read off as the regular
        // end.
        if (got == 0) throw DecodeError("its data ends before its stated length");
        const std::size_t width = bytesPerSample(layout_.encoding);
        if (std::endian::native == std::endian::little && layout_.encoding == Encoding::Float32) {
            // Already floats: copied, and only what is not a number or infinite mended.
            std::memcpy(out.data(), raw_.data(), got * channels * 4);
            for (std::size_t i = 0; i < got * channels; ++i)
                if (!std::isfinite(out[i])) out[i] = std::isnan(out[i]) ? 0.0f : std::copysign(1.0f, out[i]);
        } else {
            for (std::size_t i = 0; i < got * channels; ++i) out[i] = floatAt(layout_.encoding, &raw_[i * width]);
        }
        frame_ += got;
        return got;
    }

    void seek(std::uint64_t frame) override {
        // A position past the end becomes the end, where the next read returns 0.
        frame_ = std::min(frame, *format_.frames);
        blockIndex_ = kNoBlock;
    }

private:
    static constexpr std::uint64_t kNoBlock = ~std::uint64_t{0};

    bool adpcm() const { return layout_.encoding == Encoding::Ima || layout_.encoding == Encoding::Ms; }

    // The length that read and seek keep to, so it must not promise frames that the data cannot
    // give.
    std::uint64_t totalFrames() const {
        if (!adpcm()) return layout_.dataSize / layout_.frameBytes;
        const std::uint64_t blocks = layout_.dataSize / layout_.blockAlign;
        const std::size_t rest = static_cast<std::size_t>(layout_.dataSize % layout_.blockAlign);
        const bool ima = layout_.encoding == Encoding::Ima;
        std::uint64_t frames = blocks * layout_.blockFrames;
        // The last ADPCM block may be cut short. It counts for as many frames as its bytes give,
        // provided that its header is whole: 4 bytes a channel for IMA, 7 for Microsoft.
        if (rest > 0) {
            const std::size_t header = (ima ? 4u : 7u) * layout_.channels;
            if (rest >= header)
                frames += std::min<std::size_t>(layout_.blockFrames, ima ? adpcm::imaFramesPerBlock(rest, layout_.channels)
                                                                         : adpcm::msFramesPerBlock(rest, layout_.channels));
        }
        // The last block is often padded, and the fact count tells where the sound really ends. It
        // can shorten but never lengthen: of 2034 frames, a count of 2000 leaves 2000 and one of
        // 3000 changes nothing.
        return layout_.factFrames ? std::min(frames, *layout_.factFrames) : frames;
    }

    std::size_t readSamples(std::span<std::int16_t> out, std::size_t wanted) {
        if (std::endian::native == std::endian::little && layout_.encoding == Encoding::Signed16) {
            // Already what is wanted: read straight into place.
            const std::span<std::uint8_t> into(reinterpret_cast<std::uint8_t*>(out.data()), wanted * layout_.frameBytes);
            const std::size_t got = read_(layout_.dataStart + frame_ * layout_.frameBytes, into) / layout_.frameBytes;
            if (got == 0) throw DecodeError("its data ends before its stated length");
            frame_ += got;
            return got;
        }
        const std::size_t frames = std::min(wanted, std::max<std::size_t>(1, kRawBlock / layout_.frameBytes));
        raw_.resize(frames * layout_.frameBytes);
        const std::size_t got = read_(layout_.dataStart + frame_ * layout_.frameBytes, raw_) / layout_.frameBytes;
        if (got == 0) throw DecodeError("its data ends before its stated length");
        const std::size_t width = bytesPerSample(layout_.encoding);
        for (std::size_t i = 0; i < got * layout_.channels; ++i) out[i] = sampleAt(layout_.encoding, &raw_[i * width]);
        frame_ += got;
        return got;
    }

    // Gives frames from one block at a time. With blocks of 1017 frames, frame 2000 lies in block
    // 1 at 983, so at most 34 frames come back before the next call moves on to block 2.
    std::size_t readAdpcm(std::span<std::int16_t> out, std::size_t wanted) {
        const std::uint64_t block = frame_ / layout_.blockFrames;
        // The block last decoded is kept, so many small reads do not decode it again and again.
        if (block != blockIndex_) decodeBlock(block);
        const std::size_t within = static_cast<std::size_t>(frame_ - block * layout_.blockFrames);
        // The decoder may have got fewer bytes than the layout counted on; without this check the
        // subtraction below would wrap.
        if (within >= blockFramesHeld_) throw DecodeError("its data ends before its stated length");
        const std::size_t frames = std::min(wanted, blockFramesHeld_ - within);
        const std::size_t channels = layout_.channels;
        std::copy_n(decoded_.begin() + static_cast<std::ptrdiff_t>(within * channels), frames * channels, out.begin());
        frame_ += frames;
        return frames;
    }

    void decodeBlock(std::uint64_t block) {
        raw_.resize(layout_.blockAlign);
        const std::uint64_t offset = block * layout_.blockAlign;
        // Cuts the last block at the end of the data, so that the bytes of a chunk behind it are
        // not decoded as sound.
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(layout_.blockAlign, layout_.dataSize - std::min(offset, layout_.dataSize)));
        const std::size_t got = read_(layout_.dataStart + offset, std::span(raw_).first(available));
        decoded_.resize(layout_.blockFrames * layout_.channels);
        const std::span<const std::uint8_t> bytes(raw_.data(), got);
        blockFramesHeld_ = layout_.encoding == Encoding::Ima
                               ? adpcm::decodeImaBlock(bytes, layout_.channels, layout_.blockFrames, decoded_)
                               : adpcm::decodeMsBlock(bytes, layout_.channels, layout_.coefficients, layout_.blockFrames, decoded_);
        // Set last: if the reading function throws, the old index still matches the old frames in
        // decoded_.
        blockIndex_ = block;
    }

    ReadAt read_;
    Layout layout_;
    PcmFormat format_;
    // The next frame to hand out, counted from the start of the data.
    std::uint64_t frame_ = 0;
    // Bytes as they come from the file, kept between calls to save allocations; what they hold is
    // of no use after the call.
    std::vector<std::uint8_t> raw_;
    std::vector<std::int16_t> decoded_;
    std::uint64_t blockIndex_ = kNoBlock;
    // How many frames of decoded_ are valid, which may be fewer than a whole block has.
    std::size_t blockFramesHeld_ = 0;
};

}  // namespace

std::unique_ptr<SoundDecoder> openWaveDecoder(ReadAt read, std::uint64_t size) {
    // Has to be done before read is moved into the decoder on the next line.
    Layout layout = readLayout(read, size);
    return std::make_unique<WaveDecoder>(std::move(read), std::move(layout));
}

}  // namespace tamblet::sound
