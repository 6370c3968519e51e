// Facts about reading the game's archives: what comes out of a sound archive,
// and what a damaged or hostile one gives instead.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "formats/sga.h"
#include "support/sga_writer.h"

namespace tamblet {
namespace {

using testing::ArchiveLayout;
using testing::ArchiveMember;
using testing::makeArchive;
using testing::putU16;
using testing::putU32;
using Bytes = std::vector<std::uint8_t>;

// An archive's bytes as a file, named like one.
class BytesFile final : public InputFile {
public:
    // The bytes are taken by value and moved in, so the file owns them and does not depend on the
    // caller's buffer. The default path is the one that the failures below are expected to name.
    explicit BytesFile(Bytes bytes, std::string path = "Sound.sga") : bytes_(std::move(bytes)), path_(std::move(path)) {}
    const std::string& path() const override { return path_; }
    std::uint64_t size() const override { return bytes_.size(); }
    // A read across the end is short, and one at or behind the end gives 0. Of 100 bytes, a read
    // of 50 at offset 90 returns 10.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        // This has to come before the subtraction below, which is unsigned and would wrap to a
        // huge count for an offset behind the end.
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), bytes_.size() - offset);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
        return n;
    }

private:
    Bytes bytes_;
    std::string path_;
};

// The archive takes over the file. A fault in its tables is thrown from this call, while a fault
// in one member waits until that member is opened or read.
sga::Archive openArchive(Bytes bytes, sga::Inflating inflating = sga::Inflating::Auto) {
    return sga::Archive(std::make_unique<BytesFile>(std::move(bytes)), inflating);
}

// Both ways of inflating a member, for tables that must hold for each.
constexpr sga::Inflating kBothWays[] = {sga::Inflating::Whole, sga::Inflating::Streamed};
// Meant for the two values of kBothWays: whatever is not Whole is called streamed.
const char* nameOf(sga::Inflating how) { return how == sga::Inflating::Whole ? "whole" : "streamed"; }

// The same size and seed give the same bytes on every platform, as the standard fixes the sequence
// of mt19937. Of each 512 bytes the first 256 are noise and the rest repeat the block's number,
// cut to a byte: bytes 768 to 1023 are all 1.
Bytes patterned(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    std::mt19937 random(seed);
    // Half noise, half runs: something for zlib to compress and something it cannot.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 512 < 256 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i / 512);
    return bytes;
}

// Reads a member to its end in pieces of the given size, keeping none; the bytes read.
std::uint64_t drain(InputFile& file, std::size_t piece) {
    // The piece must not be 0, or the first read would return 0 and look like the end.
    Bytes buffer(piece);
    // The loop stops at a read of 0 bytes and does not ask for size(), so it goes on to where the
    // member really ends or throws.
    std::uint64_t total = 0;
    while (const std::size_t n = file.readAt(total, buffer)) total += n;
    return total;
}

// Reads a member whole, in pieces of the given size.
Bytes readInPieces(InputFile& file, std::size_t piece) {
    // This allocates the size that the member claims, so it suits members whose size is right.
    Bytes whole(static_cast<std::size_t>(file.size()));
    for (std::size_t at = 0; at < whole.size(); at += piece) {
        // The last piece is cut to what is left: 3000 bytes in pieces of 777 end with one of 669.
        // A piece larger than the member reads it in one call.
        const std::size_t n = std::min(piece, whole.size() - at);
        // A short read counts as a failure: as long as bytes are left, the member has to fill the
        // whole room it is given.
        EXPECT_EQ(file.readAt(at, {whole.data() + at, n}), n);
    }
    return whole;
}

// The set mixes stored and compressed members, an empty one of each kind, a file outside any
// folder and nested ones. Members that name no section belong to "data", so the last one gives the
// archive its second section.
const std::vector<ArchiveMember> kSounds = {
    {"sound\\wav\\weapons\\rifle_01.smf", patterned(3000, 1), false},
    {"sound\\wav\\weapons\\rifle_02.smf", patterned(700000, 2), true},  // inflated in several steps
    {"sound\\wav\\speech\\a.bsc", patterned(40, 3), true},
    {"readme.txt", patterned(0, 4), false},
    {"empty.smf", patterned(0, 5), true},
    {"sound\\music\\theme.smf", patterned(5000, 6), false, "music"},
};

TEST(Archive, GivesEveryMemberBackWithItsPathSizesAndBytes) {
    for (const sga::Inflating how : kBothWays) {
    SCOPED_TRACE(nameOf(how));
    const sga::Archive archive = openArchive(makeArchive(kSounds), how);
    ASSERT_EQ(archive.sections().size(), 2u);
    EXPECT_EQ(archive.sections()[0].alias, "data");
    EXPECT_EQ(archive.sections()[1].alias, "music");
    ASSERT_EQ(archive.members().size(), kSounds.size());
    for (const ArchiveMember& expected : kSounds) {
        const auto& members = archive.members();
        // Members are looked up by path because the archive orders them differently: readme.txt is
        // fourth in kSounds and first in the archive. The position found is what open() takes.
        const auto found = std::find_if(members.begin(), members.end(), [&](const sga::Member& m) { return m.path() == expected.path; });
        ASSERT_NE(found, members.end()) << expected.path;
        const auto index = static_cast<std::size_t>(found - members.begin());
        EXPECT_EQ(found->size, expected.bytes.size()) << expected.path;
        EXPECT_EQ(found->compressed(), expected.compressed) << expected.path;
        EXPECT_EQ(archive.sections()[found->section].alias, expected.section) << expected.path;
        EXPECT_TRUE(found->problem.empty()) << found->problem;
        // The first size reads each member in one call. The others are no powers of two, so reads
        // begin and end at odd places within the steps in which a member is inflated.
        for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{4108}, std::size_t{777}}) {
            // The path given here differs from the one in the archive, which shows that the file
            // goes by the name its opener chose.
            const std::unique_ptr<InputFile> file = archive.open(index, "shown\\" + expected.path);
            EXPECT_EQ(file->path(), "shown\\" + expected.path);
            EXPECT_EQ(readInPieces(*file, piece), expected.bytes) << expected.path << " in pieces of " << piece;
        }
    }
    // A folder's files come before its subfolders, each section's from its root.
    EXPECT_EQ(archive.members().front().path(), "readme.txt");
    }
    // As an extraction reads, in every way of inflating: told that all will be read, then a head, then the rest.
    for (const sga::Inflating how : {sga::Inflating::Auto, sga::Inflating::Whole, sga::Inflating::Streamed}) {
        const sga::Archive archive = openArchive(makeArchive(kSounds), how);
        for (std::size_t index = 0; index < archive.members().size(); ++index) {
            const std::unique_ptr<InputFile> file = archive.open(index, archive.members()[index].path());
            // The announcement is made before the first read.
            file->willReadWhole();
            std::vector<std::uint8_t> bytes(file->size());
            // An empty member has a head of 0 bytes, so both reads below ask for nothing and have
            // to return 0.
            const std::size_t head = std::min<std::size_t>(13, bytes.size());
            ASSERT_EQ(file->readAt(0, {bytes.data(), head}), head);
            // The second read goes on in the middle of what the first one began, so nothing that
            // was inflated beyond the head may be lost. For rifle_02.smf it asks for 699987 bytes
            // in one call.
            ASSERT_EQ(file->readAt(head, {bytes.data() + head, bytes.size() - head}), bytes.size() - head);
            const auto expected = std::find_if(kSounds.begin(), kSounds.end(), [&](const ArchiveMember& m) { return m.path == archive.members()[index].path(); });
            ASSERT_NE(expected, kSounds.end());
            EXPECT_EQ(bytes, expected->bytes) << expected->path << " inflated " << static_cast<int>(how);
        }
    }
}

// Faults of the tables make the whole archive fail, with the archive's path and what is wrong.
TEST(Archive, AMemberLargerThanWhatIsHeldAtOnceReadsTheSameInAnyOrderAndIsChecked) {
    const Bytes big = patterned(9u << 20, 7);  // beyond the few MiB a member keeps in memory
    for (const bool compressed : {false, true}) {
        ArchiveLayout layout;
        Bytes bytes = makeArchive({{"sound\\big.smf", big, compressed}}, &layout);
        // The archive gets a copy of the bytes, so the damage done to them further down does not
        // reach it.
        const sga::Archive archive = openArchive(bytes);
        const std::unique_ptr<InputFile> file = archive.open(0, "big.smf");
        EXPECT_EQ(readInPieces(*file, std::size_t{1} << 30), big) << compressed;
        // Backwards, then forwards again: a read behind what is held starts over.
        for (const std::size_t at : {big.size() - 5000, std::size_t{0}, std::size_t{6} << 20, std::size_t{100}}) {
            // The places are visited in the order given: near the end, back to the start, forward
            // to 6 MiB and back to 100. Each jump is wider than the 5000 bytes read, so no read
            // simply continues the one before.
            Bytes piece(5000);
            ASSERT_EQ(file->readAt(at, piece), piece.size()) << at;
            EXPECT_TRUE(std::equal(piece.begin(), piece.end(), big.begin() + static_cast<std::ptrdiff_t>(at))) << at << " " << compressed;
        }
        // A full pass has to work after the jumps as well. It takes 12145 pieces of 777 bytes and
        // a last one of 519, so its reads keep crossing the edge of what is held.
        EXPECT_EQ(readInPieces(*file, 777), big) << compressed;
        // The CRC still covers every byte, though no more than a window of them is ever held.
        testing::putU32(bytes, layout.dataAt[0] - 4, testing::getU32(bytes, layout.dataAt[0] - 4) ^ 1);
        // The CRC stands in the four bytes in front of the member's data. One bit of it was
        // flipped and the data left alone, so nothing but the comparison of the two can fail.
        const sga::Archive damaged = openArchive(bytes);
        try {
            // The opened file is a temporary that lives until the end of this statement, which
            // covers the whole of the reading.
            drain(*damaged.open(0, "big.smf"), 1 << 16);
            ADD_FAILURE() << "a wrong CRC went unnoticed";
        } catch (const FileError& failure) {
            EXPECT_NE(failure.reason().find("CRC mismatch"), std::string::npos) << failure.reason();
        }
    }
}

TEST(Archive, RefusesADamagedTableWithItsReason) {
    const struct {
        const char* fault;
        // Rows with plain numbers change the header or the start of the table of contents, which
        // follows at byte 184. The others take their places from the layout. Folder entries are 12
        // bytes long, so foldersAt + 12 + 4 is the first subfolder of folder 1: set to 0, it leads
        // back to folder 0 and closes a cycle.
        std::function<void(Bytes&, const ArchiveLayout&)> damage;
        // Part of the expected reason is enough, since some reasons also name the folder or file
        // concerned.
        const char* reason;
    } cases[] = {
        {"bad magic", [](Bytes& b, auto&) { b[0] = 'X'; }, "not an archive: it does not begin with _ARCHIVE"},
        {"version 5", [](Bytes& b, auto&) { putU16(b, 8, 5); }, "archive version 5.0; only version 4.0 (the game's) can be read"},
        {"cut in the header", [](Bytes& b, auto&) { b.resize(100); }, "too short for an archive: 100 bytes, its header alone takes 184"},
        {"cut in the TOC", [](Bytes& b, const ArchiveLayout& l) { b.resize(l.foldersAt); }, "table of contents reaches past the end of the file"},
        {"data block past the end", [](Bytes& b, auto&) { putU32(b, 176, 0x7FFFFFFF); }, "data block begins past the end of the file"},
        {"TOC shorter than its header", [](Bytes& b, auto&) { putU32(b, 172, 10); }, "table of contents is shorter than its 24-byte header"},
        {"too many sections", [](Bytes& b, auto&) { putU16(b, 184 + 4, 900); }, "the section table reaches past the end of the table of contents"},
        {"folder table out of range", [](Bytes& b, auto&) { putU32(b, 184 + 6, 0xFFFFFF00); }, "the folder table reaches past the end of the table of contents"},
        {"too many files", [](Bytes& b, auto&) { putU16(b, 184 + 16, 60000); }, "the file table reaches past the end of the table of contents"},
        {"name table past the TOC", [](Bytes& b, auto&) { putU32(b, 184 + 18, 0x10000000); }, "the name table begins past the end of the table of contents"},
        {"unterminated name", [](Bytes& b, const ArchiveLayout& l) { b[l.dataBlockAt - 1] = 'x'; }, "is not terminated inside the name table"},
        {"name offset outside", [](Bytes& b, const ArchiveLayout& l) { putU32(b, l.foldersAt, 0x00FFFFFF); }, "the name of folder 0 lies outside the name table"},
        {"folder's files outside", [](Bytes& b, const ArchiveLayout& l) { putU16(b, l.foldersAt + 10, 999); }, "folder 0's files lie outside the file table"},
        {"folder's subfolders outside", [](Bytes& b, const ArchiveLayout& l) { putU16(b, l.foldersAt + 6, 999); }, "folder 0's subfolders lie outside the folder table"},
        {"a folder cycle", [](Bytes& b, const ArchiveLayout& l) { putU16(b, l.foldersAt + 12 + 4, 0); }, "is reached twice in the folder tree"},
        {"a file in two folders", [](Bytes& b, const ArchiveLayout& l) { putU16(b, l.foldersAt + 12 + 8, 0); }, "belongs to two folders"},
        {"section's root outside", [](Bytes& b, const ArchiveLayout& l) { putU16(b, l.sectionsAt + 136, 500); }, "section 0's root folder lies outside its folders"},
        {"section's folders outside", [](Bytes& b, const ArchiveLayout& l) { putU16(b, l.sectionsAt + 130, 500); }, "section 0's folders lie outside the folder table"},
    };
    for (const auto& c : cases) {
        // Each row starts from an undamaged archive, so one fault cannot hide behind another.
        ArchiveLayout layout;
        Bytes bytes = makeArchive(kSounds, &layout);
        c.damage(bytes, layout);
        try {
            // No member is opened or read: the constructor alone has to find the fault.
            openArchive(bytes);
            ADD_FAILURE() << c.fault << ": opened";
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.path(), "Sound.sga") << c.fault;
            EXPECT_NE(failure.reason().find(c.reason), std::string::npos) << c.fault << ": " << failure.reason();
        }
    }
}

// Faults of one member fail that member only: at its open, or at the read that finds them.
TEST(Archive, RefusesADamagedOrUnsafeMemberWithItsReason) {
    const std::vector<ArchiveMember> members = {
        {"stored.smf", patterned(3000, 1), false},
        {"packed.smf", patterned(3000, 2), true},
        {"folder\\deeper\\inside.smf", patterned(10, 3), false},
    };
    // The values are positions in the layout's dataAt and fileEntryAt, so they have to follow the
    // order of the members above.
    enum { kStored, kPacked, kInside };
    const struct {
        const char* fault;
        // Within a file's entry, the rows change the data's place at 4, the stored size at 8, the
        // size at 12 and the storage at 21. For the CRC, the stored member gets a changed data
        // byte, but the compressed one a changed CRC byte, because a changed data byte could break
        // its stream before the CRC is compared.
        std::function<void(Bytes&, const ArchiveLayout&)> damage;
        std::string reason;
        bool atOpen;          // else at the read that reaches the end
        std::string member;   // the member's path as the archive names it
    } cases[] = {
        {"a bad CRC", [](Bytes& b, const ArchiveLayout& l) { b[l.dataAt[kStored] + 5] ^= 1; }, "CRC mismatch", false, "stored.smf"},
        {"a bad CRC, compressed", [](Bytes& b, const ArchiveLayout& l) { b[l.dataAt[kPacked] - 1] ^= 1; }, "CRC mismatch", false, "packed.smf"},
        {"a size larger than the stream",
         [](Bytes& b, const ArchiveLayout& l) { putU32(b, l.fileEntryAt[kPacked] + 12, 5000); }, "it inflates to only 3000 of its 5000 bytes", false, "packed.smf"},
        {"a size smaller than the stream",
         [](Bytes& b, const ArchiveLayout& l) { putU32(b, l.fileEntryAt[kPacked] + 12, 2999); }, "it inflates to more than its 2999 bytes", false, "packed.smf"},
        {"a huge size", [](Bytes& b, const ArchiveLayout& l) { putU32(b, l.fileEntryAt[kPacked] + 12, 0xFFFFFFF0); }, "it inflates to only 3000 of its 4294967280 bytes", false, "packed.smf"},
        {"a stream cut short", [](Bytes& b, const ArchiveLayout& l) { putU32(b, l.fileEntryAt[kPacked] + 8, 100); }, "its compressed bytes end before their stream does", false, "packed.smf"},
        {"a damaged stream", [](Bytes& b, const ArchiveLayout& l) { b[l.dataAt[kPacked]] = 0xFF; }, "its compressed bytes are damaged", false, "packed.smf"},
        {"a stored size that is not its size",
         [](Bytes& b, const ArchiveLayout& l) { putU32(b, l.fileEntryAt[kStored] + 12, 3001); }, "it is stored as is, but its size (3001) is not its stored size (3000)", true, "stored.smf"},
        {"data past the end", [](Bytes& b, const ArchiveLayout& l) { putU32(b, l.fileEntryAt[kStored] + 8, 0x7FFFFFFF); }, "its data reaches past the end of the file", true, "stored.smf"},
        {"data with no room for its CRC", [](Bytes& b, const ArchiveLayout& l) { putU32(b, l.fileEntryAt[kStored] + 4, 10); }, "its data begins too near the start of the data block for the CRC in front of it", true, "stored.smf"},
        {"an unknown storage", [](Bytes& b, const ArchiveLayout& l) { b[l.fileEntryAt[kStored] + 21] = 7; }, "its storage 7 is not known", true, "stored.smf"},
    };
    for (const sga::Inflating how : kBothWays)
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(how));
        ArchiveLayout layout;
        Bytes bytes = makeArchive(members, &layout);
        c.damage(bytes, layout);
        // This has to succeed in every row, since a fault of one member must not keep the archive
        // from opening.
        const sga::Archive archive = openArchive(bytes, how);
        const auto& list = archive.members();
        // A path that is not found gives the end of the list, so index equals its size and the
        // assertion below stops the test before the index is used.
        const auto index = static_cast<std::size_t>(
            std::find_if(list.begin(), list.end(), [&](const sga::Member& m) { return m.path() == c.member; }) - list.begin());
        ASSERT_LT(index, list.size()) << c.fault;
        try {
            const std::unique_ptr<InputFile> file = archive.open(index, c.member);
            // What the tables give away, such as a place past the end or an unknown storage, has
            // to be refused before this point. A wrong CRC or a bad stream shows only while
            // reading, so those members do open.
            EXPECT_FALSE(c.atOpen) << c.fault << ": opened";
            // The member is drained and not collected because one row claims 4294967280 bytes,
            // which readInPieces would try to allocate. Pieces of 1000 spread the member's 3000
            // bytes over several reads.
            drain(*file, 1000);
            ADD_FAILURE() << c.fault << ": read to the end";
        } catch (const FileError& failure) {
            // The message names the archive, which is the file on the disk. The member and its
            // fault are in the reason.
            EXPECT_EQ(failure.what(), std::string("Cannot read file Sound.sga")) << c.fault;
            EXPECT_NE(failure.reason().find("member " + c.member + ": " + c.reason), std::string::npos) << c.fault << ": " << failure.reason();
        }
        // The other members are read as ever.
        for (std::size_t other = 0; other < list.size(); ++other) {
            if (other == index) continue;
            const std::unique_ptr<InputFile> file = archive.open(other, list[other].path());
            // Comparing the length is enough here, because a wrong byte would make the read throw
            // at the CRC.
            EXPECT_EQ(readInPieces(*file, 1 << 20).size(), list[other].size) << c.fault;
        }
    }
}

TEST(Archive, NamesThatWouldLeaveTheTargetMakeTheMemberUnsafe) {
    // A path is unsafe if one of its parts is empty, "." or "..", or if it has a colon, and
    // writing ".." between forward slashes does not help it. Dots inside a longer name do no harm:
    // "a..smf" and ".hidden" are accepted.
    const struct {
        std::string path;
        bool safe;
    } cases[] = {
        {"sound\\a.smf", true},       {"..\\a.smf", false},          {"sound\\..\\..\\a.smf", false}, {"sound\\.\\a.smf", false},
        {"sound\\\\a.smf", false},    {"c:\\a.smf", false},          {"sound/../a.smf", false},       {"a:b.smf", false},
        {"..", false},                {"sound\\a..smf", true},       {"sound\\.hidden", true},        {"so und\\\xC3\xA9.smf", true},
    };
    for (const auto& c : cases) {
        const sga::Archive archive = openArchive(makeArchive({{c.path, patterned(20, 1)}}));
        // An unsafe path does not make the archive fail: the member is still listed, with a mark
        // and a problem to show.
        ASSERT_EQ(archive.members().size(), 1u) << c.path;
        const sga::Member& member = archive.members()[0];
        EXPECT_EQ(member.pathUnsafe, !c.safe) << c.path << ": " << member.problem;
        EXPECT_EQ(member.problem.empty(), c.safe) << c.path;
        if (!c.safe) {
            // The path passed in is harmless, so the refusal comes from the member's own path in
            // the archive.
            EXPECT_THROW(archive.open(0, "x"), FileError) << c.path;
        }
    }
    // With several sections the alias is a folder of the path too.
    const sga::Archive twoSections = openArchive(makeArchive({{"a.smf", patterned(5, 1), false, ".."}, {"b.smf", patterned(5, 2)}}));
    ASSERT_EQ(twoSections.members().size(), 2u);
    // The name "a.smf" would pass by itself. It is the alias ".." in front of it that leads out of
    // the target.
    EXPECT_TRUE(twoSections.members()[0].pathUnsafe);
    // This member names no section, so the bad alias of the other section does not touch it.
    EXPECT_FALSE(twoSections.members()[1].pathUnsafe);
}

}  // namespace
}  // namespace tamblet
