/*
 * Chooses the package reader from the first bytes of the data, not from the name in path. A 7z or
 * RAR signature goes to their common reader, or throws when the build lacks it; everything else
 * goes to ZipReader.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "formats/seven_zip_rar_package.h"
#include "formats/zip_package.h"
#include "platform/file_error.h"

namespace tamblet {

std::unique_ptr<PackageReader> openPackage(sound::ReadAt read, std::uint64_t size, const std::string& path) {
    std::array<std::uint8_t, 8> head{};
    // An empty package is not read at all, and a short one is asked only for the bytes it has.
    // Fewer than 6 bytes match neither signature.
    const std::size_t got = size == 0 ? 0 : read(0, std::span(head.data(), static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), size))));
    const bool sevenZip = got >= 6 && std::memcmp(head.data(), "7z\xBC\xAF\x27\x1C", 6) == 0;
    const bool rar = got >= 6 && std::memcmp(head.data(), "Rar!\x1A\x07", 6) == 0;
    if (sevenZip || rar) {
        if (!readsSevenZipAndRar())
            throw cannotRead(path, std::string("it is a ") + (sevenZip ? ".7z" : ".rar") +
                                       " package, which this build does not read: unpack it and pack its files into a zip");
        return openSevenZipOrRar(std::move(read), size, path);
    }
    return std::make_unique<ZipReader>(std::move(read), size, path);
}

}  // namespace tamblet
