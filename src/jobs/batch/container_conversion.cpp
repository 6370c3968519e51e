#include "jobs/batch/container_conversion.h"

#include <algorithm>
#include <array>

#include "formats/smf.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {

ContainerConversion::ContainerConversion(FileSystem& sources, FileSystem& fileSystem, std::string source, std::string target,
                                         const ContainerInspector& inspect, bool keepExisting)
    : FileConversion(sources, fileSystem, std::move(source), std::move(target), keepExisting), inspect_(inspect) {}

void ContainerConversion::prepare(const std::string& sourcePath, ConvertedFile& file) {
    // Only the header and the kind byte are read here; the payload goes from file to file.
    file.input = sources_.openForReading(sourcePath);
    // Its head, then all of it after the header: unless an output already
    // there may be kept, when most files are only looked at (a second run).
    if (!keepsExisting()) file.input->willReadWhole();
    // One read for the kind byte and, when someone looks into the container, its first bytes.
    std::array<std::uint8_t, kInspectedHead> head;  // filled by the read, as far as it reaches
    // Every size is the one the file had when it was opened: a file that grows
    // meanwhile must not make a short container pass, nor its payload's size wrap.
    const std::uint64_t size = file.input->size();
    const std::size_t asked = inspect_ ? head.size() : smf::kHeaderSize + 1;
    const std::size_t headSize =
        file.input->readAt(0, std::span(head).first(static_cast<std::size_t>(std::min<std::uint64_t>(asked, size))));
    if (headSize < std::min<std::uint64_t>(asked, size)) throw changedWhileRead(sourcePath);
    if (inspect_) file.warning = inspect_(sourcePath, std::span(head.data(), headSize), *file.input);
    const smf::Unwrapped container = smf::unwrap(std::span(head.data(), std::min(headSize, smf::kHeaderSize + 1)));
    file.bytes = size - smf::kHeaderSize;
    nameOutput(file, changeExtension(relativePart(sourcePath, source_), smf::outputExtension(container.kind), style_));
}

void ContainerConversion::writeOutputs(ConvertedFile& file) {
    writeOutput(file, file.outputPath, {file.input.get(), smf::kHeaderSize, {}});
}

}  // namespace tamblet
