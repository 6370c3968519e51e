/*
 * Lists the sounds below a root with their formats and lengths, and searches and orders that list.
 * build finds the files, shares the examining out among threads through catalogEntry, then
 * collects the entries in the order the files were found. filterCatalog and sortRows work on row
 * numbers and leave the entries in place, so an entry's index stays good until the next build.
 * lengthText words a length for display.
 */
#include "jobs/sounds/sound_catalog.h"

#include <atomic>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/container_facts.h"
#include "formats/sound_facts.h"
#include "formats/sound_format.h"
#include "jobs/seams/event_pump.h"
#include "jobs/files/find_files.h"
#include "formats/sound_file_name.h"
#include "jobs/sounds/sound_source.h"
#include "jobs/work/thread_group.h"
#include "platform/path_text.h"

namespace tamblet {

// fileSystem_ is a plain pointer: a caller that passes no owned share must keep the file system
// alive as long as the catalog. jobs_ lies between 1 and 8; hardware_concurrency may answer 0 when
// it does not know, which becomes 1.
SoundCatalog::SoundCatalog(FileSystem& fileSystem, std::string root, std::shared_ptr<FileSystem> owned,
                           std::function<std::string(const std::string& path)> dataSourceOf)
    : fileSystem_(&fileSystem), owned_(std::move(owned)), dataSourceOf_(std::move(dataSourceOf)),
      root_(withFinalSeparator(root, fileSystem.style())),
      jobs_(std::max(1u, std::min(8u, std::thread::hardware_concurrency()))) {}

// A file that cannot be opened or examined still gets an entry, of kind "unreadable", so one bad
// file does not end a build.
CatalogEntry catalogEntry(FileSystem& fileSystem, const std::string& path, std::string shown) {
    CatalogEntry entry;
    entry.path = path;
    entry.shown = std::move(shown);
    // Where the name begins in shown: "voice/Hello.wav" has 15 characters and its name 9, so 6.
    // Lowering ASCII case keeps the length, so the same position serves key.
    entry.nameStart = entry.shown.size() - fileNamePart(entry.shown, fileSystem.style()).size();
    entry.key = asciiLowerCase(entry.shown);
    entry.container = hasExtension(path, ".smf", fileSystem.style());
    try {
        const std::unique_ptr<InputFile> input = fileSystem.openForReading(path);
        const sound::ReadAt read = sound::readerOf(*input);
        const sound::SoundFacts facts = entry.container ? smf::examineContainer(read, input->size()).payload
                                                        : sound::examineSound(read, input->size());
        const sound::SoundFormat format = sound::formatOf(facts);
        entry.kind = format.kindAndEncoding();
        entry.rate = format.sampleRate;
        entry.channels = format.channels;
        entry.bits = format.bits;
        // An unknown length is -1: lengthText shows nothing for it, and it sorts before every
        // known length.
        entry.seconds = facts.seconds.value_or(-1);
    } catch (const std::exception&) {
        entry.kind = "unreadable";
    }
    return entry;
}

// Starts from an empty list each time, so indexes from an earlier build no longer hold. A
// cancelled build keeps the entries made so far but is not complete.
void SoundCatalog::build(const AbortFlag& cancel, const std::function<void(std::size_t, std::size_t)>& progress) {
    entries_.clear();
    complete_ = false;
    std::vector<std::string> files;
    AbortFlag searchAbort;
    CancelWatch watch(cancel, searchAbort);
    FindFiles({*fileSystem_, watch, searchAbort}, root_, "*.*", files);
    const PathStyle style = fileSystem_->style();
    std::erase_if(files, [&](const std::string& file) { return !hasExtension(file, ".smf", style) && !isSoundFileName(file, style); });
    if (progress) progress(0, files.size());

    // Heads are read on several threads (an archive's members inflate on all of them), each file's entry in its place.
    const std::size_t count = files.size();
    std::vector<CatalogEntry> found(count);
    // One char per file, not vector<bool>, whose packed bits several threads could not set at the
    // same time.
    std::vector<char> made(count, 0);
    std::atomic<std::size_t> next{0}, finished{0};
    std::atomic<bool> leaving{false};  // the calling thread's share failed: the others stop too
    const auto work = [&](bool reports) {
        // fetch_add gives every index to one thread alone, so found and made need no lock. Cancel
        // and leaving are tested before an index is taken, so a taken one is carried through
        // unless its work throws.
        for (std::size_t i; !cancel.isSet() && !leaving && (i = next.fetch_add(1)) < count;) {
            found[i] = catalogEntry(*fileSystem_, files[i], std::string(relativePart(files[i], root_)));
            if (dataSourceOf_) found[i].dataSource = dataSourceOf_(files[i]);
            made[i] = 1;
            const std::size_t done = finished.fetch_add(1) + 1;
            // Only worker 0 reports, so progress is not called from two threads at once; done
            // still counts the files of all of them.
            if (reports && progress) progress(done, count);
        }
    };
    // Small catalogs get few threads: 5 files use 1, 20 files at most 3, and from 56 files on
    // jobs_ alone sets the limit.
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(jobs_, count / 8 + 1));
    runOnThreads(threads, [&](unsigned worker) { work(worker == 0); }, [&] { leaving = true; });
    // Files passed over after a cancel leave gaps, which are closed here without changing the
    // order.
    for (std::size_t i = 0; i < count; ++i)
        if (made[i]) entries_.push_back(std::move(found[i]));
    // Another worker may have finished the last file, so the full count is reported once more
    // here.
    if (progress && entries_.size() == count) progress(count, count);
    complete_ = !cancel.isSet() && entries_.size() == count;
}

// Gives the rows whose key holds every typed word, in whatever order and anywhere in the path:
// "step WOOD" finds "sounds/wood/step1.smf". With nothing typed there are no words to fail, so
// every row is given.
std::vector<std::uint32_t> filterCatalog(const std::vector<CatalogEntry>& entries, std::string_view typed) {
    std::vector<std::string> words;
    const std::string lower = asciiLowerCase(typed);
    for (std::size_t at = 0; at < lower.size();) {
        const std::size_t start = lower.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        // The last word has no blank after it; the npos then found is brought down to the text's
        // length.
        const std::size_t end = std::min(lower.find_first_of(" \t", start), lower.size());
        words.push_back(lower.substr(start, end - start));
        at = end;
    }
    std::vector<std::uint32_t> rows;
    rows.reserve(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const std::string& key = entries[i].key;
        if (std::all_of(words.begin(), words.end(), [&](const std::string& word) { return key.find(word) != std::string::npos; }))
            rows.push_back(i);
    }
    return rows;
}

void sortRows(std::vector<std::uint32_t>& rows, const std::vector<CatalogEntry>& entries, CatalogColumn column, bool descending) {
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        const CatalogEntry& x = entries[a];
        const CatalogEntry& y = entries[b];
        switch (column) {
            case CatalogColumn::Name: return std::string_view(x.key).substr(x.nameStart) < std::string_view(y.key).substr(y.nameStart);
            // Compares only the part before the name, so files of one folder are equal here.
            case CatalogColumn::Folder: return x.key.compare(0, x.nameStart, y.key, 0, y.nameStart) < 0;
            case CatalogColumn::Kind: return x.kind < y.kind;
            case CatalogColumn::Rate: return x.rate < y.rate;
            case CatalogColumn::Channels: return x.channels < y.channels;
            case CatalogColumn::Bits: return x.bits < y.bits;
            case CatalogColumn::Length: return x.seconds < y.seconds;
            case CatalogColumn::Source: return x.dataSource < y.dataSource;
        }
        return false;
    };
    // Descending swaps the arguments instead of negating less, which would call equal rows less
    // than each other and break the sort's rules. Equal rows keep their earlier order both ways,
    // so sorting by name and then by folder leaves names in order within each folder.
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
        std::stable_sort(rows.begin(), rows.end(), less);
}

std::string lengthText(double seconds) {
    if (seconds < 0) return {};
    // Rounded before it is split, so that a carry reaches the minutes: 59.9996 gives "1:00.000",
    // not 60 seconds. Minutes run on past an hour: 3600 gives "60:00.000".
    const long milliseconds = std::lround(seconds * 1000);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%03ld", milliseconds / 60000, milliseconds / 1000 % 60, milliseconds % 1000);
    return text;
}

}  // namespace tamblet
