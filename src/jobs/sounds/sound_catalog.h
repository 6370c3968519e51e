#pragma once
// Every sound below a folder or inside archives, with the facts a modder
// looks for (kind, rate, channels, bits, length), and the filter that finds
// one among thousands. Built from each file's head only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/seams/abort_flag.h"
#include "platform/file_system.h"

namespace tamblet {

struct CatalogEntry {
    std::string path;            // on the catalog's file system
    std::string shown;           // below the catalog's root, as a person reads it
    std::size_t nameStart = 0;   // where the file name begins in shown
    std::string key;             // shown in ASCII lower case, what the filter searches
    std::string kind;            // "WAVE PCM", "WAVE IMA ADPCM", "MP3", "unknown"
    bool container = false;      // a ".smf": the sound starts after its header
    std::uint32_t rate = 0;      // 0 when not known
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;      // of a WAVE sound; 0 for MPEG
    double seconds = -1;         // -1 when not known
    std::string dataSource;      // through a module: the game's data source that gives it ("common", "sound_high"...)

    std::string_view name() const { return std::string_view(shown).substr(nameStart); }
    std::string_view folder() const { return std::string_view(shown).substr(0, nameStart); }
};

class SoundCatalog {
public:
    /// The sounds below root on fileSystem; owned keeps an archive's file
    /// system alive for as long as the catalog (may be null); dataSourceOf,
    /// when given, names each path's data source.
    SoundCatalog(FileSystem& fileSystem, std::string root, std::shared_ptr<FileSystem> owned = nullptr,
                 std::function<std::string(const std::string& path)> dataSourceOf = nullptr);

    FileSystem& fileSystem() const { return *fileSystem_; }
    const std::string& root() const { return root_; }
    const std::vector<CatalogEntry>& entries() const { return entries_; }
    /// False when the building was cancelled: the entries found so far stand.
    bool complete() const { return complete_; }

    /// Finds every ".smf", ".wav" and ".mp3" file below the root and reads its
    /// head, on one thread per core (at most 8). progress hears (examined,
    /// found) after the search and as files are done, on the calling thread; a
    /// set cancel ends the work at the next file. Safe to run on a thread of
    /// its own while nothing else touches the catalog.
    void build(const AbortFlag& cancel, const std::function<void(std::size_t examined, std::size_t found)>& progress = nullptr);

private:
    FileSystem* fileSystem_;
    std::shared_ptr<FileSystem> owned_;
    std::function<std::string(const std::string& path)> dataSourceOf_;
    std::string root_;
    std::vector<CatalogEntry> entries_;
    bool complete_ = false;
    unsigned jobs_;  // threads that read heads at once
};

// The facts of one file as the catalog shows them; shown is its path below the root.
CatalogEntry catalogEntry(FileSystem& fileSystem, const std::string& path, std::string shown);

// The positions of the entries whose key holds every word typed (spaces
// separate words; case ignored for ASCII), in catalog order. Nothing typed: all.
std::vector<std::uint32_t> filterCatalog(const std::vector<CatalogEntry>& entries, std::string_view typed);

enum class CatalogColumn { Name, Folder, Kind, Rate, Channels, Bits, Length, Source };

// Orders rows by a column (ties keep their order); descending reverses it.
void sortRows(std::vector<std::uint32_t>& rows, const std::vector<CatalogEntry>& entries, CatalogColumn column, bool descending);

// The Length column: "m:ss.mmm"; empty when unknown.
std::string lengthText(double seconds);

}  // namespace tamblet
