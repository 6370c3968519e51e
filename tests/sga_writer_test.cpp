// Archives we write, read back by our reader and checked against the layout
// as the notes describe it: header fields, both keyed MD5s recomputed here,
// the name order the game's lookups need, the name and CRC before each member.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <random>

#include "formats/md5.h"
#include "formats/sga.h"
#include "formats/sga_writer.h"
#include "jobs/archives/archive_check.h"
#include "jobs/archives/archive_packing.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "support/threaded.h"
#include "support/temp_folder.h"

namespace tamblet {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TempFolder;

// Reads four bytes, lowest first, so 01 02 00 00 gives 513. A byte is promoted to int before a
// shift, so the top one is made unsigned first: shifted by 24 as an int, 0x80 or more would reach
// the sign bit. Nothing checks the range, so at + 3 must lie inside bytes.
std::uint32_t u32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t u16(const Bytes& bytes, std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); }
// Copies up to the first zero byte, so it suits only fields that end in one.
std::string textAt(const Bytes& bytes, std::size_t at) { return reinterpret_cast<const char*>(&bytes[at]); }

// Makes a square wave of 20 low bytes (68 to 70) and 20 high ones (188 to 190) in turn. The noise
// of 0 to 2 keeps runs from being identical, yet the whole still compresses well. A seed gives the
// same bytes each time.
Bytes soundLike(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    std::minstd_rand noise(seed);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(128 + 60 * ((i / 20) % 2 ? 1 : -1) + noise() % 3);
    return bytes;
}
// Keeps the low byte of each random number. Deflate finds nothing to shrink in such bytes, so a
// member made of them has to take the uncompressed path.
Bytes randomBytes(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

#ifndef _WIN32
// md5sum's digest of key followed by bytes: a second implementation to check ours against.
std::string md5sumOf(const std::string& key, const Bytes& bytes, std::size_t from, std::size_t size) {
    // The key and the slice go into one file because the digest is a plain MD5 over both joined,
    // key first. The first 32 characters md5sum prints are the digest in hex.
    TempFolder folder;
    Bytes keyed(key.begin(), key.end());
    keyed.insert(keyed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + size));
    const std::string path = folder.write("keyed", keyed);
    FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r");
    // Only 32 characters are read in; the 33rd stays zero and ends the returned string.
    char digest[33] = {};
    EXPECT_EQ(std::fread(digest, 1, 32, pipe), 32u);
    pclose(pipe);
    return digest;
}

// Turns the 16 raw bytes of a header digest into hex text, the form in which md5sumOf returns its
// own.
std::string hexAt(const Bytes& bytes, std::size_t at) {
    Md5Digest digest;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 16, digest.begin());
    return hexText(digest);
}
#endif

TEST(Md5, PublishedDigests) {
    // The empty text reaches finish() without a single piece added, and the 80 digits run past
    // MD5's 64-byte block.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) {
        Md5 whole;
        whole.add(text);
        EXPECT_EQ(hexText(whole.finish()), digest) << text;
        Md5 pieces;  // the same text in uneven pieces
        // Seven does not divide 64, so with 80 digits the piece from 63 to 69 straddles the block
        // boundary, and the last piece, from 77, is cut to 3 bytes by substr.
        for (std::size_t at = 0; at < text.size(); at += 7) pieces.add(std::string_view(text).substr(at, 7));
        EXPECT_EQ(hexText(pieces.finish()), digest) << text;
    }
}

// A new fixture is made for each test, so an abort flag set in one, or a file left in its folder,
// does not reach the next.
class ArchiveWriting : public ::testing::Test {
protected:
    std::unique_ptr<FileSystem> files = makeNativeFileSystem();
    TempFolder folder;
    AbortFlag abort;
};

THREADED_TEST_F(ArchiveWriting, WritesTheLayoutTheGameReads) {
    struct Given {
        std::string path;
        Bytes bytes;
    };
    // The paths are chosen for their edges: Weapons and weapons must become one folder, Noise.smf
    // does not compress, _first.smf is empty, and Top.txt lies in the root folder.
    const std::vector<Given> given = {
        {"Sound/Weapons/Rifle_B.smf", soundLike(30000, 1)},
        {"Sound/Weapons/rifle_a.smf", soundLike(20000, 2)},
        {"Sound/weapons/Noise.smf", randomBytes(5000, 3)},
        {"Sound/Ambient/Wind.bsc", soundLike(700, 4)},
        {"sound/_first.smf", Bytes{}},
        {"Top.txt", soundLike(100, 5)},
        {"Art/a.smf", soundLike(64, 6)},
    };
    for (const Given& g : given) folder.write("tree/" + g.path, g.bytes);
    // Members held whole, and members above 1000 bytes copied through in pieces, stored as they are.
    for (const std::uint64_t wholeAtMost : {ArchivePacking{}.wholeAtMost, std::uint64_t{1000}}) {
        SCOPED_TRACE("members held whole up to " + std::to_string(wholeAtMost) + " bytes");
        // Each limit gets a folder of its own so that the file name stays WW2Sound.sga, from which
        // the names checked below come. These folders stand beside tree, so the second round does
        // not pack the first round's archive.
        std::filesystem::create_directories(folder / std::to_string(wholeAtMost));
        const std::string target = folder / (std::to_string(wholeAtMost) + "/WW2Sound.sga");
        ArchivePacking twoJobs;
        twoJobs.jobs = 2;
        twoJobs.wholeAtMost = wholeAtMost;
        const PackedArchive packed = writeArchive(*files, target, filesBelow(*files, folder / "tree"), twoJobs, abort);
        EXPECT_EQ(packed.members, given.size());
        const Bytes archive = testing::readWholeFile(target);
        // The count covers the whole file, with header and tables, not the members' bytes alone.
        EXPECT_EQ(packed.bytesOut, archive.size());

        // Header.
        EXPECT_EQ(std::string(archive.begin(), archive.begin() + 8), "_ARCHIVE");
        EXPECT_EQ(u16(archive, 8), 4);
        EXPECT_EQ(u16(archive, 10), 0);
        std::string name;
        // The name is held in 16-bit characters from byte 28 and ends at a zero one. WW2Sound
        // fills bytes 28 to 43, so the loop stops at 44, well before the digest at 156.
        for (std::size_t i = 28; u16(archive, i) != 0; i += 2) name += static_cast<char>(u16(archive, i));
        EXPECT_EQ(name, "WW2Sound");
        const std::uint32_t tocSize = u32(archive, 172), dataBlock = u32(archive, 176);
        // The header takes 184 bytes, the tables follow at once and the data block follows them:
        // tables of 500 bytes would put it at 684.
        EXPECT_EQ(dataBlock, 184 + tocSize);
        EXPECT_EQ(u32(archive, 180), 1u);
    #ifndef _WIN32
        // This digest covers the tables alone, while the one at byte 12 covers all that follows
        // the header. A changed table therefore breaks both, and changed member bytes only the
        // latter.
        EXPECT_EQ(hexAt(archive, 156), md5sumOf("DFC9AF62-FC1B-4180-BC27-11CCE87D3EFF", archive, 184, tocSize));
        EXPECT_EQ(hexAt(archive, 12), md5sumOf("E01519D6-2DB7-4640-AF54-0A23319C56C3", archive, 184, archive.size() - 184));
    #endif

        // The tables, walked as the layout note gives them.
        const std::size_t toc = 184;
        // Four descriptors of 6 bytes open the tables: a 32-bit offset counted from the tables'
        // start, then a 16-bit count. For table(2) the offset is read at 184 + 12 and the count at
        // 184 + 16.
        const auto table = [&](int i) { return std::pair{toc + u32(archive, toc + 6 * i), u16(archive, toc + 6 * i + 4)}; };
        const auto [sections, sectionCount] = table(0);
        const auto [folders, folderCount] = table(1);
        const auto [filesAt, fileCount] = table(2);
        const auto [names, nameCount] = table(3);
        EXPECT_EQ(sectionCount, 1);
        EXPECT_EQ(textAt(archive, sections), "data");
        EXPECT_EQ(textAt(archive, sections + 64), "WW2Sound");
        EXPECT_EQ(fileCount, given.size());
        // Folders and files each have their own entry among the names, and none is shared.
        EXPECT_EQ(nameCount, folderCount + fileCount);
        std::vector<std::string> listed;
        for (std::size_t f = 0; f < folderCount; ++f) {
            // A folder record is 12 bytes: the offset of its name, then two ranges of 16-bit
            // indexes, subfolders at 4 and 6, files at 8 and 10. The second index of each is one
            // past the last, so equal ones mean none.
            const std::size_t record = folders + 12 * f;
            const std::string path = textAt(archive, names + u32(archive, record));
            std::vector<std::string> subfolders, ownFiles;
            for (std::size_t s = u16(archive, record + 4); s < u16(archive, record + 6); ++s) {
                const std::string sub = textAt(archive, names + u32(archive, folders + 12 * s));
                // Folders are named by their full path, so only the last part is compared:
                // sound\weapons gives weapons. Without a backslash rfind gives npos, and adding 1
                // wraps to 0, which keeps the whole name.
                subfolders.push_back(sub.substr(sub.rfind('\\') + 1));
            }
            for (std::size_t i = u16(archive, record + 8); i < u16(archive, record + 10); ++i) {
                // A file record is 22 bytes: name offset, data offset, stored size and full size
                // in the first 16, and at byte 21 whether it is compressed.
                const std::size_t entry = filesAt + 22 * i;
                const std::string file = textAt(archive, names + u32(archive, entry));
                ownFiles.push_back(file);
                listed.push_back(path.empty() ? file : path + '\\' + file);
                // The offset counts from the data block and points at the member's own bytes. The
                // name lies 260 bytes before them and the CRC 4 bytes before, which leaves 256 for
                // the name: 255 characters and a zero.
                const std::size_t at = dataBlock + u32(archive, entry + 4);
                const std::uint32_t stored = u32(archive, entry + 8), size = u32(archive, entry + 12);
                EXPECT_EQ(textAt(archive, at - 260), file) << "the name before its bytes";
                Bytes content(size);
                if (archive[entry + 21] == 1) {
                    // uncompress takes the room available here and puts the length it produced in
                    // its place. A short result would leave zeros at the end of content, for the
                    // CRC below to show.
                    uLongf inflated = size;
                    EXPECT_EQ(uncompress(content.data(), &inflated, &archive[at], stored), Z_OK) << file;
                    EXPECT_LT(stored, size) << file << ": compressed only where that is smaller";
                } else {
                    EXPECT_EQ(archive[entry + 21], 0) << file;
                    EXPECT_EQ(stored, size);
                    std::copy_n(&archive[at], size, content.begin());
                }
                // The CRC is of the content as extracted, also where the stored bytes are
                // compressed.
                EXPECT_EQ(u32(archive, at - 4), crc32(0, content.data(), static_cast<uInt>(content.size()))) << file;
            }
            EXPECT_TRUE(std::is_sorted(subfolders.begin(), subfolders.end())) << path;
            EXPECT_TRUE(std::is_sorted(ownFiles.begin(), ownFiles.end())) << path;
        }
        // The walk goes folder by folder, so the paths are sorted before the comparison, which is
        // about which members there are and their lower-case spelling.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"art\\a.smf", "sound\\_first.smf", "sound\\ambient\\wind.bsc", "sound\\weapons\\noise.smf",
                                                    "sound\\weapons\\rifle_a.smf", "sound\\weapons\\rifle_b.smf", "top.txt"}));

        // Our own reader and checker agree.
        const sga::Archive read(files->openForReading(target));
        for (const Given& g : given) {
            std::string lower = g.path;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c == '/' ? '\\' : static_cast<char>(std::tolower(c)); });
            const auto member = std::find_if(read.members().begin(), read.members().end(), [&](const sga::Member& m) { return m.path() == lower; });
            ASSERT_NE(member, read.members().end()) << lower;
            const auto input = read.open(static_cast<std::size_t>(member - read.members().begin()), lower);
            // One byte more than the member holds is asked for, so a reader that ran past its end
            // would return too large a count. The spare byte is cut off before the contents are
            // compared.
            Bytes back(g.bytes.size() + 1);
            EXPECT_EQ(input->readAt(0, back), g.bytes.size());
            back.resize(g.bytes.size());
            EXPECT_EQ(back, g.bytes) << lower;
        }
        EXPECT_TRUE(checkArchive(*files, target, 2, abort).sound());
    }
}

THREADED_TEST_F(ArchiveWriting, RefusesWhatCouldNotBeExtractedOrLookedUp) {
    // Each row pairs the paths with a part of the message expected. In the last row all names are
    // equal, so the count has to be checked before duplicates, or the message would be the one for
    // a file given twice. Table counts are 16 bits wide, hence 65535 at most.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"a\\..\\b.smf"}, "a\\..\\b.smf: \"..\" is not a name that can be extracted safely"},
        {{"a:b.smf"}, "a:b.smf: \"a:b.smf\" is not a name that can be extracted safely"},
        {{"a\\\\b.smf"}, "\"\" is not a name"},
        {{"caf\xC3\xA9.smf"}, "holds characters other than printable ASCII"},
        {{std::string(256, 'x')}, "is longer than 255 characters"},
        {{"Rifle.smf", "rifle.SMF"}, "two files differ only in case: Rifle.smf and rifle.SMF"},
        {{"a\\b.smf", "A"}, "A: a file and a folder of one name (a\\b.smf)"},
        {{"x.smf", "x.smf"}, "x.smf: given twice"},
        {std::vector<std::string>(65536, "n"), "65536 files, more than the 65 535 an archive can hold"},
    };
    for (const auto& [paths, why] : refused) {
        try {
            sga::ArchivePlan plan("A", paths);
            ADD_FAILURE() << "accepted " << paths.front().substr(0, 40);
        } catch (const sga::ArchiveRefused& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(why), std::string::npos) << refusal.what();
        }
    }
    // Through the job: named with the target, and nothing written.
    folder.write("tree/Rifle.smf", "1");
    folder.write("tree/sub/rifle.smf", "2");
    const std::string target = folder / "A.sga";
    // An older archive stands at the target, so that a refused build can be seen to leave it as it
    // was.
    folder.write("A.sga", "old");
    std::vector<ArchiveSource> sources = filesBelow(*files, folder / "tree");
    // The clashing name is given by hand, since a disk that ignores case could not hold both
    // files. The rifle.smf in sub is no clash, being in another folder.
    sources.push_back({"RIFLE.smf", folder / "tree/Rifle.smf"});
    try {
        writeArchive(*files, target, sources, {}, abort);
        ADD_FAILURE() << "written";
    } catch (const FileError& error) {
        // The plan alone throws ArchiveRefused, as above; through the job the same reason arrives
        // as a FileError that names the target.
        EXPECT_EQ(error.path(), target);
        EXPECT_EQ(error.reason(), "two files differ only in case: Rifle.smf and RIFLE.smf");
    }
    EXPECT_EQ(testing::readWholeFile(target), testing::bytesOf("old"));
}

THREADED_TEST_F(ArchiveWriting, AFailedOrStoppedBuildLeavesNothing) {
    for (int i = 0; i < 40; ++i) folder.write("tree/s" + std::to_string(i) + ".smf", soundLike(4000, static_cast<unsigned>(i)));
    std::vector<ArchiveSource> sources = filesBelow(*files, folder / "tree");
    // The missing file comes last, after forty that can be read.
    sources.push_back({"zz.smf", folder / "tree/missing.smf"});
    const std::string target = folder / "A.sga";
    ArchivePacking twoJobs;
    twoJobs.jobs = 2;
    try {
        writeArchive(*files, target, sources, twoJobs, abort);
        ADD_FAILURE() << "written";
    } catch (const FileError& error) {
        // A source that cannot be read is named itself, not the archive being built.
        EXPECT_EQ(error.path(), folder / "tree/missing.smf");
    }
    // With the missing file gone, only the stop can end the second build.
    sources.pop_back();
    ArchivePacking stopHalfWay = twoJobs;
    // The flag is set at exactly 20 of 40, so the test needs a progress count that does not skip
    // that number.
    stopHalfWay.progress = [&](std::size_t done, std::size_t) {
        if (done == 20) abort.set();
    };
    EXPECT_THROW(writeArchive(*files, target, sources, stopHalfWay, abort), PackingStopped);
    // Both builds aimed at this target, so this and the listing below answer for the failed one as
    // well as the stopped one.
    EXPECT_EQ(files->whatStandsAt(target).kind, StandingEntry::Nothing);
    EXPECT_EQ(files->enumerate(folder / "*", kHidden | kArchive | kDirectory).size(), 3u) << "., .. and tree: no temporary left";
}

THREADED_TEST_F(ArchiveWriting, TheCheckNamesWhatIsDamaged) {
    folder.write("tree/a.smf", soundLike(20000, 1));
    folder.write("tree/b.smf", soundLike(20000, 2));
    const std::string target = folder / "A.sga";
    writeArchive(*files, target, filesBelow(*files, folder / "tree"), {}, abort);
    const Bytes good = testing::readWholeFile(target);
    const std::size_t dataBlock = u32(good, 176);

    Bytes damaged = good;
    // The 260 bytes of name and CRC come before the first member's data, so this lands 100 bytes
    // into it.
    damaged[dataBlock + 260 + 100] ^= 0x55;  // inside a.smf's zlib stream
    folder.write("damaged.sga", damaged);
    const ArchiveCheck check = checkArchive(*files, folder / "damaged.sga", 2, abort);
    // One fault is for the whole archive, with no member named, and one for the member. The
    // tables' digest still matches, as only the data block was touched.
    ASSERT_EQ(check.faults.size(), 2u);
    EXPECT_EQ(check.faults[0].member, "");
    EXPECT_EQ(check.faults[0].what, "the digest of its contents does not match");
    EXPECT_EQ(check.faults[1].member, "a.smf");

    Bytes retimed = good;
    // At 184 + 12 stands the offset of the file table, and the time is at byte 16 of its first
    // record. Both digests cover that byte, but no member is at fault, since the time is part of
    // neither its content nor its CRC.
    retimed[184 + u32(good, 184 + 12) + 16] ^= 1;  // a.smf's time in the file table
    folder.write("retimed.sga", retimed);
    std::vector<std::string> faults;
    for (const ArchiveFault& fault : checkArchive(*files, folder / "retimed.sga", 1, abort).faults) faults.push_back(fault.what);
    EXPECT_EQ(faults, (std::vector<std::string>{"the digest of its table of contents does not match",
                                                "the digest of its contents does not match"}));
}

}  // namespace
}  // namespace tamblet
