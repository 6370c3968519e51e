/*
 * Puts bytes in memory and an open file behind the same offset-based read function, each holding
 * only a view or a reference.
 */
#include "formats/read_at.h"

#include <algorithm>
#include <cstring>

namespace tamblet::sound {

ReadAt readerOver(std::span<const std::uint8_t> bytes) {
    return [bytes](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        // Tested first so that the subtraction below cannot wrap.
        if (offset >= bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), bytes.size() - offset);
        std::memcpy(into.data(), bytes.data() + offset, n);
        return n;
    };
}

ReadAt readerOf(InputFile& file, std::uint64_t start) {
    return [&file, start](std::uint64_t offset, std::span<std::uint8_t> into) { return file.readAt(start + offset, into); };
}

}  // namespace tamblet::sound
