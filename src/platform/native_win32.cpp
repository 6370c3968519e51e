#include "platform/native.h"
#include "platform/win32_file_system.h"
#include "platform/win32_registry.h"

namespace tamblet {

std::unique_ptr<FileSystem> makeNativeFileSystem() { return std::make_unique<Win32FileSystem>(); }
std::unique_ptr<Registry> makeNativeRegistry() { return std::make_unique<Win32Registry>(); }
std::string startFolder() { return "C:\\"; }

}  // namespace tamblet
