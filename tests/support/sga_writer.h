#pragma once
// A writer of ".sga" archives (version 4.0) for tests and benchmarks: members
// from a table, stored or compressed, in nested folders and several sections;
// the positions of its parts are given back so tests can damage each one.
#include <cstdint>
#include <string>
#include <vector>

namespace tamblet::testing {

struct ArchiveMember {
    std::string path;                 // below its section's root, parts separated by '\'
    std::vector<std::uint8_t> bytes;
    bool compressed = false;
    std::string section = "data";     // its section's alias
};

// Where the writer put each part, as absolute offsets in the archive.
struct ArchiveLayout {
    std::size_t tocAt = 184, sectionsAt = 0, foldersAt = 0, filesAt = 0, namesAt = 0, dataBlockAt = 0;
    std::vector<std::size_t> fileEntryAt;  // each member's file entry, in the order given
    std::vector<std::size_t> dataAt;       // each member's stored bytes, in the order given
};

std::vector<std::uint8_t> makeArchive(const std::vector<ArchiveMember>& members, ArchiveLayout* layout = nullptr);

// Little-endian fields, for damaging an archive in place.
void putU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value);
void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
std::uint32_t getU32(const std::vector<std::uint8_t>& bytes, std::size_t at);

}  // namespace tamblet::testing
