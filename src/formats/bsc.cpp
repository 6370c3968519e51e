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

}  // namespace tamblet::bsc
