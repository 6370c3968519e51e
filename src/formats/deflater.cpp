#include "formats/deflater.h"

#include <libdeflate.h>

#include <new>

namespace tamblet {

Deflater::Deflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
    if (compressor_ == nullptr) throw std::bad_alloc();
}

Deflater::~Deflater() { libdeflate_free_compressor(compressor_); }

std::size_t Deflater::compressSmaller(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    if (bytes.empty()) return 0;
    const std::size_t at = out.size();
    // Room for one byte less than the bytes themselves: a stream that does not fit is no gain.
    out.resize(at + bytes.size() - 1);
    const std::size_t size = libdeflate_zlib_compress(compressor_, bytes.data(), bytes.size(), out.data() + at, bytes.size() - 1);
    out.resize(at + size);
    return size;
}

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace tamblet
