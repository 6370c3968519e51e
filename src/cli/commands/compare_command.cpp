/*
 * Measures two named sounds by decoding each one, compares the edit's figures with the original's,
 * and prints the result as text or as one JSON document. The parser fills a request held by the
 * command object, and run() hands that to runCompare with the real file system and stdout.
 * measureNamed does all the reading; everything after it works on figures already in memory. The
 * findings of the checks decide the exit code, whichever output was asked for.
 */
#include "cli/commands/compare_command.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

#include "cli/commands/commands.h"
#include "cli/inputs/command_options.h"
#include "audio/edit_checks.h"
#include "cli/inputs/named_sound.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "formats/sound_format.h"
#include "jobs/sounds/sound_source.h"
#include "platform/file_error.h"
#include "platform/native.h"

namespace tamblet::cli {
namespace {

// A sound as it was opened, for its stored format, together with what decoding it showed. Both
// printers below need the two halves.
struct Measured {
    OpenedSound opened;
    audio::SoundShape shape;
};

// Opens and measures one sound. Decoding failures become complaints here and an empty result, so
// the caller only has to test the optional.
std::optional<Measured> measureNamed(FileSystem& fileSystem, const std::string& what, const std::string& input) {
    std::optional<OpenedSound> opened = openNamedSound(fileSystem, what, input);
    if (!opened) return std::nullopt;
    try {
        const std::unique_ptr<sound::SoundDecoder> decoder =
            decoderFor(opened->named.on(fileSystem).openForReading(opened->named.path), opened->report.container);
        // The figures come from the decoded samples, not from what the file states about itself.
        audio::SoundShape shape = audio::measureShape(*decoder);
        // The opened sound is moved out only now, since the decoder above was made from its path
        // and report.
        return Measured{std::move(*opened), shape};
    } catch (const sound::DecodeError& failure) {
        // A decoding failure says nothing of which argument it belongs to, so the input is named
        // in front.
        complain(input + ": cannot decode it: " + failure.what());
    } catch (const std::exception& failure) {
        complain(describeFailure(failure));
    }
    return std::nullopt;
}

// A figure for JSON: null where it is not a number (the loudness of silence).
nlohmann::json number(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

// Loudness and peaks go through number(), since silence has no finite level; the keys stay present
// with null, so a reader can count on them.
nlohmann::json soundJson(const Measured& sound, const std::string& given) {
    nlohmann::json object = nlohmann::json::object();
    putName(object, "path", given);
    object["format"] = sound::formatOf(sound.opened.report.facts.payload).brief();
    object["sampleRate"] = sound.shape.sampleRate;
    object["channels"] = sound.shape.channels;
    object["frames"] = sound.shape.frames;
    object["seconds"] = sound.shape.seconds();
    object["loudness"] = number(sound.shape.loudness.integrated);
    object["truePeak"] = number(sound.shape.loudness.truePeak);
    object["samplePeak"] = number(sound.shape.loudness.samplePeak);
    object["dcOffset"] = sound.shape.dcOffset;
    object["damagedSamples"] = sound.shape.damaged;  // far beyond full scale or no numbers: left out of the figures
    return object;
}

// The text form of the same figures. The line about damaged samples is added only when there are
// some.
std::string soundLines(const char* role, const Measured& sound, const std::string& given) {
    const std::uint64_t damaged = sound.shape.damaged;
    return std::string(role) + ": " + printable(given) + "\n  " + sound::formatOf(sound.opened.report.facts.payload).brief() + ", " +
           audio::figureText("%.3f s", sound.shape.seconds()) + ", " + audio::loudnessWords(sound.shape.loudness) +
           (damaged == 0 ? "" : "\n  " + audio::damagedWords(damaged)) +
           "\n";
}

}  // namespace

// ORIGINAL is measured completely before EDIT is opened, so when the first fails the second is
// never looked at and its own faults go unreported.
int runCompare(FileSystem& fileSystem, const CompareRequest& request, std::FILE* out) {
    const std::optional<Measured> original = measureNamed(fileSystem, "ORIGINAL", request.original);
    if (!original) return kNothingStarted;
    const std::optional<Measured> edit = measureNamed(fileSystem, "EDIT", request.edit);
    if (!edit) return kNothingStarted;
    audio::CheckLimits limits;
    // The request holds percent and the checks take a share: 20 becomes 0.2.
    limits.lengthShare = request.lengthTolerance / 100;
    const std::vector<audio::EditFinding> findings = audio::checkEdit(edit->shape, &original->shape, limits);
    // The loudness difference by the figures a match uses (the loudest 400 ms of a sound shorter than that).
    const audio::MatchedFigures figures = audio::matchedFigures(edit->shape.loudness, original->shape.loudness);
    // All three differences are edit minus original, so a positive figure means the edit is
    // louder, peaks higher or lasts longer. An edit of 2.5 s beside an original of 3.0 s gives
    // -0.5.
    const double louder = figures.edit - figures.original;
    const double peakDifference = edit->shape.loudness.truePeak - original->shape.loudness.truePeak;
    const double longer = edit->shape.seconds() - original->shape.seconds();
    if (request.json) {
        nlohmann::json document = nlohmann::json::object();
        document["original"] = soundJson(*original, request.original);
        document["edit"] = soundJson(*edit, request.edit);
        // A difference with a figure that is not finite is not finite either, so number() is
        // needed here again.
        document["difference"] = {{"loudness", number(louder)},
                                  {"loudestWindows", figures.loudestWindows},
                                  {"truePeak", number(peakDifference)},
                                  {"seconds", longer}};
        // Made an array explicitly: a default json value is null, and an edit without findings
        // would print null instead of an empty list.
        nlohmann::json checks = nlohmann::json::array();
        for (const audio::EditFinding& finding : findings) checks.push_back({{"check", finding.check}, {"text", finding.words}});
        document["checks"] = checks;
        const std::string text = jsonText(document);
        std::fwrite(text.data(), 1, text.size(), out);
    } else {
        std::string text = soundLines("original", *original, request.original) + soundLines("edit", *edit, request.edit);
        text += "difference: " + audio::differenceWords(figures) +
                ", true peak " + audio::figureText("%+.1f dB", peakDifference) + ", length " + audio::figureText("%+.3f s", longer) + "\n";
        if (findings.empty()) text += "checks: nothing found\n";
        for (const audio::EditFinding& finding : findings) text += "check: " + finding.words + "\n";
        std::fputs(text.c_str(), out);
    }
    // A finding gives the code for partial failure though the comparison itself worked, so a
    // script can act on the result without reading the output.
    return findings.empty() ? kSuccess : kSomeFailed;
}

namespace {

class CompareCommand final : public Command {
public:
    CommandSummary summary() const override {
        return {"compare", "ORIGINAL EDIT", "an edit beside its original: loudness, true peak, length, and what may be wrong"};
    }

    // The options are tied to the fields of request_, so this object must stay alive and in place
    // from here until run().
    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "compare", "Show an edit beside the original it replaces (each a .wav, .mp3, .smf or ARCHIVE.sga:MEMBER): format, length, "
                       "loudness (EBU R 128) and true peak of both and their difference, and what the checks find: clipping, a click "
                       "at either end, a DC offset, a length far from the original's. Exit 0 when they find nothing, 1 when they do");
        command.option("ORIGINAL", request_.original, "The sound the game plays now").required().typeName("");
        command.option("EDIT", request_.edit, "The sound that replaces it").required().typeName("");
        command.flag("--json", request_.json, "Print one JSON document");
        // The range keeps the share computed in runCompare between 0 and 100.
        command
            .option("--length-tolerance", request_.lengthTolerance,
                    "Say so where the edit is more than this many percent longer or shorter than the original (default 20)")
            .typeName("PERCENT")
            .within(0.0, 10000.0);
        return command.parser();
    }

    int run() override {
        // The real file system and stdout are chosen only here; runCompare takes both as arguments
        // and so works with others too.
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return runCompare(*fileSystem, request_, stdout);
    }

private:
    CompareRequest request_;
};

}  // namespace

std::unique_ptr<Command> makeCompareCommand() { return std::make_unique<CompareCommand>(); }

}  // namespace tamblet::cli
