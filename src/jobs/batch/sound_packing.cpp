#include "jobs/batch/sound_packing.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "formats/sound_facts.h"
#include "jobs/batch/head_reader.h"
#include "jobs/batch/originals.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"

namespace tamblet {

bool isSoundFileName(const std::string& path, PathStyle style) {
    return hasExtension(path, ".wav", style) || hasExtension(path, ".mp3", style);
}

SoundPacking::SoundPacking(FileSystem& fileSystem, std::string source, std::string target, const Originals* originals, bool strict)
    : FileConversion(fileSystem, fileSystem, std::move(source), std::move(target), false), originals_(originals), strict_(strict) {}

namespace {

// True when sound holds exactly the bytes of container from offset on.
bool sameBytes(InputFile& sound, InputFile& container, std::uint64_t offset) {
    if (container.size() < offset || container.size() - offset != sound.size()) return false;
    constexpr std::size_t kPiece = 64 * 1024;
    std::vector<std::uint8_t> a(kPiece), b(kPiece);
    for (std::uint64_t at = 0; at < sound.size();) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, sound.size() - at));
        if (sound.readAt(at, {a.data(), n}) != n) throw changedWhileRead(sound.path());
        if (container.readAt(offset + at, {b.data(), n}) != n) throw changedWhileRead(container.path());
        if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin())) return false;
        at += n;
    }
    return true;
}

}  // namespace

std::string SoundPacking::compareWithOriginal(const std::string& sourcePath, const sound::SoundFacts& facts, ConvertedFile& file) {
    if (originals_ != nullptr) {
        const std::optional<Originals::Original> found = originals_->find(relativePart(sourcePath, source_), style_);
        if (!found) {
            file.isNew = true;
        } else {
            const std::unique_ptr<InputFile> original = found->fileSystem->openForReading(found->path);
            const std::uint64_t at = found->soundAt;
            if (sameBytes(*file.input, *original, at)) {
                file.sameAsOriginal = true;
                return {};
            }
            const std::uint64_t payloadSize = original->size() > at ? original->size() - at : 0;
            const sound::SoundFacts originalFacts = sound::examineSound(
                [&original, at](std::uint64_t offset, std::span<std::uint8_t> into) { return original->readAt(offset + at, into); },
                payloadSize);
            const std::string format = soundFormat(facts), originalFormat = soundFormat(originalFacts);
            // The original's own format is what the game plays, whatever it is.
            return format == originalFormat ? std::string() : format + "; the original: " + originalFormat;
        }
    }
    const std::string why = unlikelyToPlay(facts);
    return why.empty() ? why : soundFormat(facts) + ": the game is unlikely to play " + why;
}

sound::SoundFacts recognizeSound(InputFile& input) {
    std::array<std::uint8_t, 4096> head;  // filled by the read, as far as it reaches
    // Sizes from one view of the file: the one it had when it was opened.
    const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), input.size()));
    const std::size_t headSize = input.readAt(0, std::span(head).first(asked));
    if (headSize < asked) throw changedWhileRead(input.path());
    sound::SoundFacts facts = sound::examineSound(headThenFile(std::span(head.data(), headSize), head.size(), input), input.size());
    if (facts.kind == sound::Kind::Unknown) throw std::runtime_error("not a sound: " + facts.problems.front());
    return facts;
}

void SoundPacking::prepare(const std::string& sourcePath, ConvertedFile& file) {
    file.input = fileSystem_.openForReading(sourcePath);
    // Only sounds are packed: a text renamed ".wav" or an empty file would make a container the game cannot play.
    const sound::SoundFacts facts = recognizeSound(*file.input);
    for (const std::string& problem : facts.problems) file.warning += (file.warning.empty() ? "" : "; ") + problem;
    if (const std::string format = compareWithOriginal(sourcePath, facts, file); !format.empty()) {
        if (strict_) throw std::runtime_error(format);
        file.warning += (file.warning.empty() ? "" : "; ") + format;
    }
    if (file.sameAsOriginal) {
        file.input.reset();
        return;
    }

    nameOutput(file, changeExtension(relativePart(sourcePath, source_), ".smf", style_));
    file.descriptorPath = changeExtension(file.outputPath, ".bsc", style_);
    file.descriptor = bsc::buildDescriptor(descriptorNameBytes(baseName(sourcePath, style_)));
    file.bytes = smf::kHeaderSize + file.input->size();
    // Never onto an input: a target folder that is the source, reached through a link, say.
    for (const std::string* output : {&file.outputPath, &file.descriptorPath})
        if (fileSystem_.sameFile(*output, sourcePath))
            throw FileError("Cannot pack file " + sourcePath + " onto itself", *output,
                            "the container or descriptor would replace the sound being packed");
}

void SoundPacking::writeOutputs(ConvertedFile& file) {
    // Container first, then descriptor, each whole or nothing, as a single sound is packed.
    const OutputWrite written = writeOutput(file, file.outputPath, {file.input.get(), 0, smf::kHeader});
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
