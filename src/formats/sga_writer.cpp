/*
 * Builds the pieces of an archive in memory and leaves writing them to the caller. The plan's
 * constructor turns the paths into a tree of folders keyed by lower-case name, then flattens it
 * into folder and file records whose positions the tables refer to. That fixes the table of
 * contents' size, so members can be given their place before the tables exist. packMember makes a
 * member's bytes, place records where they went, and tableOfContents writes those records out, so
 * it needs every place call done first.
 */
#include "formats/sga_writer.h"

#include <algorithm>
#include <map>
#include <memory>

#include "formats/sga.h"
#include "formats/little_endian.h"

namespace tamblet::sga {
namespace {

using namespace layout;

// Changes ASCII letters only, whatever the locale, so two names share a key in the tree exactly
// when they differ in nothing but ASCII case.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// UTF-8 as UTF-16; a byte that starts no character stands for itself.
std::u16string utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        // The sequence must end inside the text; the loop below then stops at the first byte that
        // is not a continuation byte (10xxxxxx).
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        // The mask keeps the lead byte's payload bits. For C3 A9, extra is 1, C3 & 1F gives 3, and
        // 3 << 6 | 29 gives E9.
        std::uint32_t code = extra <= 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (!valid) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // Beyond 16 bits a surrogate pair is needed: 1F600 less 10000 is F600, whose upper
            // bits give D83D and lower ten bits DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Why name cannot stand in an archive ("" when it can).
std::string nameProblem(const std::string& name) {
    if (!isSafePathPart(name)) return "is not a name that can be extracted safely";
    if (name.size() > kLongestMemberName) return "is longer than 255 characters";
    // Bytes from 0x80 up are refused whether char is signed (they are negative, below 0x20) or
    // unsigned (they are above 0x7E).
    if (std::any_of(name.begin(), name.end(), [](char c) { return c < 0x20 || c > 0x7E; }))
        return "holds characters other than printable ASCII";
    return "";
}

// One folder while the plan is built. The maps iterate in key order, which is what sorts the
// subfolders and files in the finished tables.
struct Node {
    std::string shown;  // the path as given, for messages
    std::map<std::string, std::unique_ptr<Node>> folders;        // by lower-case name
    std::map<std::string, std::pair<std::string, std::size_t>> files;  // lower-case name -> (path given, index)
};

[[noreturn]] void refuse(const std::string& why) { throw ArchiveRefused(why); }

}  // namespace

PackedMember storedMemberFront(std::string_view name, std::uint32_t size) {
    PackedMember packed;
    packed.size = packed.storedSize = size;
    packed.storage = 0;
    packed.bytes.assign(kMemberPreambleSize, 0);
    // The buffer is already zeroed and at most 255 bytes are copied, so a zero always follows the
    // name within its 256 bytes.
    std::copy_n(name.begin(), std::min(name.size(), kLongestMemberName), packed.bytes.begin());
    return packed;
}

// Sets the CRC in both places, the field and the four bytes after the name, so that they cannot
// disagree.
void setStoredCrc(PackedMember& member, std::uint32_t crc) {
    member.crc = crc;
    putLe32(&member.bytes[kMemberNameSize], crc);
}

PackedMember packMember(std::string_view name, std::span<const std::uint8_t> bytes, Deflater& deflater) {
    PackedMember packed = storedMemberFront(name, static_cast<std::uint32_t>(bytes.size()));
    // The CRC is taken over the bytes before compression, so it is the same whichever way the
    // member ends up stored.
    setStoredCrc(packed, crc32Of(bytes));
    packed.bytes.reserve(kMemberPreambleSize + bytes.size());
    if (const std::size_t compressed = deflater.compressSmaller(bytes, packed.bytes); compressed > 0) {
        packed.storedSize = static_cast<std::uint32_t>(compressed);
        packed.storage = 1;
        return packed;
    }
    // Reached when compression returns 0; storedSize and storage still hold what storedMemberFront
    // set, the full size and 0. The bytes must follow the preamble directly.
    packed.bytes.insert(packed.bytes.end(), bytes.begin(), bytes.end());
    return packed;
}

ArchivePlan::ArchivePlan(std::string_view archiveName, const std::vector<std::string>& paths)
    : archiveName_(utf16(archiveName).substr(0, kArchiveNameUnits)), sectionName_(std::string(archiveName.substr(0, kSectionFoldersAt - kSectionNameAt))) {
    if (paths.size() > kMostTableEntries)
        refuse(std::to_string(paths.size()) + " files, more than the 65 535 an archive can hold");
    Node root;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string& path = paths[index];
        std::vector<std::string> parts;
        std::size_t begin = 0;
        for (std::size_t end; (end = path.find_first_of("\\/", begin)) != std::string::npos; begin = end + 1)
            parts.push_back(path.substr(begin, end - begin));
        // The last part is added even when empty, so parts is never empty; an empty path, a
        // doubled separator or a trailing one yields an empty part, which nameProblem refuses.
        parts.push_back(path.substr(begin));
        for (const std::string& part : parts)
            if (const std::string why = nameProblem(part); !why.empty()) refuse(path + ": \"" + part + "\" " + why);
        Node* folder = &root;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const std::string key = lowerCase(parts[i]);
            // Catches the file that came first ("a", then "a/b"); the check after this loop
            // catches the opposite order. Both are needed because paths come in any order.
            if (const auto file = folder->files.find(key); file != folder->files.end())
                refuse(path + ": a file and a folder of one name (" + file->second.first + ")");
            std::unique_ptr<Node>& child = folder->folders[key];
            if (!child) {
                child = std::make_unique<Node>();
                child->shown = path;
            }
            folder = child.get();
        }
        const std::string key = lowerCase(parts.back());
        if (folder->folders.count(key) != 0) refuse(path + ": a file and a folder of one name (" + folder->folders[key]->shown + ")");
        // try_emplace leaves an existing entry untouched, so on a clash placed still holds the
        // earlier path for the message.
        const auto [placed, isNew] = folder->files.try_emplace(key, path, index);
        if (!isNew)
            refuse(placed->second.first == path ? path + ": given twice"
                                                : "two files differ only in case: " + placed->second.first + " and " + path);
    }

    // Breadth first: a folder's subfolders stand together, as do its files.
    std::vector<const Node*> nodes{&root};
    folders_.push_back({});
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Checked on every round because the positions below are cut to 16 bits. A folder that
        // pushes the count past the limit has added a node, so another round follows and refuses
        // the plan.
        if (nodes.size() > kMostTableEntries) refuse("more than 65 535 folders");
        // A copy, because the push_back below may move the elements of folders_; for the same
        // reason the reference same is taken only after that loop.
        const std::string parent = folders_[i].path;
        // Subfolders are appended at the end of the list, so they form the half-open range
        // firstSub to endSub. A root with two subfolders gets 1 to 3, and if the first of those
        // has one of its own, it gets 3 to 4.
        folders_[i].firstSub = static_cast<std::uint16_t>(nodes.size());
        for (const auto& [name, child] : nodes[i]->folders) {
            nodes.push_back(child.get());
            folders_.push_back({parent.empty() ? name : parent + '\\' + name});
        }
        Folder& same = folders_[i];
        same.endSub = static_cast<std::uint16_t>(nodes.size());
        same.firstFile = static_cast<std::uint16_t>(files_.size());
        for (const auto& [name, given] : nodes[i]->files) {
            // files_ and order_ grow together: the same position in both means the same member,
            // which storedName and place rely on.
            files_.push_back({name});
            order_.push_back(given.second);
        }
        same.endFile = static_cast<std::uint16_t>(files_.size());
    }
    if (folders_.size() > kMostTableEntries) refuse(std::to_string(folders_.size()) + " folders, more than the 65 535 an archive can hold");
    // Folders and files share one name table, so their sum must fit its 16-bit count even when
    // each number alone does.
    if (folders_.size() + files_.size() > kMostTableEntries)
        refuse(std::to_string(folders_.size() + files_.size()) + " names of files and folders, more than the 65 535 an archive can hold");

    // One file "a.smf" in folder "sound" makes two folders with the root: 24 + 138 + 24 + 22 is
    // 208, and the names "", "sound" and "a.smf" with their terminators add 1 + 6 + 6, giving 221.
    // The data block then begins at 184 + 221 = 405.
    tocSize_ = kTocHeaderSize + kSectionSize + kFolderSize * folders_.size() + kFileSize * files_.size();
    for (const Folder& folder : folders_) tocSize_ += folder.path.size() + 1;
    for (const File& file : files_) tocSize_ += file.name.size() + 1;
}

void ArchivePlan::place(std::size_t position, const PackedMember& member, std::uint64_t dataAt, std::uint32_t time) {
    // The recorded offset skips the preamble, so the first member, placed at 0, is recorded at
    // 260. The limit below is tested on the end position in the whole file, not within the data
    // block.
    const std::uint64_t bytesAt = dataAt + kMemberPreambleSize;
    if (dataBlockAt() + bytesAt + member.storedSize > 0xFFFFFFFFull)
        refuse("the archive would grow past the 4 GiB its offsets can reach");
    File& file = files_[position];
    file.dataAt = static_cast<std::uint32_t>(bytesAt);
    file.storedSize = member.storedSize;
    file.size = member.size;
    file.storage = member.storage;
    file.time = time;
}

std::vector<std::uint8_t> ArchivePlan::tableOfContents() const {
    // Starts zeroed: the names' terminators and the padding of the section's alias and name are
    // never written separately.
    std::vector<std::uint8_t> toc(static_cast<std::size_t>(tocSize_));
    const std::size_t sectionsAt = kTocHeaderSize, foldersAt = sectionsAt + kSectionSize,
                      filesAt = foldersAt + kFolderSize * folders_.size(), namesAt = filesAt + kFileSize * files_.size();
    // Table offsets count from the start of the table of contents. With two folders and one file
    // they are 24, 162, 186 and 208.
    const std::size_t at[] = {sectionsAt, foldersAt, filesAt, namesAt};
    const std::size_t counts[] = {1, folders_.size(), files_.size(), folders_.size() + files_.size()};
    for (int i = 0; i < 4; ++i) {
        putLe32(&toc[kTablePairSize * i], static_cast<std::uint32_t>(at[i]));
        putLe16(&toc[kTablePairSize * i + 4], static_cast<std::uint16_t>(counts[i]));
    }
    std::uint8_t* section = &toc[sectionsAt];
    std::copy_n("data", 4, section);
    std::copy_n(sectionName_.begin(), sectionName_.size(), section + kSectionNameAt);
    putLe16(section + kSectionFoldersAt, 0);
    putLe16(section + kSectionFoldersAt + 2, static_cast<std::uint16_t>(folders_.size()));
    putLe16(section + kSectionFilesAt, 0);
    putLe16(section + kSectionFilesAt + 2, static_cast<std::uint16_t>(files_.size()));
    putLe16(section + kSectionRootAt, 0);

    std::size_t nameAt = namesAt;
    // Appends a name and returns its offset from the start of the name table. The root's empty
    // name takes one byte at 0, so the next name is at 1. The sizes must match those summed in the
    // constructor, or names would run past the buffer.
    const auto addName = [&](const std::string& name) {
        const auto offset = static_cast<std::uint32_t>(nameAt - namesAt);
        std::copy(name.begin(), name.end(), toc.begin() + static_cast<std::ptrdiff_t>(nameAt));
        nameAt += name.size() + 1;
        return offset;
    };
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        std::uint8_t* record = &toc[foldersAt + kFolderSize * i];
        const Folder& folder = folders_[i];
        // A folder's record names its whole path below the root, while a file's record below names
        // only the file itself.
        putLe32(record, addName(folder.path));
        putLe16(record + kFolderSubsAt, folder.firstSub);
        putLe16(record + kFolderSubsAt + 2, folder.endSub);
        putLe16(record + kFolderFilesAt, folder.firstFile);
        putLe16(record + kFolderFilesAt + 2, folder.endFile);
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
        std::uint8_t* record = &toc[filesAt + kFileSize * i];
        const File& file = files_[i];
        putLe32(record, addName(file.name));
        putLe32(record + kFileDataAt, file.dataAt);
        putLe32(record + kFileStoredSizeAt, file.storedSize);
        putLe32(record + kFileSizeAt, file.size);
        putLe32(record + kFileTimeAt, file.time);
        record[kFileStorageAt - 1] = 0;
        record[kFileStorageAt] = file.storage;
    }
    return toc;
}

std::array<std::uint8_t, kHeaderSize> ArchivePlan::header(const Md5Digest& file, const Md5Digest& toc) const {
    std::array<std::uint8_t, kHeaderSize> header{};
    std::copy_n(kMagic, kMagicSize, header.begin());
    putLe16(&header[kMajorVersionAt], kMajorVersion);
    putLe16(&header[kMinorVersionAt], kMinorVersion);
    std::copy(file.begin(), file.end(), header.begin() + kFileDigestAt);
    // Two bytes per unit; the constructor cut the name to 64 units, so it ends before the digest
    // at 156.
    for (std::size_t i = 0; i < archiveName_.size(); ++i) putLe16(&header[kArchiveNameAt + 2 * i], archiveName_[i]);
    std::copy(toc.begin(), toc.end(), header.begin() + kTocDigestAt);
    putLe32(&header[kTocSizeAt], static_cast<std::uint32_t>(tocSize_));
    putLe32(&header[kDataBlockAt], static_cast<std::uint32_t>(dataBlockAt()));
    putLe32(&header[kPlatformAt], 1);
    return header;
}

}  // namespace tamblet::sga
