#pragma once
// Reading a file's facts from the first bytes already read, and from the open
// file only for what lies beyond them.
#include <algorithm>
#include <span>

#include "formats/sound_facts.h"
#include "platform/file_system.h"

namespace tamblet {

// head holds the first bytes of file; when it is shorter than wholeAt, it
// holds the whole file.
inline sound::ReadAt headThenFile(std::span<const std::uint8_t> head, std::size_t wholeAt, InputFile& file) {
    return [head, wholeAt, &file](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        const bool wholeFile = head.size() < wholeAt;
        if (!wholeFile && offset + into.size() > head.size()) return file.readAt(offset, into);
        if (offset >= head.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), head.size() - offset);
        std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
        return n;
    };
}

}  // namespace tamblet
