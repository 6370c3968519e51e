/*
 * Finds the game's recorded install folder in Wine and Proton prefixes and turns Windows paths
 * into Linux ones. findPrefixes gathers the candidates, readInstallDir reads each one's system.reg
 * and tests the sound folder through mapWindowsPath, and the choice is kept in the object.
 * explainNotFound and localFolder answer from that kept state, so readInstallDir has to run before
 * them.
 */
#include "platform/wine_registry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/wine_registry_file.h"
#include "platform/game_folders.h"

namespace tamblet::wine {
namespace fs = std::filesystem;
namespace {

// The game is a 32-bit program: its key lives below Wow6432Node in a 64-bit prefix.
constexpr std::string_view kSections[] = {
    "Software\\\\Wow6432Node\\\\THQ\\\\Company of Heroes",
    "Software\\\\THQ\\\\Company of Heroes",
};

// Folds only A to Z: "Sound" equals "SOUND", while accented letters must match byte for byte. The
// four-iterator std::equal also makes texts of different length unequal.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
    });
}

bool isFolder(const std::string& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// The Proton prefixes of one Steam library, by app id.
std::vector<std::string> protonPrefixes(const std::string& library) {
    std::vector<std::pair<unsigned long long, std::string>> found;
    std::error_code error;
    // A library without a compatdata folder sets error here, so the loop is skipped and the result
    // is empty.
    for (fs::directory_iterator it(library + "/steamapps/compatdata", error), end; !error && it != end; it.increment(error)) {
        const std::string prefix = it->path().string() + "/pfx";
        if (!isFolder(prefix)) continue;
        const std::string name = it->path().filename().string();
        const unsigned long long appId = std::strtoull(name.c_str(), nullptr, 10);
        found.emplace_back(appId, prefix);
    }
    // Directory order is unspecified, so sorting keeps the choice of prefix repeatable. Ids
    // compare as numbers, 90 before 100; a name that doesn't start with a number counts as 0 and
    // comes first, and equal ids fall back to the path.
    std::sort(found.begin(), found.end());
    std::vector<std::string> prefixes;
    for (auto& entry : found) prefixes.push_back(std::move(entry.second));
    return prefixes;
}

}  // namespace

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The quoted text at the start of rest, its escapes undone, and rest moved
// past it; nothing when rest holds no complete quoted text there.
std::optional<std::string> takeQuoted(std::string_view& rest) {
    if (rest.empty() || rest.front() != '"') return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == '"') {
            rest.remove_prefix(i + 1);
            return text;
        }
        // A backslash makes the next character literal, so "D:\\Games" yields D:\Games and an
        // escaped quote doesn't end the text.
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        text += rest[i];
    }
    return std::nullopt;
}

void skipBlanks(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
}

}  // namespace

// One linear pass per line: a damaged or hand-made file with very long lines
// costs time in proportion to its size and nothing more.
std::vector<std::string> steamLibraryPaths(const std::string& vdfFile) {
    std::vector<std::string> paths;
    // A file that cannot be opened makes the first getline fail, which gives an empty list rather
    // than an error.
    std::ifstream in(vdfFile, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::string_view rest = line;
        skipBlanks(rest);
        const std::optional<std::string> key = takeQuoted(rest);
        // Only a line whose first quoted text is the key counts: "path" followed by "/mnt/games"
        // on the same line yields /mnt/games.
        if (!key || !sameIgnoringCase(*key, "path")) continue;
        skipBlanks(rest);
        if (std::optional<std::string> path = takeQuoted(rest)) paths.push_back(std::move(*path));
    }
    return paths;
}

std::vector<std::string> findPrefixes(const std::string& homeText, const std::optional<std::string>& winePrefix) {
    std::string home = homeText;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    std::vector<std::string> candidates;
    if (winePrefix && !winePrefix->empty()) candidates.push_back(*winePrefix);
    candidates.push_back(home + "/.wine");

    std::vector<std::string> libraries = {home + "/.steam/steam", home + "/.local/share/Steam"};
    // The count is fixed before the loop because the body appends to libraries: added libraries
    // are not searched for further lists. Indexing also stays valid when push_back moves the
    // elements.
    for (std::size_t i = 0, defaults = libraries.size(); i < defaults; ++i)
        for (const std::string& path : steamLibraryPaths(libraries[i] + "/steamapps/libraryfolders.vdf")) libraries.push_back(path);
    std::set<std::string> seenLibraries;
    for (const std::string& library : libraries) {
        std::error_code error;
        const fs::path real = fs::canonical(library, error);
        // canonical fails for a folder that doesn't exist, which drops it. Comparing real paths
        // keeps a library reached both directly and through a link from being scanned twice.
        if (error || !seenLibraries.insert(real.string()).second) continue;
        for (std::string& prefix : protonPrefixes(library)) candidates.push_back(std::move(prefix));
    }

    // Each prefix once, however it was reached.
    std::vector<std::string> prefixes;
    std::set<std::string> seen;
    for (const std::string& candidate : candidates) {
        std::error_code error;
        const fs::path real = fs::canonical(candidate, error);
        if (error || !fs::is_directory(real, error) || !seen.insert(real.string()).second) continue;
        // The candidate keeps the spelling it was reached by; the real path serves only to spot
        // duplicates.
        prefixes.push_back(candidate);
    }
    return prefixes;
}

std::optional<std::string> mapWindowsPath(const std::string& prefix, const std::string& windowsPath) {
    // Only a full path from a drive's root: "C:Games" is relative to that
    // drive's current folder, which has no meaning here.
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (windowsPath.size() < 3 || windowsPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(windowsPath[0])) ||
        !isSeparator(windowsPath[2]))
        return std::nullopt;
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
    std::error_code error;
    // Resolves the drive's link, "C:\Games" through dosdevices/c:, and fails when the prefix has
    // no such drive.
    const fs::path root = fs::canonical(prefix + "/dosdevices/" + drive + ":", error);
    if (error) return std::nullopt;

    std::string current = root.string();
    // A drive linked to "/" becomes an empty text, so appending "/" and "home" gives "/home" and
    // not "//home". rootLength is then 0.
    if (current.back() == '/') current.pop_back();
    const std::size_t rootLength = current.size();
    std::size_t start = 3;
    while (start <= windowsPath.size()) {
        // Without a further separator the end is the text's size, and start then moves one past
        // it, which ends the loop.
        const std::size_t end = std::min(windowsPath.find_first_of("\\/", start), windowsPath.size());
        const std::string component = windowsPath.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // Windows never climbs above a drive's root.
            if (current.size() > rootLength) current.erase(current.rfind('/'));
            continue;
        }
        // The exact spelling goes first: it saves listing the folder and wins when two names
        // differ only in case.
        if (fs::exists(current + "/" + component, error)) {
            current += "/" + component;
            continue;
        }
        // Windows names ignore case; the Linux folder may be spelled otherwise.
        std::optional<std::string> match;
        for (fs::directory_iterator it(current, error), last; !error && it != last; it.increment(error))
            if (sameIgnoringCase(it->path().filename().string(), component)) {
                match = it->path().filename().string();
                break;
            }
        if (!match) return std::nullopt;
        current += "/" + *match;
    }
    // Each component was found to exist, but the last may be a file; readInstallDir therefore
    // tests the result with isFolder. "C:\" alone gives the drive's root.
    return current + "/";
}

WineRegistry WineRegistry::fromEnvironment() {
    const char* home = std::getenv("HOME");
    const char* prefix = std::getenv("WINEPREFIX");
    // getenv may return null, which std::string must not be built from, so an unset HOME becomes
    // an empty text.
    return WineRegistry(home != nullptr ? home : "", prefix != nullptr ? std::optional<std::string>(prefix) : std::nullopt);
}

std::optional<std::string> WineRegistry::readInstallDir() {
    struct Found {
        std::string prefix;
        RegistryFileValue value;
    };
    std::optional<Found> first;
    prefixesSeen_ = findPrefixes(home_, winePrefix_);
    // Cleared before the search so that a failed or throwing read doesn't leave an earlier answer
    // behind.
    installDir_.reset();
    chosenPrefix_.clear();
    source_.clear();
    for (const std::string& prefix : prefixesSeen_) {
        RegistryFileValue value = readRegistryValue(prefix + "/system.reg", kSections, kInstallDirValue);
        // A key without the value still counts as found and can become the fallback.
        if (!value.keyFound) continue;
        Found found{prefix, std::move(value)};
        const auto sound = found.value.text ? mapWindowsPath(prefix, soundFolderOf(*found.value.text, PathStyle::Windows))
                                            : std::nullopt;
        if (sound && isFolder(*sound)) {
            first = std::move(found);
            break;
        }
        // Remembers the earliest prefix with the key while the search goes on for one whose sound
        // folder exists.
        if (!first) first = std::move(found);
    }
    if (!first) return std::nullopt;

    chosenPrefix_ = first->prefix;
    std::string key;  // the section name with its doubled backslashes undone
    // Each doubled backslash is copied once and its twin skipped, so Software\\THQ reads
    // Software\THQ.
    for (std::size_t i = 0; i < first->value.section.size(); ++i) {
        key += first->value.section[i];
        if (first->value.section[i] == '\\' && i + 1 < first->value.section.size() && first->value.section[i + 1] == '\\') ++i;
    }
    source_ = "Wine prefix " + first->prefix + ", key HKEY_LOCAL_MACHINE\\" + key + ", value " + kInstallDirValue;
    // Thrown only after chosenPrefix_ and source_ are set, so describeSource can still name the
    // key at fault.
    if (first->value.wrongKind) throw InvalidRegistryData(kInstallDirValue);
    // A key without the value gives an empty text, which callers can tell from nullopt, no key in
    // any prefix.
    installDir_ = first->value.text.value_or("");
    return installDir_;
}

std::string WineRegistry::explainNotFound() {
    if (prefixesSeen_.empty())
        return "no Wine or Proton prefix was found (looked at $WINEPREFIX, " + home_ + "/.wine and the Proton prefixes of " +
               home_ + "/.steam/steam, " + home_ + "/.local/share/Steam and their library folders)";
    if (!chosenPrefix_.empty() && installDir_) {
        if (installDir_->empty()) return source_ + " holds no install folder";
        const std::string sound = soundFolderOf(*installDir_, PathStyle::Windows);
        std::string text = "the recorded install folder " + *installDir_ + " (" + source_ + ") ";
        // "C:Games\CoH" means a folder below whatever is current on drive C: of
        // the program that reads it; no game installer writes that.
        const std::string& dir = *installDir_;
        // mapWindowsPath refuses such a path too, so it is caught first to give the precise
        // reason. The size test covers a bare "C:", where dir[2] would be past the last character.
        if (dir.size() >= 2 && dir[1] == ':' && (dir.size() == 2 || (dir[2] != '\\' && dir[2] != '/')))
            return text + "is relative to its drive's current folder (no \\ after " + dir.substr(0, 2) +
                   "): that is not a usable install folder";
        const std::optional<std::string> mapped = mapWindowsPath(chosenPrefix_, *installDir_);
        if (mapped) return text + "is " + *mapped + ", but neither it nor its sound folder " + sound + " is a folder";
        return text + "does not exist in that prefix: its drive or a folder on its way is missing below " +
               chosenPrefix_ + "/dosdevices";
    }
    std::string looked;
    for (const std::string& prefix : prefixesSeen_) looked += (looked.empty() ? "" : ", ") + prefix;
    return "none of the " + std::to_string(prefixesSeen_.size()) + " prefixes holds the key HKEY_LOCAL_MACHINE" +
           std::string(kGameKey) + " (looked at " + looked + ")";
}

std::optional<std::string> WineRegistry::localFolder(const std::string& registryPath) {
    // Without a chosen prefix there are no drive links to follow, so the answer is nothing until a
    // read has found the key.
    if (chosenPrefix_.empty()) return std::nullopt;
    return mapWindowsPath(chosenPrefix_, registryPath);
}

}  // namespace tamblet::wine
