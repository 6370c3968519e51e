#include "formats/smf.h"

#include <algorithm>

namespace tamblet::smf {

Unwrapped unwrap(std::span<const std::uint8_t> container) {
    if (container.size() < kHeaderSize) throw TruncatedContainer();
    Unwrapped result;
    result.payload = container.subspan(kHeaderSize);
    if (!result.payload.empty()) result.kind = result.payload.front();
    return result;
}

std::string_view outputExtension(std::optional<std::uint8_t> kind) {
    return kind == kWaveKind ? ".wav" : ".mp3";
}

std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> sound) {
    std::vector<std::uint8_t> container(kHeaderSize + sound.size());
    std::copy(kHeader.begin(), kHeader.end(), container.begin());
    std::copy(sound.begin(), sound.end(), container.begin() + kHeaderSize);
    return container;
}

}  // namespace tamblet::smf
