/*
 * Converts one sound to a chosen format, a chosen loudness or both, and writes it to a file.
 * runConvert first settles everything that can be refused: the wishes, the sounds named, the
 * output path, the target format and the output's extension. Only then does it decode and convert,
 * keep the file being replaced, write the new one and report. The command class at the end just
 * fills the request from the parser and passes it on.
 */
#include "cli/commands/convert_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/commands/commands.h"
#include "cli/inputs/command_options.h"
#include "audio/conversion_target.h"
#include "audio/sound_conversion.h"
#include "jobs/files/backups.h"
#include "jobs/sounds/file_report.h"
#include "cli/inputs/named_sound.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "formats/smf.h"
#include "formats/sound_format.h"
#include "jobs/sounds/sound_source.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"

namespace tamblet::cli {

// The results go to out, while complaints and the note about a kept file go elsewhere, so out can
// be piped or captured alone.
int runConvert(FileSystem& fileSystem, const ConvertRequest& request, std::FILE* out) {
    const audio::FormatWishes wishes{request.rate, request.channels, request.bits, request.floatSamples, request.imaAdpcm, request.mp3};
    // Without any of the three there is nothing to change. --match-loudness alone is enough: the
    // format then comes from the input.
    if (request.like.empty() && !wishes.any() && request.matchLoudness.empty()) {
        complain("convert needs --like ORIGINAL, a format (--rate, --channels, --bits, --float, --ima-adpcm, --mp3) or "
                 "--match-loudness ORIGINAL");
        return kNothingStarted;
    }
    // Encodings that exclude each other are refused from the options alone, before a file is
    // opened.
    if (const std::string clash = audio::encodingClash(wishes); !clash.empty()) {
        complain(clash);
        return kNothingStarted;
    }
    std::optional<OpenedSound> input = openNamedSound(fileSystem, "INPUT", request.input);
    if (!input) return kNothingStarted;
    // Every file named is found before any work; one original named for both is opened once.
    std::optional<OpenedSound> likeOriginal, loudnessOriginal;
    // The assignment inside the condition is meant: it keeps the opened sound and tests it at
    // once.
    if (!request.like.empty() && !(likeOriginal = openNamedSound(fileSystem, "ORIGINAL", request.like))) return kNothingStarted;
    // When both options give the same text, loudnessOriginal stays empty and likeOriginal serves
    // for both; loudnessFrom below relies on this.
    if (!request.matchLoudness.empty() && request.matchLoudness != request.like &&
        !(loudnessOriginal = openNamedSound(fileSystem, "ORIGINAL", request.matchLoudness)))
        return kNothingStarted;
    // Never onto a file it reads, and only over a plain file (which is kept).
    for (const std::string* read : {&request.input, &request.like, &request.matchLoudness})
        if (!read->empty() && (*read == request.output || fileSystem.sameFile(*read, request.output))) {
            // The pointer tells which argument clashed, as the loop runs over the addresses of the
            // request's own strings.
            complain(request.output + ": that is " + (read == &request.input ? "INPUT" : "ORIGINAL") +
                     "; write the converted sound to another file");
            return kNothingStarted;
        }
    // Read once and used twice: to refuse what may not be replaced, and later to decide whether
    // there is a file to keep.
    const StandingEntry standing = fileSystem.whatStandsAt(request.output);
    if (const std::string what = notReplaceable(standing); !what.empty()) {
        complain(request.output + ": " + what + " stands there; only a plain file is replaced");
        return kNothingStarted;
    }
    // Points into one of the optionals above, which outlive the work below, or is null when no
    // loudness is to be matched. Either dereference is valid because a failed opening has already
    // returned.
    const OpenedSound* loudnessFrom = request.matchLoudness.empty()      ? nullptr
                                 : request.matchLoudness == request.like ? &*likeOriginal
                                                                          : &*loudnessOriginal;

    // The format: the original's, then what is given over it; the input's for the rest.
    const audio::TargetChoice choice =
        audio::chooseTarget(wishes, input->report.facts.payload, likeOriginal ? &likeOriginal->report.facts.payload : nullptr);
    // Two kinds of refusal: an unusable choice explains itself and counts as nothing started,
    // while otherwise the reason concerns the --like sound, which is named in front, and counts as
    // a failure.
    if (!choice.target) {
        complain((choice.unusable ? "" : request.like + ": ") + choice.whyNot);
        return choice.unusable ? kNothingStarted : kSomeFailed;
    }
    const audio::TargetFormat& target = *choice.target;
    const bool mp3Named = hasExtension(request.output, ".mp3", fileSystem.style());
    // Only .mp3 and .wav promise an encoding. OUT.mp3 with PCM samples and OUT.wav with an MP3
    // target are refused; OUT.smf or another extension passes with either.
    if (mp3Named != (target.encoding == audio::Encoding::Mp3) && (mp3Named || hasExtension(request.output, ".wav", fileSystem.style()))) {
        complain(request.output + ": the sound would be " + (mp3Named ? "a WAVE file" : "an MP3") + "; name it ." +
                 (mp3Named ? "wav" : "mp3") + " (or .smf for a container)");
        return kNothingStarted;
    }

    // The steps that may throw run inside guarded, which turns their outcome into the exit code.
    // The lambda borrows the locals above by reference.
    return guarded([&] {
        const std::unique_ptr<sound::SoundDecoder> decoder =
            decoderFor(input->named.on(fileSystem).openForReading(input->named.path), input->report.container);
        std::unique_ptr<sound::SoundDecoder> originalDecoder;
        if (loudnessFrom != nullptr)
            originalDecoder = decoderFor(loudnessFrom->named.on(fileSystem).openForReading(loudnessFrom->named.path), loudnessFrom->report.container);
        // The finished file is held in memory before the output path is touched, so a sound that
        // fails to decode leaves the old output as it was. A null original decoder means no
        // loudness is matched.
        const audio::Conversion made = *audio::convertMatching(*decoder, target, originalDecoder.get());
        const std::string loudnessLine = made.loudness.empty() ? "" : printable(request.input) + ": " + made.loudness + "\n";
        const audio::ConvertedSound& converted = made.sound;
        const bool container = hasExtension(request.output, ".smf", fileSystem.style());
        // What it replaces is kept beside it, in the folder's backups, as every command keeps what it replaces.
        const PathStyle style = fileSystem.style();
        // The backup and the write both use this path; messages keep the name as it was typed.
        const std::string output = withFolder(request.output, style);
        BackupRun backups(fileSystem, std::string(folderPart(output, style)), backupStamp(std::chrono::system_clock::now()));
        // Has to come before the write, which would destroy what is to be kept. An empty keptAt
        // means from here on that nothing was replaced.
        const std::string keptAt = standing.kind == StandingEntry::File ? backups.keep(output) : "";
        try {
            // The same converted bytes either way; for .smf they are wrapped in a container first.
            fileSystem.writeFile(output, container ? smf::wrap(converted.file) : converted.file);
        } catch (...) {
            // After a failed write the kept file is put back in its place. A failure to do so is
            // swallowed, so that the error reported is the first one, which says why the write
            // failed.
            try {
                if (!keptAt.empty()) backups.putBack(keptAt, output);
            } catch (const FileError&) {
            }
            // Rethrows the write's failure to guarded, not the inner one.
            throw;
        }
        if (!keptAt.empty()) std::fprintf(stderr, "%s\n", printable(request.output + ": the file it replaced is kept in " + keptAt).c_str());
        const std::string formatLine = printable(request.input) + ": " + sound::formatOf(input->report.facts.payload).brief() +
                                       " -> " + audio::describeTarget(converted.format) + "\n";
        // Printed only after the write has succeeded, so these lines never announce a file that
        // was not made.
        std::fputs(formatLine.c_str(), out);
        std::fputs(loudnessLine.c_str(), out);
        // This and the two complaints below are warnings about a file that has been written; they
        // leave the exit code at success.
        if (!made.warning.empty()) complain(request.output + ": loudness " + made.warning);
        if (converted.damaged > 0)
            complain(request.input + ": " + std::to_string(converted.damaged) +
                     " samples were no numbers or far beyond full scale (a damaged file?) and were made silent");
        if (converted.clipped > 0)
            complain(request.output + ": " + std::to_string(converted.clipped) + " samples were beyond full scale and held at it");
        return kSuccess;
    }, {.interrupted = "interrupted", .afterFailure = {}, .decodedInput = request.input});
}

namespace {

// Holds the request between parsing and running, so one object serves one conversion.
class ConvertCommand final : public Command {
public:
    CommandSummary summary() const override {
        return {"convert", "INPUT -o OUT", "one sound -> the format (and loudness) of an original, or of the one given"};
    }

    // Only INPUT and the output are required here. That at least one wish is given is a rule
    // across several options, which runConvert checks itself. The numbers get no range here
    // either; encodingClash and chooseTarget may still refuse them.
    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "convert", "Make one sound (.wav, .mp3, .smf, or ARCHIVE.sga:MEMBER) like an original: its rate, channels, sample format and "
                       "encoding, and its loudness if asked; written as a .wav or .mp3 file (or a container for OUT.smf)");
        command.option("INPUT", request_.input, "The sound to convert").required().typeName("");
        command.option("-o,--output", request_.output, "The .wav, .mp3 (or .smf) file to write").required().typeName("OUT");
        command.option("--like", request_.like, "Take this sound's rate, channels, sample format and encoding").typeName("ORIGINAL");
        command.option("--rate", request_.rate, "Samples per second (resampled as precisely as the output holds)").typeName("HZ");
        command.option("--channels", request_.channels, "1 (the average of all) or, from mono, any number").typeName("N");
        command.option("--bits", request_.bits, "PCM sample width: 8, 16, 24 or 32 (dithered where it shrinks)").typeName("B");
        command.flag("--float", request_.floatSamples, "32-bit float samples");
        command.flag("--ima-adpcm", request_.imaAdpcm, "IMA ADPCM, 4 bits per sample");
        command.option("--mp3", request_.mp3, "An MP3 at this constant bit rate, with the header that states its exact length")
            .typeName("KBPS");
        command.option("--match-loudness", request_.matchLoudness,
                       "Make it as loud as this sound (EBU R 128), its true peak kept at or below -1 dBTP, by at most 24 dB")
            .typeName("ORIGINAL");
        return command.parser();
    }

    int run() override {
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return runConvert(*fileSystem, request_, stdout);
    }

private:
    ConvertRequest request_;
};

}  // namespace

std::unique_ptr<Command> makeConvertCommand() { return std::make_unique<ConvertCommand>(); }

}  // namespace tamblet::cli
