/*
 * Supplies the POSIX file system, a Wine registry set up from the environment, and the start
 * folder; descriptor names stay UTF-8.
 */
#include <cstdlib>

#include "platform/native.h"
#include "platform/posix_file_system.h"
#include "platform/wine_registry.h"

namespace tamblet {

std::unique_ptr<FileSystem> makeNativeFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::unique_ptr<Registry> makeNativeRegistry() {
    return std::make_unique<wine::WineRegistry>(wine::WineRegistry::fromEnvironment());
}

std::string descriptorNameBytes(const std::string& utf8Name) { return utf8Name; }

std::string startFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives "/", which stays as it is; "/home/me" becomes "/home/me/".
    return withFinalSeparator(home != nullptr && *home != '\0' ? home : "/", PathStyle::Posix);
}

}  // namespace tamblet
