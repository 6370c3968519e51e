// MPEG layer III through the system's Audio Compression Manager (msacm32):
// its MP3 codec ships with every Windows from 7 on and with wine, needs no
// DLL of ours, and takes the stream a few kilobytes at a time. The codec
// decodes frames and knows nothing of the encoder's delay and padding that
// the LAME header states; those are trimmed here, as libmpg123 trims them on
// Linux, so both give the same length.
#include <windows.h>
// After windows.h, which they need.
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/mpeg_decoder.h"

namespace tamblet::sound {
namespace {

// This is also the limit for progress: decodeMore takes a full block from which the codec uses and
// gives nothing as damaged audio.
constexpr std::size_t kInputBlock = 16 * 1024;
constexpr std::uint64_t kDecoderDelay = 529;  // samples the synthesis filter lags behind its input

struct FrameHead {
    bool valid = false;
    int version = 0;  // 1, 2 or 25 (MPEG 2.5)
    int layer = 0;
    int bitRate = 0;  // kbit/s
    int sampleRate = 0;
    int channels = 0;
    std::size_t size = 0;       // bytes, padding included
    std::size_t samples = 0;    // per frame and channel
    std::size_t sideInfo = 0;   // bytes of side information after the 4-byte head
};

// Reads four bytes at p, so the caller must have checked that they are there. A head that fails a
// test comes back with valid false and zeros elsewhere.
FrameHead readHead(const std::uint8_t* p) {
    FrameHead head;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return head;
    const int versionBits = (p[1] >> 3) & 3, layerBits = (p[1] >> 1) & 3;
    const int rateIndex = (p[2] >> 2) & 3, bitIndex = p[2] >> 4, padding = (p[2] >> 1) & 1;
    // Version 1, rate 3 and bit rate 15 are reserved, and bit rate 0 means a free one, from which
    // no frame size can be worked out. Passing the test also keeps the indices inside the tables
    // below.
    if (versionBits == 1 || layerBits != 1 || rateIndex == 3 || bitIndex == 0 || bitIndex == 15) return head;  // layer III only
    static constexpr std::array<int, 15> kMpeg1 = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> kMpeg2 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> kRates = {44100, 48000, 32000};
    head.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    head.layer = 3;
    head.bitRate = head.version == 1 ? kMpeg1[static_cast<std::size_t>(bitIndex)] : kMpeg2[static_cast<std::size_t>(bitIndex)];
    head.sampleRate = kRates[static_cast<std::size_t>(rateIndex)] / (head.version == 1 ? 1 : head.version == 2 ? 2 : 4);
    head.channels = (p[3] >> 6) == 3 ? 1 : 2;
    head.samples = head.version == 1 ? 1152 : 576;
    // A frame's bytes are samples / 8 times the bit rate over the sample rate, and 1152 / 8 * 1000
    // = 144000. At 128 kbit/s and 44100 Hz that is 144000 * 128 / 44100 = 417 rounded down, or 418
    // with the padding byte.
    head.size = (head.version == 1 ? 144000 : 72000) * static_cast<std::size_t>(head.bitRate) / static_cast<std::size_t>(head.sampleRate) +
                static_cast<std::size_t>(padding);
    head.sideInfo = head.version == 1 ? (head.channels == 1 ? 17 : 32) : (head.channels == 1 ? 9 : 17);
    head.valid = true;
    return head;
}

std::uint32_t be32(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Decodes in one direction: findStream sets the byte range and the trimming once, open starts a
// codec stream at its beginning, and read drains pending_, calling decodeMore when it is empty.
// Any other place is reached by closing and opening again.
class AcmMpegDecoder final : public SoundDecoder {
public:
    AcmMpegDecoder(ReadAt read, std::uint64_t size) : read_(std::move(read)), size_(size) {
        findStream();
        open();
    }
    ~AcmMpegDecoder() override { close(); }
    AcmMpegDecoder(const AcmMpegDecoder&) = delete;
    AcmMpegDecoder& operator=(const AcmMpegDecoder&) = delete;

    const PcmFormat& format() const override { return format_; }

    std::size_t read(std::span<std::int16_t> out) override {
        const std::size_t channels = format_.channels;
        std::size_t given = 0;
        const std::size_t wanted = out.size() / channels;
        while (given < wanted) {
            if (pendingAt_ == pending_.size() && !decodeMore()) break;
            const std::size_t frames = std::min(wanted - given, (pending_.size() - pendingAt_) / channels);
            std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_), frames * channels,
                        out.begin() + static_cast<std::ptrdiff_t>(given * channels));
            pendingAt_ += frames * channels;
            given += frames;
            if (given > 0) break;  // a block at a time, as the other decoders give
        }
        return given;
    }

    // Decodes again from the start and throws frames away until the wanted one, so the cost grows
    // with frame. The count is in trimmed frames, since takeOutput has already dropped the delay.
    // A place past the end stops there without an error.
    void seek(std::uint64_t frame) override {
        close();
        open();
        std::vector<std::int16_t> discard(4096 * format_.channels);
        while (frame > 0) {
            const std::size_t got = read(std::span(discard).first(static_cast<std::size_t>(std::min<std::uint64_t>(frame, 4096)) * format_.channels));
            if (got == 0) break;
            frame -= got;
        }
    }

private:
    // Where the frames are: after an ID3v2 tag and the LAME/Xing header frame,
    // before an ID3v1 tag; the encoder's delay and padding when stated.
    void findStream() {
        std::array<std::uint8_t, 10> tag{};
        // The tag's size is four bytes of 7 bits each and leaves out its 10-byte head and optional
        // 10-byte footer: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the search starts at
        // 267, or 277 with a footer.
        if (read_(0, tag) == tag.size() && std::memcmp(tag.data(), "ID3", 3) == 0)
            start_ = 10 + ((tag[6] & 0x7F) << 21 | (tag[7] & 0x7F) << 14 | (tag[8] & 0x7F) << 7 | (tag[9] & 0x7F)) + ((tag[5] & 0x10) ? 10 : 0);
        end_ = size_;
        std::array<std::uint8_t, 3> trailer{};
        if (size_ >= 128 && read_(size_ - 128, trailer) == trailer.size() && std::memcmp(trailer.data(), "TAG", 3) == 0) end_ = size_ - 128;
        // The first frame head, looked for in the first 64 KiB.
        std::vector<std::uint8_t> window(64 * 1024);
        window.resize(read_(start_, window));
        std::size_t at = 0;
        for (; at + 4 <= window.size(); ++at) {
            head_ = readHead(&window[at]);
            // The sync bits can turn up by chance in other data, so a head counts only when
            // another valid one stands where its frame ends.
            if (head_.valid && at + head_.size + 4 <= window.size() && readHead(&window[at + head_.size]).valid) break;
            if (head_.valid && at + head_.size == window.size()) break;  // a single frame
            head_.valid = false;
        }
        if (!head_.valid) throw DecodeError("no MPEG layer III frame was found in it");
        start_ += at;
        format_.sampleRate = static_cast<std::uint32_t>(head_.sampleRate);
        format_.channels = static_cast<std::uint16_t>(head_.channels);
        // A Xing or Info header frame holds no sound: its frame count and the LAME delay and padding.
        const std::uint8_t* frame = &window[at];
        const std::size_t tagAt = 4 + head_.sideInfo;
        if (tagAt + 8 <= window.size() - at && (std::memcmp(frame + tagAt, "Xing", 4) == 0 || std::memcmp(frame + tagAt, "Info", 4) == 0)) {
            const std::uint32_t flags = be32(frame + tagAt + 4);
            // Each of the four low flag bits says that a field is present, so the place of the
            // LAME part moves with them. With all four set in a stereo MPEG 1 frame it is 44 + 4 +
            // 4 + 100 + 4 = 156.
            std::size_t field = tagAt + 8;
            std::uint64_t frames = 0;
            if ((flags & 1) && field + 4 <= window.size() - at) frames = be32(frame + field), field += 4;
            if (flags & 2) field += 4;
            if (flags & 4) field += 100;
            if (flags & 8) field += 4;
            std::uint64_t delay = 0, padding = 0;
            if (field + 24 <= window.size() - at && std::memcmp(frame + field, "LAME", 4) == 0) {
                // Two 12-bit numbers share three bytes: 0x24 0x05 0x40 give a delay of 0x240 = 576
                // and a padding of 0x540 = 1344.
                delay = static_cast<std::uint64_t>(frame[field + 21]) << 4 | frame[field + 22] >> 4;
                padding = static_cast<std::uint64_t>(frame[field + 22] & 0x0F) << 8 | frame[field + 23];
                // The codec's own lag comes on top of the encoder's delay: 576 + 529 = 1105
                // samples to drop. Without a LAME part skip_ stays 0.
                skip_ = delay + kDecoderDelay;
            }
            if (frames > 0) {
                const std::uint64_t samples = frames * head_.samples;
                // Keeps the unsigned subtraction from wrapping when the stated numbers do not fit.
                // With 100 MPEG 1 frames it gives 115200 - 576 - 1344 = 113280.
                if (samples > delay + padding) {
                    format_.frames = samples - delay - padding;
                    format_.framesExact = true;
                }
            }
            start_ += head_.size;
        }
        if (!format_.frames) {
            // With no usable count the length is an estimate from the first frame's bit rate,
            // close only when that rate is constant: 1600000 bytes at 128 kbit/s are 100 s.
            const double seconds = static_cast<double>(end_ - start_) * 8 / (head_.bitRate * 1000.0);
            format_.frames = static_cast<std::uint64_t>(seconds * head_.sampleRate);
        }
    }

    // Starts a fresh codec stream at start_ and resets the decoding state, which seek relies on. A
    // stream already open must be closed first, as stream_ and the buffers are overwritten.
    void open() {
        MPEGLAYER3WAVEFORMAT mp3{};
        mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        mp3.wfx.nChannels = static_cast<WORD>(head_.channels);
        mp3.wfx.nSamplesPerSec = static_cast<DWORD>(head_.sampleRate);
        mp3.wfx.nAvgBytesPerSec = static_cast<DWORD>(head_.bitRate * 1000 / 8);
        mp3.wfx.nBlockAlign = 1;
        mp3.wfx.wBitsPerSample = 0;
        mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
        mp3.wID = MPEGLAYER3_ID_MPEG;
        mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
        mp3.nBlockSize = static_cast<WORD>(head_.size);
        mp3.nFramesPerBlock = 1;
        mp3.nCodecDelay = 0;
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        pcm.nChannels = static_cast<WORD>(head_.channels);
        pcm.nSamplesPerSec = static_cast<DWORD>(head_.sampleRate);
        pcm.wBitsPerSample = 16;
        pcm.nBlockAlign = static_cast<WORD>(2 * head_.channels);
        pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
        const MMRESULT opened = acmStreamOpen(&stream_, nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
        if (opened != MMSYSERR_NOERROR) {
            stream_ = nullptr;
            throw DecodeError("the system has no MP3 decoder for it (ACM error " + std::to_string(opened) + ")");
        }
        input_.assign(kInputBlock, 0);
        DWORD outputSize = 0;
        acmStreamSize(stream_, kInputBlock, &outputSize, ACM_STREAMSIZEF_SOURCE);
        output_.assign(std::max<DWORD>(outputSize, 64 * 1024), 0);
        header_ = ACMSTREAMHEADER{};
        header_.cbStruct = sizeof header_;
        header_.pbSrc = input_.data();
        header_.cbSrcLength = static_cast<DWORD>(input_.size());
        header_.pbDst = output_.data();
        header_.cbDstLength = static_cast<DWORD>(output_.size());
        // From here until close the header refers to both buffers, so neither may be resized or
        // reassigned.
        acmStreamPrepareHeader(stream_, &header_, 0);
        held_ = 0;
        next_ = start_;
        first_ = true;
        ended_ = false;
        toSkip_ = skip_;
        given_ = 0;
        pending_.clear();
        pendingAt_ = 0;
    }

    void close() {
        if (stream_ == nullptr) return;
        // ACM wants the lengths that the header was prepared with, and decodeMore changes them for
        // its conversions.
        header_.cbSrcLength = static_cast<DWORD>(input_.size());
        header_.cbDstLength = static_cast<DWORD>(output_.size());
        acmStreamUnprepareHeader(stream_, &header_, 0);
        acmStreamClose(stream_, 0);
        stream_ = nullptr;
    }

    // Converts the next block of the stream into pending_; false at its end.
    bool decodeMore() {
        pending_.clear();
        pendingAt_ = 0;
        // One pass may give nothing, as when the codec still wants input or takeOutput drops it
        // all as delay, so it goes on until there are samples or the end.
        while (pending_.empty()) {
            if (ended_) return false;
            if (next_ < end_ && held_ < input_.size()) {
                const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size() - held_, end_ - next_));
                const std::size_t got = read_(next_, std::span(input_).subspan(held_, room));
                held_ += got;
                next_ += got;
                // A read of nothing before end_ is taken as the end, or the loop would wait for
                // bytes that do not come.
                if (got == 0) next_ = end_;
            }
            const bool last = next_ >= end_;
            header_.cbSrcLength = static_cast<DWORD>(held_);
            header_.cbDstLength = static_cast<DWORD>(output_.size());
            // BLOCKALIGN lets the codec leave a partial frame unused, to be completed by the next
            // read; END on the last bytes makes it give out what it still holds.
            const DWORD flags = (first_ ? ACM_STREAMCONVERTF_START : 0) | (last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
            if (acmStreamConvert(stream_, &header_, flags) != MMSYSERR_NOERROR) throw DecodeError("its MPEG audio is damaged");
            first_ = false;
            const std::size_t used = header_.cbSrcLengthUsed;
            std::memmove(input_.data(), input_.data() + used, held_ - used);
            held_ -= used;
            takeOutput(header_.cbDstLengthUsed);
            // No progress means the end once all input is read. Before that it means more bytes
            // are needed, and a full buffer has no room for them.
            if (used == 0 && header_.cbDstLengthUsed == 0) {
                if (last) ended_ = true;
                else if (held_ == input_.size()) throw DecodeError("its MPEG audio is damaged: no frame in " + std::to_string(held_) + " bytes");
            }
        }
        return true;
    }

    // Samples from the codec, less the encoder's delay at the start and its padding at the end.
    void takeOutput(std::size_t bytes) {
        const std::size_t channels = format_.channels;
        std::size_t frames = bytes / (2 * channels);
        const auto* samples = reinterpret_cast<const std::int16_t*>(output_.data());
        const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(toSkip_, frames));
        toSkip_ -= skipped;
        frames -= skipped;
        // The padding is cut by counting up to the exact length: after 1105 of 115200 samples are
        // skipped, 114095 remain and 113280 pass. The inner min keeps the subtraction from going
        // below zero.
        if (format_.framesExact) frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, *format_.frames - std::min(given_, *format_.frames)));
        pending_.insert(pending_.end(), samples + skipped * channels, samples + (skipped + frames) * channels);
        given_ += frames;
    }

    ReadAt read_;
    std::uint64_t size_;
    FrameHead head_;
    PcmFormat format_;
    // start_ and end_ are byte offsets in the source; skip_ counts samples per channel and is
    // kept, so that each open can set toSkip_ from it.
    std::uint64_t start_ = 0, end_ = 0, skip_ = 0;
    HACMSTREAM stream_ = nullptr;
    ACMSTREAMHEADER header_{};
    std::vector<std::uint8_t> input_, output_;
    std::size_t held_ = 0;
    // next_ is the byte offset of the next read; given_ counts the frames put into pending_ since
    // the last open.
    std::uint64_t next_ = 0, toSkip_ = 0, given_ = 0;
    bool first_ = true, ended_ = false;
    std::vector<std::int16_t> pending_;
    // Counts single samples, not frames, so read moves it on by frames * channels.
    std::size_t pendingAt_ = 0;
};

}  // namespace

std::unique_ptr<SoundDecoder> openMpegDecoder(ReadAt read, std::uint64_t size) {
    return std::make_unique<AcmMpegDecoder>(std::move(read), size);
}

}  // namespace tamblet::sound
