#pragma once
// The file system, registry and start folder of the system the program runs on.
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/registry.h"

namespace tamblet {

std::unique_ptr<FileSystem> makeNativeFileSystem();

// Where the game's install folder is recorded: the Windows registry, or on
// Linux the registries of Wine and Proton prefixes.
std::unique_ptr<Registry> makeNativeRegistry();

// The bytes of a sound's name as the game reads them from a descriptor: the
// system's ANSI code page on Windows (where the game runs), UTF-8 elsewhere.
// Throws when the code page has no characters for the name.
std::string descriptorNameBytes(const std::string& utf8Name);

// The folder proposed when the game is not found: "C:\" on Windows, the
// user's home folder elsewhere.
std::string startFolder();

}  // namespace tamblet
