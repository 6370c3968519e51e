#pragma once
// A mod package installed into the game's folder, and a mod removed from it.
// install checks the package whole before it touches the install: entries
// (no path that leaves the mod's folder, no link, no encryption, sizes
// bounded: a zip bomb is refused, not unpacked), the manifest's digests, the
// module, the name (not the game's or another mod's); then it writes with
// backups, verifies every archive written and takes the install back whole
// when one is damaged. remove takes away exactly what the mod's manifest
// names (a file changed since is kept and named), and its sections from
// any module it was added to.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobs/seams/abort_flag.h"
#include "platform/file_system.h"

namespace tamblet {

// What a package may hold at most.
struct PackageLimits {
    std::uint64_t packageBytes = 4ull << 30;    // the zip itself
    std::uint64_t unpackedBytes = 16ull << 30;  // every entry unpacked
    std::size_t entries = 200000;
    std::uint64_t ratio = 200;                  // unpacked to packed, for entries above 1 MiB
};

struct InstallRequest {
    std::string package;        // the zip
    std::string installFolder;  // the game's
    std::string into;           // a gameplay mod whose module gets the package's data sections ("" for a mod of its own)
    PackageLimits limits;
};

struct InstallOutcome {
    std::string name;                   // the mod's
    std::string startName;              // what follows -mod on the game's command line
    std::vector<std::string> written;   // files written or replaced
    std::vector<std::string> unchanged; // files that held the package's bytes already
    std::vector<std::string> removed;   // files of an earlier version the package no longer holds, moved into the backups
    std::string backupFolder;           // where replaced files were kept ("" for none)
};

/// Throws ModRefused (the package failed its check: nothing was changed),
/// FileError (a file could not be written: what was written is taken back),
/// PackingStopped when abort is set.
InstallOutcome installMod(FileSystem& files, const InstallRequest& request, const std::function<void(const std::string&)>& log,
                          const AbortFlag& abort);

struct RemovalOutcome {
    std::vector<std::string> removed;  // files taken away
    std::vector<std::string> kept;     // files changed since the mod was made: left, with the reason
    std::vector<std::string> modules;  // modules the mod's sections were taken out of
    std::string backupFolder;          // where those modules' earlier text was kept ("" for none)
};

/// Throws ModRefused for a mod Tamblet did not make (or none of that name), FileError.
RemovalOutcome removeMod(FileSystem& files, const std::string& installFolder, const std::string& name,
                         const std::function<void(const std::string&)>& log);

}  // namespace tamblet
