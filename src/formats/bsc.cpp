#include "formats/bsc.h"

#include <algorithm>

namespace tamblet::bsc {

std::vector<std::uint8_t> buildDescriptor(std::string_view name) {
    std::vector<std::uint8_t> descriptor(kTemplateSize + name.size());
    std::copy(kTemplate.begin(), kTemplate.end(), descriptor.begin());
    std::copy(name.begin(), name.end(), descriptor.begin() + kTemplateSize);
    // Only the low byte is written; the three bytes above it keep the template's zeros.
    descriptor[kNameLengthOffset] = static_cast<std::uint8_t>(name.size() & 0xFF);
    return descriptor;
}

DescriptorFacts examineDescriptor(std::span<const std::uint8_t> bytes) {
    DescriptorFacts facts;
    if (bytes.size() < kTemplateSize || !std::equal(kTemplate.begin(), kTemplate.begin() + kNameLengthOffset, bytes.begin())) {
        facts.problems.push_back("not the game's descriptor: its first " + std::to_string(kNameLengthOffset) +
                                 " bytes are not the game's");
        return facts;
    }
    // The game reads the name's length from one byte; the name is the rest of the file.
    const std::size_t stated = bytes[kNameLengthOffset];
    facts.name.assign(reinterpret_cast<const char*>(bytes.data()) + kTemplateSize, bytes.size() - kTemplateSize);
    if (stated != (facts.name.size() & 0xFF))
        facts.problems.push_back("its name is " + std::to_string(facts.name.size()) + " bytes long, but " + std::to_string(stated) +
                                 " are stated");
    return facts;
}

}  // namespace tamblet::bsc
