// MPEG audio through libmpg123, reading the stream through our ReadAt so an
// archive member or a container's payload decodes in place.
#include <mpg123.h>

#include <mutex>
#include <sys/types.h>

#include "formats/mpeg_decoder.h"

namespace tamblet::sound {
namespace {

// What both callbacks get as their handle. The position lives here, so a seek by the library sets
// where its next read goes on. The library keeps the address, so the object must outlive the
// mpg123 handle.
struct Stream {
    ReadAt read;
    std::uint64_t size = 0;
    std::uint64_t at = 0;
};

mpg123_ssize_t readStream(void* handle, void* into, size_t bytes) {
    auto* stream = static_cast<Stream*>(handle);
    // An exception must not pass through the C library that calls this, so a failing read becomes
    // its error value.
    try {
        const std::size_t got = stream->read(stream->at, std::span(static_cast<std::uint8_t*>(into), bytes));
        stream->at += got;
        return static_cast<mpg123_ssize_t>(got);
    } catch (...) {
        return -1;  // the library reports a read error; the reason is lost, the sound still fails
    }
}

off_t seekStream(void* handle, off_t offset, int whence) {
    auto* stream = static_cast<Stream*>(handle);
    // The base is the start, the current place or the end: offset -128 from the end of a stream of
    // 1000 bytes gives 872.
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(stream->at)
                                                                          : static_cast<std::int64_t>(stream->size);
    const std::int64_t target = base + offset;
    if (target < 0) return -1;
    stream->at = static_cast<std::uint64_t>(target);
    return static_cast<off_t>(target);
}

class Mpg123Decoder final : public SoundDecoder {
public:
    Mpg123Decoder(ReadAt read, std::uint64_t size) : stream_{std::move(read), size, 0}, handle_(openHandle(stream_)) {
        long rate = 0;
        int channels = 0, encoding = 0;
        // Asking for the format makes the library read up to the first frame, so data without one
        // fails here and not at the first read.
        if (mpg123_getformat(handle_.get(), &rate, &channels, &encoding) != MPG123_OK)
            throw DecodeError("no MPEG audio frame was found in it");
        format_.sampleRate = static_cast<std::uint32_t>(rate);
        format_.channels = static_cast<std::uint16_t>(channels);
        measure();
    }

    const PcmFormat& format() const override { return format_; }

    std::size_t read(std::span<std::int16_t> out) override {
        const std::size_t frameBytes = sizeof(std::int16_t) * format_.channels;
        // Rounded down to whole frames: a stereo buffer of 4097 samples asks for 2048 * 4 = 8192
        // bytes.
        const std::size_t wanted = out.size() / format_.channels * frameBytes;
        std::size_t given = 0;
        while (given == 0) {
            std::size_t done = 0;
            const int result = mpg123_read(handle_.get(), reinterpret_cast<unsigned char*>(out.data()), wanted, &done);
            // Taken before the result is looked at, since samples that come together with another
            // result than MPG123_OK would be lost otherwise.
            given = done;
            if (result == MPG123_DONE) break;
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(handle_.get(), &rate, &channels, &encoding);
                // A reported format passes only when it equals the one format() gives, because the
                // caller reads the samples by that.
                if (rate != format_.sampleRate || channels != format_.channels)
                    throw DecodeError("its rate or channels change within the stream");
                continue;
            }
            if (result != MPG123_OK) throw DecodeError(std::string("its MPEG audio is damaged: ") + mpg123_strerror(handle_.get()));
        }
        return given / frameBytes;
    }

    void seek(std::uint64_t frame) override {
        if (mpg123_seek(handle_.get(), static_cast<off_t>(frame), SEEK_SET) < 0)
            throw DecodeError(std::string("cannot go to that place in it: ") + mpg123_strerror(handle_.get()));
    }

private:
    struct Closer {
        void operator()(mpg123_handle* handle) const {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    };

    using Handle = std::unique_ptr<mpg123_handle, Closer>;

    static Handle openHandle(Stream& stream) {
        static std::once_flag initialised;
        // The library has to be set up before the first mpg123_new; call_once makes openers on
        // other threads wait for it.
        std::call_once(initialised, [] { mpg123_init(); });
        int error = MPG123_OK;
        Handle handle(mpg123_new(nullptr, &error));
        if (!handle) throw DecodeError(std::string("the MPEG decoder cannot start: ") + mpg123_plain_strerror(error));
        mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // One output encoding, at the stream's own rate and channels.
        mpg123_format_none(handle.get());
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i) mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        // The callbacks must be in place before the open, which starts the stream through them.
        // The cleanup callback is null because the Stream is not the library's to free.
        if (mpg123_replace_reader_handle(handle.get(), readStream, seekStream, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle.get(), &stream) != MPG123_OK)
            throw DecodeError(std::string("the MPEG decoder cannot read it: ") + mpg123_strerror(handle.get()));
        return handle;
    }

    // The exact length: every frame head read once. On a handle of its own,
    // since going back to the start leaves a decoder not quite as new.
    void measure() {
        // It has a position of its own, so scanning does not move the one that playback reads
        // from. Declared before scanner, it is destroyed after it.
        Stream stream{stream_.read, stream_.size, 0};
        const Handle scanner = openHandle(stream);
        // A failed scan is not an error: the length is just not filled in, and the sound can still
        // be read.
        if (mpg123_scan(scanner.get()) != MPG123_OK) return;
        const off_t frames = mpg123_length(scanner.get());
        if (frames >= 0) {
            format_.frames = static_cast<std::uint64_t>(frames);
            format_.framesExact = true;
        }
    }

    // The order matters: handle_ is opened with the address of stream_, so stream_ is built before
    // it and destroyed after it.
    Stream stream_;
    Handle handle_;
    PcmFormat format_;
};

}  // namespace

std::unique_ptr<SoundDecoder> openMpegDecoder(ReadAt read, std::uint64_t size) {
    return std::make_unique<Mpg123Decoder>(std::move(read), size);
}

}  // namespace tamblet::sound
