/*
 * Supplies the Win32 file system, registry and start folder, and converts sound names from UTF-8
 * through UTF-16 to the ANSI code page.
 */
#include <windows.h>

#include <stdexcept>

#include "platform/native.h"
#include "platform/win32_text.h"
#include "platform/win32_file_system.h"
#include "platform/win32_registry.h"

namespace tamblet {

std::unique_ptr<FileSystem> makeNativeFileSystem() { return std::make_unique<Win32FileSystem>(); }
std::unique_ptr<Registry> makeNativeRegistry() { return std::make_unique<Win32Registry>(); }
std::string startFolder() { return "C:\\"; }

std::string descriptorNameBytes(const std::string& utf8Name) {
    const std::wstring wide = win32::widen(utf8Name);
    // WideCharToMultiByte fails on a length of zero, so an empty name returns early.
    if (wide.empty()) return {};
    BOOL lost = FALSE;
    // This call only measures; the second fills a buffer of that size. The flag keeps a letter
    // from silently becoming a similar one, so that lost reports it.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, &lost);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), bytes.data(), length, nullptr,
                        &lost);
    // A name written with "?" in place of its letters would name another sound.
    if (lost) throw std::runtime_error("The name " + utf8Name + " cannot be written in this system's code page; rename the descriptor");
    return bytes;
}

}  // namespace tamblet
