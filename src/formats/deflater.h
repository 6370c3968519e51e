#pragma once
// Whole-buffer zlib streams with libdeflate: the members of the archives we
// write are compressed in one call each, several times zlib's own speed for
// the same size. One Deflater per thread.
#include <cstdint>
#include <span>
#include <vector>

struct libdeflate_compressor;

namespace tamblet {

class Deflater {
public:
    /// level: 1 (fastest) to 12 (smallest); 6 gives about zlib's default size.
    explicit Deflater(int level = 6);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// Appends the zlib stream of bytes to out when it is smaller than bytes
    /// themselves; returns its size, or 0 (out as it was) when it is not.
    std::size_t compressSmaller(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

private:
    libdeflate_compressor* compressor_;
};

// CRC-32 (the zlib polynomial) of bytes, continuing from crc.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace tamblet
