#pragma once
// The work behind a Start button, once for every batch job: check the target
// folder, search the source tree, convert each file found into its place
// below the target, and report every step to the view, with the log, the
// gauge, the skipped list and Abort as the extraction job's design has them.
// The extraction job and the batch packing job differ only in what they look
// for and how one file is converted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "jobs/seams/abort_flag.h"
#include "jobs/seams/batch_view.h"
#include "jobs/seams/event_pump.h"
#include "jobs/batch/file_conversion.h"
#include "jobs/batch/sound_adjusting.h"
#include "platform/file_system.h"

namespace tamblet {

class BackupRun;
class Originals;

struct BatchOutcome {
    bool started = false;      // false when the target folder did not exist
    std::size_t found = 0;     // files the search listed
    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t kept = 0;      // outputs that existed and were left (keepExisting)
    std::size_t replaced = 0;  // files whose outputs replaced others, those kept in the backups
    std::size_t upToDate = 0;  // files whose outputs held the same bytes already: nothing written
    std::size_t sameAsOriginal = 0;  // sounds passed over: the same as their originals
    std::size_t newFiles = 0;        // sounds without an original (among the converted)
    std::size_t warnings = 0;  // containers the inspector found fault with
    std::size_t flagged = 0;   // edits the checks found something in (a click, clipping...)
    std::size_t unlistedFolders = 0;  // folders the search could not list
    std::uint64_t bytes = 0;   // payload bytes written
    bool aborted = false;      // the abort flag ended the search or the loop
    bool targetUnusable = false;  // makeTarget could not make the target folder
};

// Looks at each container once it is open, before its payload is written,
// and says what is wrong with it ("" for nothing); the view hears of it as a
// warning (the command line names damaged containers). It gets the first
// bytes that the job read anyway (kInspectedHead of them, fewer for a short
// file) and the open file for anything beyond. It does not change the job.
// May run on several threads at once.
using ContainerInspector =
    std::function<std::string(const std::string& path, std::span<const std::uint8_t> head, InputFile& container)>;
inline constexpr std::size_t kInspectedHead = 12 + 4096;

struct BatchContext {
    BatchView& view;
    FileSystem& fileSystem;
    EventPump& events;
    AbortFlag& abort;
    // The folder searched and the folder written into, as the user gave them
    // (a final separator is added).
    std::string source;
    std::string target;
    ContainerInspector inspect = nullptr;
    // Files converted at once. 1 is the window's way: one file after the
    // other, with the window's turn after each. With more, the view still
    // hears of every file in list order, on the calling thread, and an abort
    // starts no further file.
    unsigned jobs = 1;
    // An output that exists is left as it is (the view hears fileKept).
    bool keepExisting = false;
    // The command line's way with a missing target folder: instead of the
    // window's "Select target folder first.", the search runs, and the folder
    // is made by this once there is something to write. False when it could
    // not be made: the job then ends before its first file.
    std::function<bool(const std::string& target)> makeTarget = nullptr;
    // Where the source folder is searched and read, when that is not
    // fileSystem (an archive); it has fileSystem's path style.
    FileSystem* sourceFileSystem = nullptr;
    // Where replaced outputs are kept (null: they are replaced, as the window's extraction does).
    BackupRun* backups = nullptr;
    // The whole run but its writes: the view hears what would be done.
    bool dryRun = false;
    // Packing only: the containers the sounds are compared with (null: none),
    // and whether a sound whose format is likely wrong is skipped, not only named.
    const Originals* originals = nullptr;
    bool strict = false;
    // Packing only: conversion to each original's format and loudness.
    SoundAdjusting adjusting{};
    // The log also gives each warning and, in its list of skipped files, each
    // reason, and names the folder of the files replaced (a tab of our own;
    // the extraction tab's log stays as designed).
    bool explainInLog = false;
    // A line of counts after the log's end: written, unchanged, skipped, and
    // how many an Abort left undone (the window's tabs).
    bool countsInLog = false;
    // The window's Start clears an earlier Abort; the command line keeps a
    // Ctrl-C that came before the job began, so that no file starts after it.
    bool keepEarlierAbort = false;
    // How a source file is named to the view, when its path is no path a user
    // could use (an archive's member: "A.sga:sound\\a.smf"); null: as it is.
    std::function<std::string(const std::string& path)> shownPath = nullptr;

    FileSystem& sources() const { return sourceFileSystem != nullptr ? *sourceFileSystem : fileSystem; }
};

struct BatchJobKind {
    std::string searching;  // the log's first entry ("Searching .smf files...")
    std::string noneFound;  // its entry when nothing was found ("No .smf files found.")
    std::string mask;       // what the search looks for ("*.smf")
    std::function<bool(const std::string& path)> wanted;  // of what the mask matched; null: all of it
    // The conversion of one file, for the run's source and target folder texts.
    std::function<std::unique_ptr<FileConversion>(const std::string& source, const std::string& target)> conversion;
    std::string done;       // what its count line says of the files written ("extracted", "packed")
};

// Runs the whole job to its end. Each file that fails is listed among the
// skipped ones and never stops the run; outputs are written whole or not at all.
BatchOutcome runBatchJob(BatchContext context, const BatchJobKind& kind);

}  // namespace tamblet
