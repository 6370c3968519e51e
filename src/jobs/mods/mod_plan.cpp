/*
 * Turns the files of a mod source into the archives to be built. planMod looks up each file's
 * originals in the game's data, drops speech that the chosen language does not use, converts a
 * sound where the quality tiers differ, and collects the results by kind of data source. Only when
 * all files are sorted does it merge kinds with equal contents into shared parts. Converted sounds
 * stay in memory as shared bytes, while other files are carried by path; nothing is written to
 * disk here.
 */
#include "jobs/mods/mod_plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>

#include "audio/sound_conversion.h"
#include "formats/container_facts.h"
#include "formats/read_at.h"
#include "formats/smf.h"
#include "formats/sound_decoder.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "platform/report_text.h"

namespace tamblet {
namespace {

// Where the loose sounds of the game's data folders lie below their roots: a
// source made from the loose folder has its paths below it.
constexpr const char* kLooseSoundRoot = "sound\\wav\\";

// Keeps the file open together with what was read from it, because the conversion later reads the
// header and the sound from the same file.
struct Original {
    std::unique_ptr<InputFile> file;
    sound::SoundFacts facts;
    sound::SoundFormat format;
};

// Reads the facts of the container's payload, then derives from them the format used to compare
// the tiers.
Original originalAt(const GameData& game, const DataHit& hit) {
    Original original;
    original.file = game.open(hit);
    original.facts = smf::examineContainer(sound::readerOf(*original.file), original.file->size()).payload;
    original.format = sound::formatOf(original.facts);
    return original;
}

// The edit made like original (its format, its loudness), as a container; what was done in what.
std::shared_ptr<const std::vector<std::uint8_t>> convertedLike(FileSystem& files, const ModSourceFile& edit, Original& original,
                                                                std::string& what) {
    // The target comes from the original's facts alone. Where none can be derived, whyNot carries
    // the reason into the error, before the edit is opened.
    std::string whyNot;
    const std::optional<audio::TargetFormat> target = audio::targetLike(original.facts, whyNot);
    if (!target) throw cannotRead(edit.file.filePath, "cannot be made like its original " + original.file->path() + ": " + whyNot);
    const std::unique_ptr<InputFile> input = files.openForReading(edit.file.filePath);
    const std::unique_ptr<sound::SoundDecoder> decoder = sound::decoderOver(*input, smf::kHeaderSize);
    // The original is decoded as well, so that the conversion has its sound to match and not just
    // its format.
    const std::unique_ptr<sound::SoundDecoder> originalDecoder = sound::decoderOver(*original.file, smf::kHeaderSize);
    const std::optional<audio::Conversion> made = audio::convertMatching(*decoder, *target, originalDecoder.get());
    // Headed as its original is, the tier's own container.
    std::array<std::uint8_t, smf::kHeaderSize + 1> head{};
    // One byte more than the header is read, since the first byte of the payload is passed on as
    // the kind. A file that ends with its header yields no kind, and the span is cut to the bytes
    // that were really read.
    const std::size_t got = original.file->readAt(0, head);
    const std::optional<std::uint8_t> kind = got > smf::kHeaderSize ? std::optional<std::uint8_t>(head[smf::kHeaderSize]) : std::nullopt;
    const smf::Header header = smf::replacementHeader(std::span(head.data(), std::min(got, smf::kHeaderSize)), kind, made->sound.file);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(smf::wrap(made->sound.file, header));
    what = edit.format.brief() + " -> " + audio::describeTarget(made->sound.format);
    if (!made->loudness.empty()) what += "; " + made->loudness;
    if (!made->warning.empty()) what += "; " + made->warning;
    return bytes;
}

// What a kind's archive holds, to tell which kinds can share one: each file's path and bytes.
using Contents = std::vector<std::tuple<std::string, std::string, const void*>>;

// Sorted, so that two kinds compare equal whatever order their files came in. Converted sounds are
// told apart by the address of their bytes, not by content: two separate conversions count as
// different even if their bytes agree, and an unconverted file has a null there.
Contents contentsOf(const std::vector<ArchiveSource>& files) {
    Contents contents;
    for (const ArchiveSource& file : files) contents.emplace_back(asciiLowerCase(file.memberPath), file.filePath, file.made.get());
    std::sort(contents.begin(), contents.end());
    return contents;
}

}  // namespace

// Works by exclusion: a kind outside these five counts as speech, so a new kind that is not speech
// must be added to the list. The comparison heeds case.
bool isLanguageKind(const std::string& kind) {
    static const std::array<std::string, 5> others = {"common", "sound_low", "sound_high", "art_low", "art_high"};
    return std::find(others.begin(), others.end(), kind) == others.end();
}

ModPlan planMod(FileSystem& files, const GameData& game, const ModSource& source, const std::string& language,
                const std::function<void(const std::string&)>& log, const AbortFlag& abort) {
    ModPlan plan;
    std::map<std::string, std::vector<ArchiveSource>> byKind;
    std::vector<std::string> speechKinds;  // the languages that get speech
    std::map<std::string, std::string> fileOfPath;  // lower-case data path -> the file that gives it
    for (const ModSourceFile& edit : source.files) {
        // Checked once per file, so a stop takes effect between files and not in the middle of a
        // conversion.
        if (abort.isSet()) throw PackingStopped();
        std::string dataPath = edit.file.memberPath;
        std::vector<DataHit> hits = game.findAll(dataPath);
        // A source made from the loose folder gives "a.smf" where the game has "sound\wav\a.smf".
        // The longer path is adopted only if it finds an original; otherwise the file keeps its
        // own path and goes to common.
        if (hits.empty() && !asciiLowerCase(dataPath).starts_with(kLooseSoundRoot)) {
            if (std::vector<DataHit> below = game.findAll(kLooseSoundRoot + dataPath); !below.empty()) {
                dataPath = kLooseSoundRoot + dataPath;
                hits = std::move(below);
            }
        }
        // Must come after the path is settled, so that "a.smf" and "sound\wav\a.smf" are seen as
        // one place. The first file keeps the place; a later one is reported and skipped.
        if (const auto [given, first] = fileOfPath.emplace(asciiLowerCase(dataPath), edit.file.filePath); !first) {
            plan.givenTwice.push_back(dataPath + ": " + given->second + " and " + edit.file.filePath);
            continue;
        }
        if (hits.empty()) {
            ++plan.withoutOriginal;
            byKind["common"].push_back({dataPath, edit.file.filePath});
            continue;
        }

        // Speech: the language's own, and the languages whose sections take it from the same archive.
        const auto spoken = std::find_if(hits.begin(), hits.end(), [&](const DataHit& hit) { return hit.kind == language; });
        std::vector<DataHit> kept;
        std::vector<std::string> otherLanguages;
        for (const DataHit& hit : hits) {
            // Data that is not speech is kept in each source that holds it. A language is kept
            // only if its entry is the one the chosen language reads: with english chosen, a
            // language naming the same archive stays, while one with its own archive goes to
            // otherLanguages. Where the chosen language has no hit, no speech is kept.
            if (!isLanguageKind(hit.kind) || (spoken != hits.end() && module::sameName(hit.entry, spoken->entry))) kept.push_back(hit);
            else otherLanguages.push_back(hit.kind);
        }
        // Languages passed over are logged only when nothing at all is left for the file.
        if (kept.empty()) {
            ++plan.leftOut;
            log("left out: " + dataPath + " is speech of " + joined(otherLanguages) + ", not of " + language +
                " (make-mod --language chooses the language)");
            continue;
        }

        // Tiers whose originals differ in format: each tier's copy like its own original.
        const auto tier = [&](const char* kind) {
            return std::find_if(kept.begin(), kept.end(), [&](const DataHit& hit) { return hit.kind == kind; });
        };
        // Holds converted bytes by kind; a kind without an entry here gets the edit's own file.
        std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> madeFor;
        if (edit.container && tier("sound_low") != kept.end() && tier("sound_high") != kept.end()) {
            Original low = originalAt(game, *tier("sound_low")), high = originalAt(game, *tier("sound_high"));
            // Converts only when both formats are known and differ. If the tiers agree, the edit
            // goes to both as it is, whatever its own format.
            if (low.format.known && high.format.known && !low.format.playsLike(high.format)) {
                for (const auto& [kind, original] : {std::pair<const char*, Original*>{"sound_low", &low}, {"sound_high", &high}}) {
                    // An edit that already plays like the high original is converted for sound_low
                    // alone, so converted rises by one and not by two.
                    if (edit.format.playsLike(original->format)) continue;
                    std::string what;
                    try {
                        madeFor[kind] = convertedLike(files, edit, *original, what);
                    } catch (const FileError&) {
                        // A FileError passes unchanged; other failures are wrapped below so that
                        // they name the edit and the tier.
                        throw;
                    } catch (const std::exception& failure) {
                        throw cannotRead(edit.file.filePath, std::string("cannot be converted for ") + kind + ": " + failure.what());
                    }
                    ++plan.converted;
                    log("converted " + dataPath + " for " + kind + ": " + what);
                }
            }
        }
        for (const DataHit& hit : kept) {
            if (isLanguageKind(hit.kind) && std::find(speechKinds.begin(), speechKinds.end(), hit.kind) == speechKinds.end())
                speechKinds.push_back(hit.kind);
            const auto made = madeFor.find(hit.kind);
            // The null pointer marks a file to be taken from its path; converted bytes go along
            // with the path they were made from.
            byKind[hit.kind].push_back({dataPath, edit.file.filePath, made != madeFor.end() ? made->second : nullptr});
        }
    }
    // The chosen language is taken out so that the message names just the others that share its
    // speech.
    std::erase(speechKinds, language);
    if (!speechKinds.empty()) log("speech of " + language + " also goes to the languages that play it: " + joined(speechKinds));

    // Kinds that get the same files share an archive, named after the first of them in the module.
    std::vector<std::string> order = game.kinds();
    // Files without an original were put under common, so it needs a place in the order even when
    // the module has no such source; without it they would drop out of the plan.
    if (std::find(order.begin(), order.end(), "common") == order.end()) order.insert(order.begin(), "common");
    for (const std::string& kind : order) {
        const auto files = byKind.find(kind);
        if (files == byKind.end()) continue;
        // Taken before the files are moved into a part below, as the list is empty afterwards.
        const Contents contents = contentsOf(files->second);
        // If english comes first and another language has the same files, the result is one part
        // named "english" whose kinds list both.
        const auto same = std::find_if(plan.parts.begin(), plan.parts.end(), [&](const ModPart& part) { return contentsOf(part.files) == contents; });
        if (same != plan.parts.end()) {
            same->kinds.push_back(kind);
            continue;
        }
        plan.parts.push_back({kind, {kind}, std::move(files->second)});
    }
    return plan;
}

}  // namespace tamblet
