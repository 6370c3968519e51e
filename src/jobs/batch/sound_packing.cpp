#include "jobs/batch/sound_packing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "audio/sound_conversion.h"
#include "formats/bsc.h"
#include "formats/sound_decoder.h"
#include "formats/smf.h"
#include "formats/sound_facts.h"
#include "jobs/batch/head_reader.h"
#include "jobs/batch/originals.h"
#include "formats/sound_format.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"

namespace tamblet {

SoundPacking::SoundPacking(FileSystem& fileSystem, std::string source, std::string target, const Originals* originals, bool strict,
                           SoundAdjusting adjusting)
    : FileConversion(fileSystem, fileSystem, std::move(source), std::move(target), false),
      originals_(originals),
      strict_(strict),
      adjusting_(std::move(adjusting)) {}

SoundPacking::Comparison SoundPacking::compareWithOriginal(const std::string& sourcePath, const sound::SoundFacts& facts,
                                                          ConvertedFile& file) {
    Comparison comparison;
    if (originals_ != nullptr) {
        const std::optional<Originals::Original> found = originals_->find(relativePart(sourcePath, source_), style_);
        if (!found) {
            file.isNew = true;
        } else {
            comparison.originalFile = found->fileSystem->openForReading(found->path);
            InputFile& original = *comparison.originalFile;
            const std::uint64_t at = comparison.originalAt = found->soundAt;
            if (at == smf::kHeaderSize) {
                comparison.originalHeader.resize(smf::kHeaderSize + 1);
                comparison.originalHeader.resize(original.readAt(0, comparison.originalHeader));
            }
            if (holdsBytesFrom(*file.input, original, at)) {
                file.sameAsOriginal = true;
                return comparison;
            }
            const std::uint64_t payloadSize = original.size() > at ? original.size() - at : 0;
            comparison.original = sound::examineSound(sound::readerOf(original, at), payloadSize);
            const sound::SoundFormat format = sound::formatOf(facts), originalFormat = sound::formatOf(*comparison.original);
            // The original's own format is what the game plays, whatever it is.
            if (!format.playsLike(originalFormat)) comparison.formatProblem = format.played() + "; the original: " + originalFormat.played();
            return comparison;
        }
    }
    comparison.formatProblem = sound::playWarning(sound::formatOf(facts));
    return comparison;
}

smf::Header SoundPacking::containerHeader(const Comparison& comparison, std::span<const std::uint8_t> sound) {
    // A replacement is headed as its original; a new sound as the game heads one of its kind.
    const std::span<const std::uint8_t> original = comparison.originalHeader;
    const std::optional<std::uint8_t> kind =
        original.size() > smf::kHeaderSize ? std::optional<std::uint8_t>(original[smf::kHeaderSize]) : std::nullopt;
    return smf::replacementHeader(original.first(std::min(original.size(), smf::kHeaderSize)), kind, sound);
}

sound::SoundFacts recognizeSound(InputFile& input) {
    std::array<std::uint8_t, 4096> head;  // filled by the read, as far as it reaches
    // Sizes from one view of the file: the one it had when it was opened.
    const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), input.size()));
    const std::size_t headSize = input.readAt(0, std::span(head).first(asked));
    if (headSize < asked) throw changedWhileRead(input.path());
    sound::SoundFacts facts = sound::examineSound(headThenFile(std::span(head.data(), headSize), head.size(), input), input.size());
    if (facts.kind == sound::Kind::Unknown) throw std::runtime_error("not a sound: " + facts.problems.front());
    if (const std::string why = sound::noSoundReason(facts); !why.empty()) throw std::runtime_error("not a sound: " + why);
    return facts;
}

void SoundPacking::prepare(const std::string& sourcePath, ConvertedFile& file) {
    file.input = fileSystem_.openForReading(sourcePath);
    // Only sounds are packed: a text renamed ".wav" or an empty file would make a container the game cannot play.
    const sound::SoundFacts facts = recognizeSound(*file.input);
    for (const std::string& problem : facts.problems) file.warning += (file.warning.empty() ? "" : "; ") + problem;
    Comparison comparison = compareWithOriginal(sourcePath, facts, file);
    if (file.sameAsOriginal) {
        file.input.reset();
        return;
    }
    const audio::EdgeFade fade = originals_ != nullptr && adjusting_.checkEdits ? checkEdit(comparison, file) : audio::EdgeFade{};
    // A sound given its original's format, or the one asked for, has nothing wrong with its format any more.
    if (adjust(facts, comparison, file, fade)) comparison.formatProblem.clear();
    if (!comparison.formatProblem.empty()) {
        if (strict_) throw std::runtime_error(comparison.formatProblem);
        file.warning += (file.warning.empty() ? "" : "; ") + comparison.formatProblem;
    }

    if (file.made.empty()) {
        // Its kind from the first bytes recognizeSound read already.
        const smf::Header header = containerHeader(comparison, facts.firstBytes);
        file.header.assign(header.begin(), header.end());
    }
    nameOutput(file, changeExtension(relativePart(sourcePath, source_), ".smf", style_));
    file.descriptorPath = changeExtension(file.outputPath, ".bsc", style_);
    file.descriptor = bsc::buildDescriptor(descriptorNameBytes(baseName(sourcePath, style_)));
    file.bytes = file.made.empty() ? smf::kHeaderSize + file.input->size() : file.made.size();
    // Never onto an input: a target folder that is the source, reached through a link, say.
    for (const std::string* output : {&file.outputPath, &file.descriptorPath})
        if (fileSystem_.sameFile(*output, sourcePath))
            throw FileError("Cannot pack file " + sourcePath + " onto itself", *output,
                            "the container or descriptor would replace the sound being packed");
}

audio::EdgeFade SoundPacking::checkEdit(Comparison& comparison, ConvertedFile& file) {
    audio::SoundShape edit;
    try {
        edit = audio::measureShape(*sound::decoderOver(*file.input));
        std::optional<audio::SoundShape> original;
        if (comparison.originalFile) original = audio::measureShape(*sound::decoderOver(*comparison.originalFile, comparison.originalAt), false);
        file.checks = audio::checkEdit(edit, original ? &*original : nullptr, adjusting_.checkLimits);
        if (original) comparison.originalLoudness = original->loudness;
    } catch (const std::exception& failure) {
        // Packed all the same, as a sound this program cannot decode always was.
        file.checks = {{"unchecked", std::string("not checked: ") + failure.what()}};
        return {};
    }
    audio::EdgeFade fade{adjusting_.fadeEdgesMs, audio::clicksAtStart(file.checks), audio::clicksAtEnd(file.checks)};
    if (!fade.any()) fade = {};
    // A fade reaches half the sound at most: said as it is done, not as it was asked.
    const double halfMs = edit.sampleRate > 0 ? static_cast<double>(edit.frames / 2) * 1000.0 / edit.sampleRate : 0;
    const bool capped = fade.any() && fade.milliseconds > halfMs;
    if (capped) fade.milliseconds = halfMs;
    char ms[64];
    std::snprintf(ms, sizeof ms, "%g ms%s", std::round(fade.milliseconds * 10) / 10, capped ? ", capped at half the sound" : "");
    for (audio::EditFinding& finding : file.checks)
        if (fade.any() && finding.check.starts_with("click-")) finding.words += std::string(" (faded over ") + ms + ")";
    if (fade.any())
        file.faded = std::string(fade.atStart && fade.atEnd ? "the start and the end" : fade.atStart ? "the start" : "the end") + ", " + ms;
    return fade;
}

bool SoundPacking::adjust(const sound::SoundFacts& facts, Comparison& comparison, ConvertedFile& file, const audio::EdgeFade& fade) {
    std::optional<audio::TargetFormat> target;
    std::string notConverted;
    if (comparison.original && adjusting_.toOriginalFormat && !comparison.formatProblem.empty()) {
        target = audio::targetLike(*comparison.original, notConverted);
    } else if (!comparison.original && adjusting_.formatOfNew) {
        // A sound without an original, already in the format asked for, stays as it is.
        audio::TargetFormat wanted = *adjusting_.formatOfNew;
        const sound::SoundFormat format = sound::formatOf(facts);
        if (wanted.sampleRate == 0) wanted.sampleRate = format.sampleRate;
        if (wanted.channels == 0) wanted.channels = format.channels;
        if (!format.sameEncoding(audio::asSoundFormat(wanted))) target = wanted;
    }
    const bool louder = adjusting_.matchLoudness && comparison.original.has_value();
    if (!notConverted.empty()) file.warning += (file.warning.empty() ? "" : "; ") + ("not converted: " + notConverted);
    if (!target && !louder && !fade.any()) return false;
    const bool formatChanged = target.has_value();
    if (!target) {
        // Loudness or a fade alone: the sound keeps its own format where this program can write it.
        target = audio::targetLike(facts, notConverted);
        if (!target) {
            file.warning += (file.warning.empty() ? "" : "; ") + ((louder ? "loudness not matched: " : "not faded: ") + notConverted);
            file.faded.clear();
            return false;
        }
    }
    const std::unique_ptr<sound::SoundDecoder> decoder = sound::decoderOver(*file.input);
    // The original's loudness as the checks measured it, or measured now.
    if (louder && !comparison.originalLoudness)
        comparison.originalLoudness = audio::measureLoudness(*sound::decoderOver(*comparison.originalFile, comparison.originalAt), false);
    // As loud as its original already, in its original's format: nothing to do.
    const std::optional<audio::Conversion> made = audio::convertMatchingMeasured(
        *decoder, *target, louder ? &*comparison.originalLoudness : nullptr, !formatChanged && !fade.any(), fade);
    if (!made) return false;
    const audio::ConvertedSound* converted = &made->sound;
    std::string what = sound::formatOf(facts).brief() + " -> " + audio::describeTarget(converted->format);
    if (!made->loudness.empty()) what += "; " + made->loudness;
    if (fade.any()) what += "; faded " + file.faded;
    if (!made->warning.empty()) file.warning += (file.warning.empty() ? "" : "; ") + made->warning;
    file.made = smf::wrap(converted->file, containerHeader(comparison, converted->file));
    file.adjusted = std::move(what);
    if (converted->damaged > 0)
        file.warning += (file.warning.empty() ? "" : "; ") + std::to_string(converted->damaged) +
                        " samples no numbers or far beyond full scale, made silent";
    if (converted->clipped > 0)
        file.warning += (file.warning.empty() ? "" : "; ") + std::to_string(converted->clipped) + " samples held at full scale";
    return formatChanged;
}

void SoundPacking::writeOutputs(ConvertedFile& file) {
    // Container first, then descriptor, each whole or nothing, as a single sound is packed.
    const OutputWrite written = file.made.empty() ? writeOutput(file, file.outputPath, {file.input.get(), 0, file.header})
                                                  : writeOutput(file, file.outputPath, {nullptr, 0, file.made});
    try {
        writeOutput(file, file.descriptorPath, {nullptr, 0, file.descriptor});
    } catch (const FileError& failure) {
        // Never half a pair: the container goes again (or back), or the report says it stayed.
        std::string container = "its container " + file.outputPath;
        try {
            container += undoOutput(file.outputPath, written);
        } catch (const FileError& left) {
            container += " was left: " + left.reason();
        }
        throw FileError(failure.what(), failure.path(), failure.reason() + " (" + container + ")");
    }
}

}  // namespace tamblet
