/*
 * Examines one file by its extension, as a descriptor, a container or else a plain sound, and
 * gathers the findings in a FileReport. The problems of all three end up in facts.problems, so a
 * caller can look in one place. Failures to open, read or decode become part of the report instead
 * of reaching the caller. Loudness is a second pass that opens the file again and decodes it
 * whole.
 */
#include "jobs/sounds/file_report.h"

#include <algorithm>

#include "audio/edit_checks.h"
#include "audio/sound_conversion.h"
#include "formats/sound_format.h"
#include "jobs/sounds/sound_source.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {

// The order matters: an unreadable file may have no facts beyond its problems, and a descriptor
// leaves the payload unfilled, so both are settled before the payload's format is asked for.
std::string kindName(const FileReport& report) {
    if (report.unreadable) return "unreadable";
    if (report.descriptor) return "BSC";
    return sound::formatOf(report.facts.payload).kindName();
}

FileReport examineFile(FileSystem& fileSystem, const std::string& path, std::string shownPath, bool loudness) {
    FileReport report;
    report.path = std::move(shownPath);
    // Set before the file is opened, so an unreadable ".smf" is still reported as a container.
    report.container = hasExtension(path, ".smf", fileSystem.style());
    try {
        const std::unique_ptr<InputFile> input = fileSystem.openForReading(path);
        const sound::ReadAt read = sound::readerOf(*input);
        if (hasExtension(path, ".bsc", fileSystem.style())) {
            // A descriptor is small: the template and a name.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(input->size(), 1 << 16)));
            // At most 65536 bytes are asked for, whatever the file's size. Cutting the buffer to
            // what was read keeps the zeros it was filled with out of the examination.
            bytes.resize(input->readAt(0, bytes));
            report.descriptor = bsc::examineDescriptor(bytes);
            report.facts.problems = report.descriptor->problems;
        } else if (report.container) {
            report.facts = smf::examineContainer(read, input->size());
            report.warnings = report.facts.warnings;
        } else {
            report.facts.payload = sound::examineSound(read, input->size());
            report.facts.problems = report.facts.payload.problems;
        }
        // pack-folder's warning, where a modder looks before packing.
        if (!report.descriptor)
            if (const std::string why = sound::unlikelyToPlay(sound::formatOf(report.facts.payload)); !why.empty())
                report.warnings.push_back("the game is unlikely to play " + why);
    } catch (const std::exception& failure) {
        report.unreadable = true;
        // The same words go to the payload and to the file's own problems, replacing what was
        // there. Returning here also keeps the loudness pass from trying the file again.
        report.facts.payload.problems = {describeFailure(failure)};
        report.facts.problems = report.facts.payload.problems;
        return report;
    }
    // A descriptor has no sound to measure, and a payload of unknown kind is not handed to a
    // decoder.
    if (loudness && !report.descriptor && report.facts.payload.kind != sound::Kind::Unknown) {
        try {
            const std::unique_ptr<sound::SoundDecoder> decoder = decoderFor(fileSystem.openForReading(path), report.container);
            const audio::SoundShape shape = audio::measureShape(*decoder);
            report.loudness = shape.loudness;
            // The checks of an edit, of the sound alone: as if the original started and ended in silence.
            report.checks = audio::checkEdit(shape, nullptr);
            for (const audio::EditFinding& finding : report.checks) report.warnings.push_back(finding.words);
        } catch (const std::exception& failure) {
            // Added to the problems, not put in their place: the facts from the first pass still
            // hold, and the file does not count as unreadable.
            report.facts.problems.push_back("its loudness could not be measured: " + describeFailure(failure));
        }
    }
    return report;
}

}  // namespace tamblet
