#include "formats/seven_zip_rar_package.h"
#include "platform/file_error.h"

namespace tamblet {

// This build reads zip packages only (the Windows build has no libarchive).
bool readsSevenZipAndRar() { return false; }

std::unique_ptr<PackageReader> openSevenZipOrRar(sound::ReadAt, std::uint64_t, const std::string& path) {
    throw cannotRead(path, "this build reads zip packages only");
}

}  // namespace tamblet
