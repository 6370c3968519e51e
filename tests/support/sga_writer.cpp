/*
 * Builds a small archive as bytes in memory, so that tests know its contents and offsets.
 * makeArchive sorts the members into one folder tree per section, flattens the trees into tables,
 * appends each member's data, and then joins header, table of contents and data block. The offsets
 * reported in the layout are first gathered relative to their own table or block, because the
 * sizes before them are not yet known, and become archive positions at the end. The number helpers
 * work low byte first on bytes that exist already.
 */
#include "support/sga_writer.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace tamblet::testing {

// Low byte first: 0x1234 becomes 34 12. The vector must be long enough, since at() throws
// std::out_of_range instead of growing it.
void putU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes.at(at + i);
    return value;
}

namespace {

struct FolderNode {
    std::string path;                       // below the root, '\' separated
    std::map<std::string, FolderNode> subfolders;
    std::vector<std::size_t> members;       // indices into the members given
};

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& bytes) {
    // compressBound is the worst case, so the buffer suffices; compress2 then sets size to the
    // length really used, and the rest is cut off.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6) != Z_OK) throw std::runtime_error("compress2");
    out.resize(size);
    return out;
}

}  // namespace

std::vector<std::uint8_t> makeArchive(const std::vector<ArchiveMember>& members, ArchiveLayout* layoutOut) {
    ArchiveLayout layout;
    layout.fileEntryAt.resize(members.size());
    layout.dataAt.resize(members.size());

    // Sections in the order of their first member; each a tree of folders.
    std::vector<std::string> aliases;
    std::map<std::string, FolderNode> roots;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ArchiveMember& member = members[i];
        // The map of roots sorts by name, so this list is what keeps the sections in order of
        // first use.
        if (std::find(aliases.begin(), aliases.end(), member.section) == aliases.end()) aliases.push_back(member.section);
        FolderNode* folder = &roots[member.section];
        std::size_t begin = 0;
        // Each separator ends a folder name: "a\b\c.txt" makes or reuses "a" and then "a\b". What
        // follows the last separator is the file, which makes no folder.
        for (std::size_t end; (end = member.path.find('\\', begin)) != std::string::npos; begin = end + 1) {
            FolderNode& child = folder->subfolders[member.path.substr(begin, end - begin)];
            child.path = member.path.substr(0, end);
            folder = &child;
        }
        folder->members.push_back(i);
    }

    // Tables: a folder's subfolders and files stand together, in breadth-first order.
    std::vector<std::uint8_t> sections, folders, files, names;
    const auto nameAt = [&](const std::string& name) {
        const auto at = static_cast<std::uint32_t>(names.size());
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
        return at;
    };
    std::vector<std::size_t> fileOrder;  // member index of each file entry
    std::size_t folderCount = 0;
    for (const std::string& alias : aliases) {
        const std::size_t firstFolder = folderCount, firstFile = fileOrder.size();
        std::vector<const FolderNode*> order{&roots[alias]};
        folderCount++;
        struct Entry { std::uint32_t name; std::uint16_t subFirst, subEnd, fileFirst, fileEnd; };
        std::vector<Entry> entries;
        // order serves as the queue and grows inside the loop, so it is walked by index; the
        // pointers in it stay valid because map nodes do not move.
        for (std::size_t i = 0; i < order.size(); ++i) {
            const FolderNode* node = order[i];
            // Ranges are half open and count across all sections. If the first root has subfolders
            // a and b, its range is 1 to 3; if a has one subfolder, a gets 3 to 4, and a childless
            // b gets the empty range 4 to 4.
            Entry entry{nameAt(node->path), static_cast<std::uint16_t>(folderCount), 0, static_cast<std::uint16_t>(fileOrder.size()), 0};
            for (const auto& [name, child] : node->subfolders) {
                order.push_back(&child);
                folderCount++;
            }
            entry.subEnd = static_cast<std::uint16_t>(folderCount);
            for (const std::size_t m : node->members) fileOrder.push_back(m);
            entry.fileEnd = static_cast<std::uint16_t>(fileOrder.size());
            entries.push_back(entry);
        }
        for (const Entry& e : entries) {
            std::vector<std::uint8_t> record(12);
            putU32(record, 0, e.name);
            putU16(record, 4, e.subFirst);
            putU16(record, 6, e.subEnd);
            putU16(record, 8, e.fileFirst);
            putU16(record, 10, e.fileEnd);
            folders.insert(folders.end(), record.begin(), record.end());
        }
        std::vector<std::uint8_t> record(138);
        // An alias of 64 bytes or more fills its field and leaves no terminating zero.
        std::copy_n(alias.begin(), std::min<std::size_t>(alias.size(), 64), record.begin());
        std::copy_n(alias.begin(), std::min<std::size_t>(alias.size(), 64), record.begin() + 64);
        putU16(record, 128, static_cast<std::uint16_t>(firstFolder));
        putU16(record, 130, static_cast<std::uint16_t>(folderCount));
        putU16(record, 132, static_cast<std::uint16_t>(firstFile));
        putU16(record, 134, static_cast<std::uint16_t>(fileOrder.size()));
        putU16(record, 136, static_cast<std::uint16_t>(firstFolder));
        sections.insert(sections.end(), record.begin(), record.end());
    }

    // The data block: each member's name and CRC, then its stored bytes.
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> fileNames;
    for (const std::size_t m : fileOrder) {
        const ArchiveMember& member = members[m];
        // Without a separator rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name.
        const std::string name = member.path.substr(member.path.rfind('\\') + 1);
        fileNames.push_back(nameAt(name));
        std::vector<std::uint8_t> preamble(260);
        // At most 255 bytes, so the name field always ends in a zero. The CRC is taken over the
        // bytes as given, not as compressed.
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 255), preamble.begin());
        putU32(preamble, 256, static_cast<std::uint32_t>(crc32(0, member.bytes.data(), static_cast<uInt>(member.bytes.size()))));
        data.insert(data.end(), preamble.begin(), preamble.end());
        layout.dataAt[m] = data.size();  // from the data block for now
        const std::vector<std::uint8_t> stored = member.compressed ? deflated(member.bytes) : member.bytes;
        data.insert(data.end(), stored.begin(), stored.end());
        std::vector<std::uint8_t> record(22);
        putU32(record, 0, fileNames.back());
        // The record needs the offset from the data block, so it is written before the shift to an
        // archive position: the first member's is 260, just past its preamble.
        putU32(record, 4, static_cast<std::uint32_t>(layout.dataAt[m]));
        putU32(record, 8, static_cast<std::uint32_t>(stored.size()));
        putU32(record, 12, static_cast<std::uint32_t>(member.bytes.size()));
        putU32(record, 16, 1700000000u + static_cast<std::uint32_t>(m));
        record[21] = member.compressed ? 1 : 0;
        layout.fileEntryAt[m] = files.size();  // from the file table for now
        files.insert(files.end(), record.begin(), record.end());
    }

    std::vector<std::uint8_t> toc(24);
    const std::size_t tableSizes[] = {sections.size(), folders.size(), files.size()};
    const std::size_t counts[] = {aliases.size(), folderCount, fileOrder.size(), 0};
    std::size_t at = 24;
    for (int i = 0; i < 3; ++i) {
        // Offsets count from the start of the table of contents, whose own header takes 24 bytes.
        // With one section, one folder and one file the tables start at 24, 162 and 174, and the
        // names at 196.
        putU32(toc, 6 * i, static_cast<std::uint32_t>(at));
        putU16(toc, 6 * i + 4, static_cast<std::uint16_t>(counts[i]));
        at += tableSizes[i];
    }
    putU32(toc, 18, static_cast<std::uint32_t>(at));
    // Each name ends in one zero, the empty root name included, so counting zeros counts names;
    // this needs names without a zero inside.
    putU16(toc, 22, static_cast<std::uint16_t>(std::count(names.begin(), names.end(), 0)));
    for (const auto* table : {&sections, &folders, &files, &names}) toc.insert(toc.end(), table->begin(), table->end());

    std::vector<std::uint8_t> archive(184);
    std::copy_n("_ARCHIVE", 8, archive.begin());
    putU16(archive, 8, 4);
    const std::string title = "test archive";
    for (std::size_t i = 0; i < title.size(); ++i) archive[28 + 2 * i] = static_cast<std::uint8_t>(title[i]);
    putU32(archive, 172, static_cast<std::uint32_t>(toc.size()));
    putU32(archive, 176, static_cast<std::uint32_t>(184 + toc.size()));
    putU32(archive, 180, 1);
    archive.insert(archive.end(), toc.begin(), toc.end());
    archive.insert(archive.end(), data.begin(), data.end());

    layout.sectionsAt = 184 + 24;
    layout.foldersAt = layout.sectionsAt + sections.size();
    layout.filesAt = layout.foldersAt + folders.size();
    layout.namesAt = layout.filesAt + files.size();
    layout.dataBlockAt = 184 + toc.size();
    for (std::size_t m = 0; m < members.size(); ++m) {
        layout.dataAt[m] += layout.dataBlockAt;
        layout.fileEntryAt[m] += layout.filesAt;
    }
    if (layoutOut != nullptr) *layoutOut = layout;
    return archive;
}

}  // namespace tamblet::testing
