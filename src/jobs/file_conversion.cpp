#include "jobs/file_conversion.h"

#include <stdexcept>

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
    if (keepsExistingOutput(file)) {
        file.kept = true;
    } else if (file.outputFolder != knownFolder) {
        makeTargetFolders(file.relative, file.outputFolder);
        writeOutputs(file);
    } else {
        try {
            writeOutputs(file);
        } catch (const FileError&) {
            // The folder was there for the last file; it may have been
            // removed since. Make it again, once, only when it is gone.
            if (fileSystem_.folderExists(file.outputFolder)) throw;
            makeTargetFolders(file.relative, file.outputFolder);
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

// Creates the missing folders of the output, one level at a time from the
// target folder down. A folder that cannot be made fails the file with the
// folder's name and the system's reason.
void FileConversion::makeTargetFolders(std::string_view relative, const std::string& outputFolder) {
    const char separator = folderSeparator(style_);
    std::string_view rest = relative;
    std::string built = target_;
    while (!fileSystem_.folderExists(outputFolder)) {
        const std::size_t at = rest.find(separator);
        if (at == std::string_view::npos) break;
        built.append(rest.substr(0, at + 1));
        if (!fileSystem_.folderExists(built)) {
            const FolderCreation made = fileSystem_.createFolder(built);
            // Another program, or another file of this run, may have made it meanwhile.
            if (!made && !fileSystem_.folderExists(built)) throw cannotCreateFolder(built, made.reason);
        }
        rest.remove_prefix(at + 1);
    }
}

}  // namespace tamblet
