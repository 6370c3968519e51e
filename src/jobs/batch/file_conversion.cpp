#include "jobs/batch/file_conversion.h"

#include <algorithm>
#include <stdexcept>

#include "jobs/files/make_folders.h"
#include "jobs/files/backups.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
FileConversion::FileConversion(FileSystem& sources, FileSystem& fileSystem, std::string source, std::string target,
                               bool keepExisting)
    : sources_(sources),
      fileSystem_(fileSystem),
      style_(fileSystem.style()),
      source_(std::move(source)),
      target_(std::move(target)),
      keepExisting_(keepExisting) {}

void FileConversion::nameOutput(ConvertedFile& file, std::string relative) {
    file.relative = std::move(relative);
    file.outputPath = target_ + file.relative;
    file.outputFolder = folderPart(file.outputPath, style_);
}

// On a case-sensitive source "a.smf" and "a.SMF" both become "a.wav", and on
// a case-insensitive target "a.wav" and "A.wav" are one file: the second must
// not silently replace the first one's sound. Only names that agree but for
// case are looked up on the disk.
void FileConversion::claim(const ConvertedFile& file) {
    if (file.sameAsOriginal) return;  // nothing to write
    const std::lock_guard lock(claimsMutex_);
    std::vector<std::string>& sameName = claimed_[asciiLowerCase(file.outputPath)];
    for (const std::string& path : sameName)
        if (path == file.outputPath || fileSystem_.sameFile(path, file.outputPath))
            throw std::runtime_error("an earlier file of this run was already written to " + path);
    sameName.push_back(file.outputPath);
}

// With keepExisting, only a sound can be kept: a regular file with bytes in
// it. A folder, a FIFO, a broken link or an empty file at the output's name
// is no output of an earlier run, and it is not replaced either.
bool FileConversion::keepsExistingOutput(const ConvertedFile& file) {
    if (!keepExisting_) return false;
    const StandingEntry existing = fileSystem_.whatStandsAt(file.outputPath);
    if (existing.kind == StandingEntry::Nothing) return false;
    if (existing.kind == StandingEntry::File && existing.size > 0) return true;
    const std::string what = existing.kind == StandingEntry::File ? "an empty file" : existing.description;
    throw std::runtime_error("its output " + file.outputPath + " exists as " + what + ", not a sound to keep");
}

void FileConversion::write(ConvertedFile& file, std::string& knownFolder) {
    if (file.sameAsOriginal) return;
    file.upToDate = true;  // until an output is written
    if (keepsExistingOutput(file)) {
        file.kept = true;
        file.upToDate = false;
    } else if (dryRun_) {
        writeOutputs(file);  // compares only
    } else if (file.outputFolder != knownFolder) {
        makeFoldersFor(fileSystem_, file.outputFolder);
        writeOutputs(file);
    } else {
        try {
            writeOutputs(file);
        } catch (const FileError&) {
            // The folder was there for the last file; it may have been
            // removed since. Make it again, once, only when it is gone.
            if (fileSystem_.folderExists(file.outputFolder)) throw;
            makeFoldersFor(fileSystem_, file.outputFolder);
            writeOutputs(file);
        }
    }
    knownFolder = file.outputFolder;
    file.input.reset();
}

void FileConversion::convert(const std::string& sourcePath, ConvertedFile& file, std::string& knownFolder) {
    prepare(sourcePath, file);
    claim(file);
    write(file, knownFolder);
}

OutputWrite FileConversion::writeOutput(ConvertedFile& file, const std::string& path, const NewContent& content) {
    const auto put = [&] {
        if (content.source != nullptr) fileSystem_.writeFileFrom(path, *content.source, content.offset, content.prefix);
        else fileSystem_.writeFile(path, content.prefix);
    };
    OutputWrite written;
    if (backups_ == nullptr && !dryRun_) {
        put();
        file.upToDate = false;
        return written;
    }
    // Where the name is free, the new file is simply written: the system
    // refuses a taken name as the file is named, and only then is it looked at.
    if (!dryRun_ && content.source != nullptr &&
        fileSystem_.writeNewFileFrom(path, *content.source, content.offset, content.prefix)) {
        file.upToDate = false;
        return written;
    }
    // A read-only file is not replaced: the write says so, as ever.
    const StandingEntry existing = fileSystem_.whatStandsAt(path);
    if (existing.kind == StandingEntry::File && !existing.readOnly) {
        if (existing.size == content.size() && holdsContent(path, content)) written.how = OutputWrite::Unchanged;
        else if (backups_ != nullptr) written.how = OutputWrite::Replaced;
    }
    if (written.how != OutputWrite::Unchanged) file.upToDate = false;
    if (dryRun_ || written.how == OutputWrite::Unchanged) return written;
    if (written.how == OutputWrite::Replaced) {
        written.keptAt = backups_->keep(path);
        try {
            put();
        } catch (...) {
            // The old file goes back where it was; the failure is the write's.
            try {
                backups_->putBack(written.keptAt, path);
            } catch (const FileError&) {
            }
            throw;
        }
        file.keptAt = written.keptAt;
        return written;
    }
    put();
    return written;
}

std::string FileConversion::undoOutput(const std::string& path, const OutputWrite& written) {
    switch (written.how) {
        case OutputWrite::Unchanged: return " was left as it was";
        case OutputWrite::New: fileSystem_.removeFile(path); return " was removed";
        case OutputWrite::Replaced: break;
    }
    fileSystem_.removeFile(path);
    backups_->putBack(written.keptAt, path);
    return " was put back as it was";
}

// True when the file at path holds exactly content (its size was compared already).
bool FileConversion::holdsContent(const std::string& path, const NewContent& content) {
    const std::unique_ptr<InputFile> existing = fileSystem_.openForReading(path);
    constexpr std::size_t kPiece = 64 * 1024;
    std::vector<std::uint8_t> there(kPiece), here(kPiece);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < content.prefix.size(); i += kPiece) {
        const std::size_t n = std::min(kPiece, content.prefix.size() - i);
        if (existing->readAt(at, {there.data(), n}) != n || !std::equal(there.begin(), there.begin() + static_cast<std::ptrdiff_t>(n), content.prefix.begin() + static_cast<std::ptrdiff_t>(i)))
            return false;
        at += n;
    }
    if (content.source == nullptr) return true;
    for (std::uint64_t from = content.offset; from < content.source->size();) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, content.source->size() - from));
        if (content.source->readAt(from, {here.data(), n}) != n) throw changedWhileRead(content.source->path());
        if (existing->readAt(at, {there.data(), n}) != n || !std::equal(there.begin(), there.begin() + static_cast<std::ptrdiff_t>(n), here.begin()))
            return false;
        from += n;
        at += n;
    }
    return true;
}

}  // namespace tamblet
