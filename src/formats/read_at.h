#pragma once
// How the sound readers take their bytes: a function that reads at an offset,
// over a file from some offset on (a container's sound after its header, an
// archive's member) or over bytes in memory.
#include <cstdint>
#include <functional>
#include <span>

#include "platform/file_system.h"

namespace tamblet::sound {

// Reads up to into.size() bytes from offset; fewer at the end of what it can read.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// A ReadAt over bytes in memory (which must outlive it).
ReadAt readerOver(std::span<const std::uint8_t> bytes);

// A ReadAt over file's bytes from start on (the file must outlive it).
ReadAt readerOf(InputFile& file, std::uint64_t start = 0);

}  // namespace tamblet::sound
