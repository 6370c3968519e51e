#pragma once
// Mod packages as mod sites carry them besides zips: .7z and .rar, read
// with libarchive where the build has it (Linux). Entries are read through
// once for their names, kinds and sizes, then unpacked in their order.
#include <memory>
#include <string>

#include "formats/zip_package.h"

namespace tamblet {

/// Throws cannotRead(path, why) for a package that is damaged or cannot be read.
std::unique_ptr<PackageReader> openSevenZipOrRar(sound::ReadAt read, std::uint64_t size, const std::string& path);

}  // namespace tamblet
