#include "jobs/container_conversion.h"

#include <algorithm>
#include <array>

#include "formats/smf.h"
#include "platform/path_text.h"

namespace tamblet {

ContainerConversion::ContainerConversion(FileSystem& fileSystem, std::string source, std::string target,
                                         const ContainerInspector& inspect, bool keepExisting)
    : FileConversion(fileSystem, std::move(source), std::move(target), keepExisting), inspect_(inspect) {}

void ContainerConversion::prepare(const std::string& sourcePath, ConvertedFile& file) {
    // Only the header and the kind byte are read here; the payload goes from file to file.
    file.input = fileSystem_.openForReading(sourcePath);
    // One read for the kind byte and, when someone looks into the container, its first bytes.
    std::array<std::uint8_t, kInspectedHead> head;  // filled by the read, as far as it reaches
    const std::size_t headSize = file.input->readAt(0, std::span(head).first(inspect_ ? head.size() : smf::kHeaderSize + 1));
    if (inspect_) file.warning = inspect_(sourcePath, std::span(head.data(), headSize), *file.input);
    const smf::Unwrapped container = smf::unwrap(std::span(head.data(), std::min(headSize, smf::kHeaderSize + 1)));
    file.bytes = file.input->size() - smf::kHeaderSize;
    nameOutput(file, changeExtension(relativePart(sourcePath, source_), smf::outputExtension(container.kind), style_));
}

void ContainerConversion::writeOutputs(ConvertedFile& file) {
    fileSystem_.writeFileFrom(file.outputPath, *file.input, smf::kHeaderSize);
}

}  // namespace tamblet
