/*
 * Turns one named sound into a 16-bit PCM WAVE by one of two routes. DecodeCommand collects the
 * arguments, settles where the output goes and calls runDecode, which finds the sound, opens a
 * decoder and looks at how sure the frame count is. An exact count lets the WAVE be produced block
 * by block during the write; otherwise decodeToWave gathers all samples in memory and writes the
 * header last. A sound that differs from its stated length is still written, but the exit code
 * reports it.
 */
#include "cli/commands/decode_command.h"

#include "cli/commands/commands.h"
#include "cli/inputs/command_options.h"
#include "cli/inputs/named_sound.h"
#include "cli/terminal/outcome.h"
#include "formats/pcm_wave.h"
#include "jobs/sounds/decoded_wave_file.h"
#include "jobs/sounds/sound_source.h"
#include "jobs/archives/archive_file_system.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "cli/terminal/printable.h"
#include "cli/terminal/terminal_view.h"
#include "platform/native.h"

namespace tamblet::cli {
namespace {

// The whole sound as a WAVE file. Game sounds are short; holding the samples
// lets the header state the length the decoder really gave.
std::vector<std::uint8_t> decodeToWave(sound::SoundDecoder& decoder) {
    const sound::PcmFormat format = decoder.format();
    // A header for 0 frames holds the place at the front; the real one overwrites it once the
    // frames have been counted.
    std::vector<std::uint8_t> bytes = sound::pcm16WaveHeader(format.sampleRate, format.channels, 0);
    // The stated count only sizes the reservation and is capped at 1 << 26 frames, so a huge claim
    // in a file cannot ask for unlimited memory. For stereo the cap is 67108864 * 2 * 2 =
    // 268435456 bytes; a longer sound still fits because the vector grows.
    if (format.frames) bytes.reserve(bytes.size() + static_cast<std::size_t>(std::min<std::uint64_t>(*format.frames, 1u << 26)) * 2 * format.channels);
    // Room for 8192 frames of interleaved samples: 8192 values for mono, 16384 for stereo.
    std::vector<std::int16_t> block(8192 * format.channels);
    std::uint64_t frames = 0;
    // read returns frames, not samples, hence the multiplication by channels below; 0 ends the
    // sound.
    while (const std::size_t got = decoder.read(block)) {
        sound::appendSamples(bytes, std::span(block).first(got * format.channels));
        frames += got;
    }
    const std::vector<std::uint8_t> header = sound::pcm16WaveHeader(format.sampleRate, format.channels, frames);
    // Relies on both headers having the same size whatever the frame count; a longer one would
    // overwrite the first samples.
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

}  // namespace

int runDecode(FileSystem& fileSystem, const std::string& input, const std::string& output, std::FILE* out) {
    const std::optional<NamedSound> named = findNamedSound(fileSystem, "INPUT", input);
    if (!named) return kNothingStarted;
    // The input may live in another file system than the one passed in, such as an archive. The
    // output is always written through fileSystem, never through source.
    FileSystem& source = named->on(fileSystem);
    const std::string& path = named->path;
    if (hasExtension(path, ".bsc", source.style())) {
        complain(input + ": a .bsc descriptor (the name of a sound), not a sound; decode its .smf container");
        return kSomeFailed;
    }
    return guarded([&] {
        std::unique_ptr<sound::SoundDecoder> decoder = openSound(source, path);
        // The decoder is moved into wave here, so this branch has to return before the code below
        // uses decoder again.
        if (decoder->format().framesExact) {
            // The length is known: the WAVE is made while it is written, a block at a time.
            DecodedWaveFile wave(std::move(decoder), input);
            if (output == "-") {
                std::vector<std::uint8_t> block(64 * 1024);
                for (std::uint64_t at = 0; at < wave.size();) {
                    const std::size_t got = wave.readAt(at, block);
                    // A read of 0 bytes must also leave the loop, as at would no longer advance.
                    if (got == 0 || std::fwrite(block.data(), 1, got, out) != got) break;  // a failed write: told by the flush check
                    at += got;
                }
            } else {
                fileSystem.writeFileFrom(output, wave, 0);
            }
            // Checked after the write, because the real length shows only as the sound is read.
            // The output stays in place although the result is kSomeFailed.
            if (wave.framesMissing() > 0 || wave.cut()) {
                complain(input + ": " + (wave.cut() ? std::string("it goes on beyond the length it states; cut there")
                                                    : "it ends " + std::to_string(wave.framesMissing()) +
                                                          " frames before the length it states; silence stands for the rest"));
                return kSomeFailed;
            }
            return kSuccess;
        }
        const std::vector<std::uint8_t> bytes = decodeToWave(*decoder);
        if (output == "-")
            std::fwrite(bytes.data(), 1, bytes.size(), out);  // a failed write: told by the flush check
        else
            fileSystem.writeFile(output, bytes);
        return kSuccess;
    }, {.interrupted = "interrupted", .afterFailure = {}, .decodedInput = input});
}

namespace {

class DecodeCommand final : public Command {
public:
    CommandSummary summary() const override {
        return {"decode", "INPUT [-o OUT]", "one sound -> a 16-bit PCM .wav file (or to standard output)"};
    }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "decode", "Decode one sound (.smf, .wav, .mp3, or ARCHIVE.sga:MEMBER) into a 16-bit PCM .wav file");
        command.option("INPUT", input_, "The sound; a member of an archive as ARCHIVE.sga:sound\\path\\name.smf")
            .required()
            .typeName("");
        command.option("-o,--output", output_, "The .wav file to write, or - for standard output (the default when it is not a terminal)")
            .typeName("OUT");
        return command.parser();
    }

    int run() override {
        // Without -o the sound goes to standard output, but only when that is a pipe or a file;
        // binary samples on a terminal are refused before anything is opened.
        if (output_.empty()) {
            if (isTerminal(stdout)) {
                complain("decode: standard output is a terminal; give -o OUT.wav, or pipe it to a player (tamblet-cli decode INPUT | aplay)");
                return kNothingStarted;
            }
            output_ = "-";
        }
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return runDecode(*fileSystem, input_, output_, stdout);
    }

private:
    std::string input_, output_;
};

}  // namespace

std::unique_ptr<Command> makeDecodeCommand() { return std::make_unique<DecodeCommand>(); }

}  // namespace tamblet::cli
