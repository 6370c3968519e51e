// Facts about the catalog of sounds: what it finds, what it tells of each,
// how the filter and the columns order it, and how it stops when told to.
#include <gtest/gtest.h>

#include <atomic>

#include "formats/smf.h"
#include "jobs/sounds/sound_catalog.h"
#include "jobs/archives/archive_file_system.h"
#include "support/threaded.h"
#include "support/wave_fixture.h"
#include "support/hooked_file_system.h"
#include "support/memory_file_system.h"
#include "support/sga_writer.h"

namespace tamblet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A WAVE head: PCM, the given rate, channels and bits, with dataBytes of silence.
Bytes wave(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, std::uint32_t dataBytes) {
    // The leading 1 is the PCM format tag. The length in seconds is dataBytes / (rate * channels *
    // bits / 8): 44100 bytes at 22050 Hz, mono, 16 bits last one second.
    return testing::waveFile({1, channels, rate, bits, false}, Bytes(dataBytes, 0));
}

// One MPEG-1 layer III frame head (128 kbit/s, 44100 Hz, joint stereo) and its frame.
Bytes threeMp3Frames() {
    // A frame at this rate takes 144 * 128000 / 44100 bytes, 417 when rounded down. Each holds
    // 1152 samples, so three last 3456 / 44100, or 0.078 seconds.
    Bytes bytes(417 * 3, 0);
    for (std::size_t at = 0; at < bytes.size(); at += 417) {
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFB;
        bytes[at + 2] = 0x90;
        bytes[at + 3] = 0x44;
    }
    return bytes;
}

// Seven files, of which five are sounds: theme.bsc and readme.txt must be passed over. Later tests
// name rows by their place in the catalog: 0 broken.smf, 1 theme.mp3, 2 Hello.smf, 3 rifle_01.smf,
// 4 rifle_02.wav.
struct Tree {
    testing::MemoryFileSystem disk;
    Tree() {
        disk.addFile("C:\\game\\sound\\speech\\Hello.smf", smf::wrap(wave(22050, 1, 16, 44100)));
        disk.addFile("C:\\game\\sound\\weapons\\rifle_01.smf", smf::wrap(wave(44100, 2, 16, 176400)));
        disk.addFile("C:\\game\\sound\\weapons\\rifle_02.wav", wave(44100, 2, 16, 17640));
        disk.addFile("C:\\game\\sound\\music\\theme.mp3", threeMp3Frames());
        disk.addFile("C:\\game\\sound\\music\\theme.bsc", Bytes{1, 2, 3});
        disk.addFile("C:\\game\\readme.txt", Bytes{'h', 'i'});
        // Two bytes are fewer than the container's header, so no facts can be read, yet the file
        // is still listed, as unknown and with an empty length.
        disk.addFile("C:\\game\\broken.smf", Bytes{'f', 's'});
    }
};

THREADED_TEST(SoundCatalog, ListsEverySoundWithItsFacts) {
    Tree tree;
    SoundCatalog catalog(tree.disk, "C:\\game");
    AbortFlag cancel;
    std::vector<std::pair<std::size_t, std::size_t>> heard;
    // The callback appends without a lock, so it relies on build not calling it from two threads
    // at once.
    catalog.build(cancel, [&](std::size_t examined, std::size_t found) { heard.emplace_back(examined, found); });
    ASSERT_TRUE(catalog.complete());
    const struct { std::string shown, name, kind; std::uint32_t rate; std::uint16_t channels, bits; std::string length; } expected[] = {
        {"broken.smf", "broken.smf", "unknown", 0, 0, 0, ""},
        {"sound\\music\\theme.mp3", "theme.mp3", "MP3", 44100, 2, 0, "0:00.078"},
        {"sound\\speech\\Hello.smf", "Hello.smf", "WAVE PCM", 22050, 1, 16, "0:01.000"},
        {"sound\\weapons\\rifle_01.smf", "rifle_01.smf", "WAVE PCM", 44100, 2, 16, "0:01.000"},
        {"sound\\weapons\\rifle_02.wav", "rifle_02.wav", "WAVE PCM", 44100, 2, 16, "0:00.100"},
    };
    // A wrong count ends the test here, before the loop indexes past the shorter list.
    ASSERT_EQ(catalog.entries().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CatalogEntry& entry = catalog.entries()[i];
        SCOPED_TRACE(entry.shown);
        EXPECT_EQ(entry.shown, expected[i].shown);
        EXPECT_EQ(entry.name(), expected[i].name);
        EXPECT_EQ(entry.kind, expected[i].kind);
        EXPECT_EQ(entry.rate, expected[i].rate);
        EXPECT_EQ(entry.channels, expected[i].channels);
        EXPECT_EQ(entry.bits, expected[i].bits);
        EXPECT_EQ(lengthText(entry.seconds), expected[i].length);
    }
    // The first call already knows all five sounds with none examined, so the search ends before
    // the heads are read.
    EXPECT_EQ(heard.front(), std::make_pair(std::size_t{0}, std::size_t{5}));
    EXPECT_EQ(heard.back(), std::make_pair(std::size_t{5}, std::size_t{5}));
}

THREADED_TEST(SoundCatalog, ReadsTheSoundsOfArchivesInPlace) {
    testing::MemoryFileSystem disk;
    disk.addFile("C:\\Archives\\Sound.sga", testing::makeArchive({
        {"sound\\wav\\weapons\\rifle_01.smf", smf::wrap(wave(22050, 1, 8, 22050)), true},
        {"sound\\wav\\weapons\\rifle_01.bsc", Bytes{1}, false},
    }));
    auto archive = openArchives(disk, {"C:\\Archives\\Sound.sga"});
    // The reference is taken before the pointer is moved into the catalog. The move changes the
    // owner but not the object's place, so it stays valid, whereas reading archive within the same
    // call could find it already empty.
    FileSystem& archiveFiles = *archive;
    SoundCatalog catalog(archiveFiles, static_cast<ArchiveFileSystem&>(archiveFiles).rootFolder(), std::move(archive));
    AbortFlag cancel;
    catalog.build(cancel);
    ASSERT_EQ(catalog.entries().size(), 1u);
    EXPECT_EQ(catalog.entries()[0].shown, "sound\\wav\\weapons\\rifle_01.smf");
    EXPECT_EQ(catalog.entries()[0].bits, 8);
    EXPECT_EQ(lengthText(catalog.entries()[0].seconds), "0:01.000");
}

THREADED_TEST(SoundCatalog, StopsHalfWayWhenCancelledAndKeepsWhatItFound) {
    testing::MemoryFileSystem disk;
    for (int i = 0; i < 10; ++i) disk.addFile("C:\\s\\" + std::to_string(i) + ".wav", wave(8000, 1, 8, 80));
    // The cancel comes while the fourth head is read.
    testing::HookedFileSystem hooked(disk);
    AbortFlag cancel;
    // The hook can run on several reading threads, so the count is atomic, and just one of them
    // sees it reach 4.
    std::atomic<int> opened{0};
    hooked.beforeEachOpen = [&](const std::string&) {
        if (++opened == 4) cancel.set();
    };
    SoundCatalog catalog(hooked, "C:\\s");
    catalog.build(cancel);
    EXPECT_FALSE(catalog.complete());
    // Heads are read on several threads: those in hand when the cancel came are finished and kept.
    EXPECT_GE(catalog.entries().size(), 3u);
    // Heads not yet begun when the flag was set are left out.
    EXPECT_LT(catalog.entries().size(), 10u);
    // What is kept is complete: no entry was added before its head was read.
    for (const CatalogEntry& entry : catalog.entries()) EXPECT_EQ(entry.rate, 8000u) << entry.path;
}

THREADED_TEST(SoundCatalog, FilterKeepsTheRowsThatHoldEveryWordTyped) {
    Tree tree;
    SoundCatalog catalog(tree.disk, "C:\\game");
    AbortFlag cancel;
    catalog.build(cancel);
    // Words are split at spaces, however many, and may stand in any order. Each must occur
    // somewhere in the path, whatever its case: "rifle music" finds nothing, as no one path holds
    // both.
    const struct { std::string typed; std::vector<std::uint32_t> rows; } cases[] = {
        {"", {0, 1, 2, 3, 4}},
        {"   ", {0, 1, 2, 3, 4}},
        {"rifle", {3, 4}},
        {"RIFLE 02", {4}},
        {"weapons  rifle_0", {3, 4}},
        {"hello speech", {2}},
        {"smf", {0, 2, 3}},
        {"rifle music", {}},
        {"sound\\music", {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(filterCatalog(catalog.entries(), c.typed), c.rows) << c.typed;
}

THREADED_TEST(SoundCatalog, RowsSortByEachColumnEitherWay) {
    Tree tree;
    SoundCatalog catalog(tree.disk, "C:\\game");
    AbortFlag cancel;
    catalog.build(cancel);
    // Names sort without regard to case, or Hello would come before broken. Equal rows keep their
    // order in a descending sort too: by channels the stereo rows stay 1, 3, 4, where a reversed
    // ascending list would give 4, 3, 1.
    const struct { CatalogColumn column; bool descending; std::vector<std::uint32_t> rows; } cases[] = {
        {CatalogColumn::Name, false, {0, 2, 3, 4, 1}},
        {CatalogColumn::Name, true, {1, 4, 3, 2, 0}},
        {CatalogColumn::Folder, false, {0, 1, 2, 3, 4}},
        {CatalogColumn::Rate, false, {0, 2, 1, 3, 4}},  // ties keep their order
        {CatalogColumn::Channels, true, {1, 3, 4, 2, 0}},
        {CatalogColumn::Length, false, {0, 1, 4, 2, 3}},
        {CatalogColumn::Kind, false, {1, 2, 3, 4, 0}},
    };
    for (const auto& c : cases) {
        // An empty filter gives all rows in catalog order, the order that ties then keep.
        std::vector<std::uint32_t> rows = filterCatalog(catalog.entries(), "");
        sortRows(rows, catalog.entries(), c.column, c.descending);
        EXPECT_EQ(rows, c.rows) << static_cast<int>(c.column) << (c.descending ? " descending" : "");
    }
}

}  // namespace
}  // namespace tamblet
