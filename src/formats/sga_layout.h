#pragma once
// The layout of the game's ".sga" archives, version 4.0, written once: the
// reader, the writer and the digest check all take their sizes and offsets
// from here. All numbers are little-endian.
#include <cstddef>
#include <cstdint>

namespace tamblet::sga::layout {

// The header: magic, version, two keyed MD5 digests, the archive's name, and
// where the table of contents and the data block lie.
inline constexpr std::size_t kHeaderSize = 184;
inline constexpr char kMagic[] = "_ARCHIVE";  // its first 8 bytes
inline constexpr std::size_t kMagicSize = 8;
inline constexpr std::size_t kMajorVersionAt = 8, kMinorVersionAt = 10;  // 16 bits each
inline constexpr std::uint16_t kMajorVersion = 4, kMinorVersion = 0;
inline constexpr std::size_t kDigestSize = 16;
inline constexpr std::size_t kFileDigestAt = 12;    // of everything after the header
inline constexpr std::size_t kArchiveNameAt = 28;   // UTF-16, zero-padded
inline constexpr std::size_t kArchiveNameUnits = 64;
inline constexpr std::size_t kTocDigestAt = 156;    // of the table of contents
inline constexpr std::size_t kTocSizeAt = 172;      // 32 bits: the table of contents' size, right after the header
inline constexpr std::size_t kDataBlockAt = 176;    // 32 bits: where the members' data begins
inline constexpr std::size_t kPlatformAt = 180;     // 32 bits: 1
// Each digest is MD5 over its key, then over the bytes it covers.
inline constexpr char kFileDigestKey[] = "E01519D6-2DB7-4640-AF54-0A23319C56C3";
inline constexpr char kTocDigestKey[] = "DFC9AF62-FC1B-4180-BC27-11CCE87D3EFF";

// The table of contents: four (offset 32 bits, count 16 bits) pairs for the
// section, folder, file and name tables, then the tables.
inline constexpr std::size_t kTocHeaderSize = 24;
inline constexpr std::size_t kTablePairSize = 6;
inline constexpr std::size_t kSectionSize = 138;  // alias 64, name 64, folder range, file range, root folder
inline constexpr std::size_t kSectionNameAt = 64, kSectionFoldersAt = 128, kSectionFilesAt = 132, kSectionRootAt = 136;
inline constexpr std::size_t kFolderSize = 12;    // name offset, sub-folder range, file range
inline constexpr std::size_t kFolderSubsAt = 4, kFolderFilesAt = 8;
inline constexpr std::size_t kFileSize = 22;      // name offset, data offset, stored size, size, time, 0, storage
inline constexpr std::size_t kFileDataAt = 4, kFileStoredSizeAt = 8, kFileSizeAt = 12, kFileTimeAt = 16, kFileStorageAt = 21;

// In front of every member's bytes: its name (256 bytes, zero-padded) and its CRC-32.
inline constexpr std::size_t kMemberNameSize = 256;
inline constexpr std::size_t kMemberPreambleSize = 260;

}  // namespace tamblet::sga::layout
