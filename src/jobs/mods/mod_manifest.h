#pragma once
// A mod's manifest: every file the mod put into the game's folder, with its
// SHA-256, in the mod's own folder (NAME\tamblet-manifest.sha256; the game
// reads nothing there). It is what a package is checked against, and the
// record remove-mod removes by. Its lines are "DIGEST  PATH", the path
// relative to the game's folder with "/" between folders, as sha256sum
// writes them: "sha256sum -c" in the game's folder checks an install.
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tamblet {

inline constexpr const char* kManifestName = "tamblet-manifest.sha256";
// A pack made for another mod's module carries the data sections to add to it here.
inline constexpr const char* kPackSectionsName = "tamblet-pack.module";
// What a package tells its player, in the mod's folder.
inline constexpr const char* kPackageReadmeName = "README.txt";

struct ManifestEntry {
    std::string digest;  // SHA-256, lower-case hex
    std::string path;    // below the game's folder, "/" between folders
    bool operator==(const ManifestEntry&) const = default;
};

/// The mod's files in installFolder: NAME.module where it has one of its own,
/// and every file below the folder NAME but the manifest itself and the
/// records of other modules as they were (module_record.h), in name
/// order, with their digests. Throws FileError.
std::vector<ManifestEntry> modFiles(FileSystem& files, const std::string& installFolder, const std::string& name);

std::string manifestText(const std::vector<ManifestEntry>& entries);

/// The manifest's entries; throws std::runtime_error naming the line that is not "DIGEST  PATH".
std::vector<ManifestEntry> parseManifest(std::string_view text);

/// The digest of the file at path, read in parts. Throws FileError.
std::string fileDigest(FileSystem& files, const std::string& path);

/// path (below installFolder, "/" or a module's "\\" between folders) as a path of this system.
std::string installedPath(const std::string& installFolder, const std::string& path, PathStyle style);

/// The whole file at path as text (a manifest, a pack's sections). Throws FileError.
std::string fileText(FileSystem& files, const std::string& path);

}  // namespace tamblet
