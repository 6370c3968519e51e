/*
 * Reads a mod's source folder and sorts what lies in it. Sound containers and descriptors are
 * opened and checked, and go to files if they pass or to broken with a reason if they do not.
 * Files with other extensions are sorted by name alone, without being opened. One bad file does
 * not end the reading, so the result can report them together.
 */
#include "jobs/mods/mod_source.h"

#include <algorithm>

#include "formats/container_facts.h"
#include "formats/read_at.h"
#include "formats/smf.h"
#include "formats/sound_decoder.h"
#include "formats/sound_file_name.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// The container's sound, or why the game could not play it.
std::string containerProblem(FileSystem& files, const std::string& path, sound::SoundFormat& format) {
    // Goes from the cheapest test to the dearest: header, known format, then a decoder. An empty
    // return means that no problem was found, and format is then filled in for the planning.
    const std::unique_ptr<InputFile> input = files.openForReading(path);
    const smf::ContainerFacts facts = smf::examineContainer(sound::readerOf(*input), input->size());
    if (!facts.gameHeader) return "not a sound container: its first 12 bytes are not the container's header";
    format = sound::formatOf(facts.payload);
    if (!format.known)
        return "its sound cannot be read" + (facts.problems.empty() ? std::string(": no format the game plays") : ": " + facts.problems.front());
    try {
        // The decoder is built only to see whether that throws, and is dropped at once.
        sound::decoderOver(*input, smf::kHeaderSize);
    } catch (const std::exception& failure) {
        return std::string("its sound cannot be read: ") + failure.what();
    }
    return "";
}

std::string descriptorProblem(FileSystem& files, const std::string& path) {
    const std::unique_ptr<InputFile> input = files.openForReading(path);
    std::uint8_t magic[4] = {};
    // A file shorter than four bytes fails on the count, before its bytes are compared.
    if (input->readAt(0, magic) != 4 || std::string(reinterpret_cast<const char*>(magic), 4) != "sbhs")
        return "not a sound descriptor: it does not begin as the game's do";
    return "";
}

}  // namespace

std::size_t ModSource::containers() const {
    return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [](const ModSourceFile& f) { return f.container; }));
}

ModSource readModSource(FileSystem& files, const std::string& folder) {
    ModSource source;
    for (ArchiveSource& found : filesBelow(files, folder, &source.unlisted)) {
        const bool container = hasExtension(found.filePath, ".smf", PathStyle::Windows);
        const bool descriptor = hasExtension(found.filePath, ".bsc", PathStyle::Windows);
        if (!container && !descriptor) {
            (isSoundFileName(found.filePath, PathStyle::Windows) ? source.unpacked : source.others).push_back(found.filePath);
            continue;
        }
        // The found entry is moved from here, so later steps must take the path from file. A
        // descriptor keeps the default format.
        ModSourceFile file{std::move(found), container, {}};
        std::string problem;
        try {
            problem = container ? containerProblem(files, file.file.filePath, file.format) : descriptorProblem(files, file.file.filePath);
        } catch (const FileError& failure) {
            // Only the reason is taken, as the path is put in front below. Exceptions of other
            // types are not caught here and end the reading.
            problem = failure.reason();
        }
        if (!problem.empty()) source.broken.push_back(file.file.filePath + ": " + problem);
        else source.files.push_back(std::move(file));
    }
    return source;
}

}  // namespace tamblet
