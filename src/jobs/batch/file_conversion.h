#pragma once
// The conversion of one file of a batch job into its outputs at the mirrored
// place below the target folder, in three steps so that several files can be
// converted at once: prepare (open it, look at it, name its outputs), claim
// (in list order: no two files of a run write one output) and write (the
// mirror step, then the outputs, each whole or nothing). One thread may run
// all three for every file, as the window does.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/edit_checks.h"
#include "platform/file_system.h"

namespace tamblet {

// One file of the list, from its preparation to its report.
struct ConvertedFile {
    std::unique_ptr<InputFile> input;  // open from prepare until write
    std::string relative;              // the log entry: the output below the target
    std::string outputPath;            // the output that claims the name
    std::string outputFolder;
    std::uint64_t bytes = 0;           // written to outputPath
    std::string descriptorPath;        // a second output beside it, when the conversion has one
    std::vector<std::uint8_t> descriptor;
    std::string warning;               // what is odd about the input; it is converted all the same
    bool kept = false;                 // the output existed and was left as it was
    bool sameAsOriginal = false;       // the sound is its original's: passed over, nothing written
    bool isNew = false;                // the sound has no original
    bool upToDate = false;             // every output held these bytes already: nothing written
    std::string keptAt;                // where a replaced output was moved, when one was
    std::vector<std::uint8_t> made;    // the whole output, when it is made here rather than copied from input
    std::vector<std::uint8_t> header;  // a container's header, in front of input's bytes when nothing is made
    std::string adjusted;              // what was done to the sound on the way ("48000 Hz float stereo -> 22050 Hz 16 bit mono")
    std::vector<audio::EditFinding> checks;  // what the checks of an edit found
    std::string faded;                 // the ends faded against a click ("the end, 5 ms"), when they were
    std::optional<std::string> failure;  // the reason the file was skipped
};

// The bytes an output gets: prefix, then source from offset to its end (prefix alone without a source).
struct NewContent {
    InputFile* source = nullptr;
    std::uint64_t offset = 0;
    std::span<const std::uint8_t> prefix;
    std::uint64_t size() const { return prefix.size() + (source != nullptr ? source->size() - offset : 0); }
};

// What writing one output did to what stood at its name.
struct OutputWrite {
    enum How { New, Replaced, Unchanged } how = New;
    std::string keptAt;  // where a replaced file was moved
};

class BackupRun;

class FileConversion {
public:
    /// Files are read through sources and written through fileSystem (the same one, but for an archive's members).
    FileConversion(FileSystem& sources, FileSystem& fileSystem, std::string source, std::string target, bool keepExisting);
    virtual ~FileConversion() = default;

    /// Opens the file, looks at it and names its outputs. Throws on a failure of this file.
    virtual void prepare(const std::string& sourcePath, ConvertedFile& file) = 0;
    /// Refuses an output that an earlier file of the run writes; call in list
    /// order. Where two outputs' names agree but for case, the later one must
    /// be claimed after the earlier one is written: only the disk can tell
    /// whether they are one file. Safe from several threads.
    void claim(const ConvertedFile& file);
    /// Makes the missing folders and writes the outputs. knownFolder is the
    /// output folder of the calling thread's last file (it exists). Throws.
    void write(ConvertedFile& file, std::string& knownFolder);
    /// All three in a row, as one thread converts.
    void convert(const std::string& sourcePath, ConvertedFile& file, std::string& knownFolder);

    /// An output that exists with other bytes is moved into backups before
    /// it is replaced, and one with the same bytes is left alone. Without
    /// backups (null), outputs replace what stands at their names.
    void keepReplacedIn(BackupRun* backups) { backups_ = backups; }
    /// Everything but the writes: the outputs are named, claimed and compared.
    void writeNothing(bool dryRun) { dryRun_ = dryRun; }

protected:
    /// Writes the outputs into their folder, which exists.
    virtual void writeOutputs(ConvertedFile& file) = 0;
    /// Fills relative, outputPath and outputFolder for the path below the target.
    void nameOutput(ConvertedFile& file, std::string relative);
    /// Writes one output whole or not at all, by the rules of keepReplacedIn
    /// and writeNothing, and notes in file what it did. Throws FileError; what
    /// stood at path is then there as it was.
    OutputWrite writeOutput(ConvertedFile& file, const std::string& path, const NewContent& content);
    /// Takes a written output back: removes a new one, puts back what it
    /// replaced. Says what became of it (" was removed"). Throws FileError.
    std::string undoOutput(const std::string& path, const OutputWrite& written);

    FileSystem& sources_;
    FileSystem& fileSystem_;
    PathStyle style_;
    std::string source_;
    std::string target_;
    /// An output already there may be kept (the run only fills what is missing).
    bool keepsExisting() const { return keepExisting_; }

private:
    bool keepsExistingOutput(const ConvertedFile& file);

    bool holdsContent(const std::string& path, const NewContent& content);

    bool keepExisting_;
    BackupRun* backups_ = nullptr;
    bool dryRun_ = false;
    std::mutex claimsMutex_;
    std::unordered_map<std::string, std::vector<std::string>> claimed_;  // by asciiLowerCase of their path
};

}  // namespace tamblet
