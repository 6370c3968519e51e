/*
 * Lists a mod's files on disk as pairs of digest and path, writes such a list as text and reads it
 * back. A fresh listing from modFiles and one from parseManifest have the same form, so the two
 * can be compared entry by entry. Listed paths use "/" on every system, and installedPath turns
 * one back into a path that can be opened.
 */
#include "jobs/mods/mod_manifest.h"

#include <algorithm>
#include <stdexcept>

#include "formats/sha256.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/module_record.h"
#include "platform/path_text.h"

namespace tamblet {

std::string installedPath(const std::string& installFolder, const std::string& path, PathStyle style) {
    std::string local = path;
    for (char& c : local)
        if (c == '/' || c == '\\') c = folderSeparator(style);
    return withFinalSeparator(installFolder, style) + local;
}

std::string fileText(FileSystem& files, const std::string& path) {
    ByteBuffer bytes;
    files.readFile(path, bytes);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string fileDigest(FileSystem& files, const std::string& path) {
    const std::unique_ptr<InputFile> input = files.openForReading(path);
    Sha256 hash;
    std::vector<std::uint8_t> part(1 << 20);
    for (std::uint64_t at = 0; at < input->size();) {
        const std::size_t got = input->readAt(at, part);
        // readAt may give less than asked, so at moves on by what came. Nothing before the
        // expected size means the file has shrunk; without the throw the loop would never end.
        if (got == 0) throw changedWhileRead(path);
        hash.update({part.data(), got});
        at += got;
    }
    return hash.hexDigest();
}

std::vector<ManifestEntry> modFiles(FileSystem& files, const std::string& installFolder, const std::string& name) {
    const PathStyle style = files.style();
    std::vector<ManifestEntry> entries;
    // The entry takes the module's name as it is spelled on disk, which may differ in case from
    // name. A folder called NAME.module is passed over.
    if (const std::optional<std::string> module = pathIgnoringCase(files, installFolder, name + ".module");
        module && files.whatStandsAt(*module).kind == StandingEntry::File)
        entries.push_back({fileDigest(files, *module), std::string(fileNamePart(*module, style))});
    if (const std::optional<std::string> folder = pathIgnoringCase(files, installFolder, name)) {
        const std::string top(fileNamePart(*folder, style));
        for (const ArchiveSource& file : filesBelow(files, *folder)) {
            std::string relative = top + "/" + file.memberPath;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            // The manifest cannot list itself: writing its own digest into it would change that
            // digest.
            if (asciiLowerCase(relative) == asciiLowerCase(top + "/" + kManifestName)) continue;
            // The record of another mod's module as it was is the player's own, never a file of the mod.
            if (relative.find('/', top.size() + 1) == std::string::npos && isModuleRecordName(relative.substr(top.size() + 1))) continue;
            // Only records directly in the mod's folder were skipped above; a file of such a name
            // further down is listed.
            entries.push_back({fileDigest(files, file.filePath), relative});
        }
    }
    // Sorted by path, the same files give the same text in whatever order the folder was listed.
    std::sort(entries.begin(), entries.end(), [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
    return entries;
}

std::string manifestText(const std::vector<ManifestEntry>& entries) {
    std::string text;
    for (const ManifestEntry& entry : entries) text += entry.digest + "  " + entry.path + "\n";
    return text;
}

std::vector<ManifestEntry> parseManifest(std::string_view text) {
    std::vector<ManifestEntry> entries;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a line feed ends at the text's end; at then becomes size + 1 and the
        // loop stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // 64 digits and two spaces make 66, so a longer line has at least one character of path.
        // Upper-case digits are refused.
        const bool hex = line.size() > 66 && std::all_of(line.begin(), line.begin() + 64, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
        if (!hex || line.substr(64, 2) != "  ") throw std::runtime_error("line " + std::to_string(number) + " is not \"DIGEST  PATH\"");
        entries.push_back({std::string(line.substr(0, 64)), std::string(line.substr(66))});
    }
    return entries;
}

}  // namespace tamblet
