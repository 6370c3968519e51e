#include "jobs/container_conversion.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "formats/smf.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// ASCII letters in one case: the key under which names that may be one file are kept together.
std::string foldedCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

ContainerConversion::ContainerConversion(FileSystem& fileSystem, std::string source, std::string target,
                                         const ContainerInspector& inspect, bool keepExisting)
    : fileSystem_(fileSystem),
      style_(fileSystem.style()),
      source_(std::move(source)),
      target_(std::move(target)),
      inspect_(inspect),
      keepExisting_(keepExisting) {}

void ContainerConversion::prepare(const std::string& sourcePath, ConvertedFile& file) {
    // Only the header and the kind byte are read here; the payload goes from file to file.
    file.input = fileSystem_.openForReading(sourcePath);
    // One read for the kind byte and, when someone looks into the container, its first bytes.
    std::array<std::uint8_t, kInspectedHead> head;  // filled by the read, as far as it reaches
    const std::size_t headSize = file.input->readAt(0, std::span(head).first(inspect_ ? head.size() : smf::kHeaderSize + 1));
    if (inspect_) file.warning = inspect_(sourcePath, std::span(head.data(), headSize), *file.input);
    const smf::Unwrapped container = smf::unwrap(std::span(head.data(), std::min(headSize, smf::kHeaderSize + 1)));
    file.bytes = file.input->size() - smf::kHeaderSize;
    file.relative = changeExtension(relativePart(sourcePath, source_), smf::outputExtension(container.kind), style_);
    file.outputPath = target_ + file.relative;
    file.outputFolder = folderPart(file.outputPath, style_);
}

// On a case-sensitive source "a.smf" and "a.SMF" both become "a.wav", and on
// a case-insensitive target "a.wav" and "A.wav" are one file: the second must
// not silently replace the first one's sound. Only names that agree but for
// case are looked up on the disk.
void ContainerConversion::claim(const ConvertedFile& file) {
    std::vector<std::string>& sameName = claimed_[foldedCase(file.outputPath)];
    for (const std::string& path : sameName)
        if (path == file.outputPath || fileSystem_.sameFile(path, file.outputPath))
            throw std::runtime_error("an earlier file of this run was already written to " + path);
    sameName.push_back(file.outputPath);
}

void ContainerConversion::write(ConvertedFile& file, std::string& knownFolder) {
    if (keepExisting_ && fileSystem_.exists(file.outputPath)) {
        file.kept = true;
    } else if (file.outputFolder != knownFolder) {
        makeTargetFolders(file.relative, file.outputFolder);
        writePayload(file);
    } else {
        try {
            writePayload(file);
        } catch (const FileError&) {
            // The folder was there for the last file; it may have been
            // removed since. Make it again, once, only when it is gone.
            if (fileSystem_.folderExists(file.outputFolder)) throw;
            makeTargetFolders(file.relative, file.outputFolder);
            writePayload(file);
        }
    }
    knownFolder = file.outputFolder;
    file.input.reset();
}

void ContainerConversion::convert(const std::string& sourcePath, ConvertedFile& file, std::string& knownFolder) {
    prepare(sourcePath, file);
    claim(file);
    write(file, knownFolder);
}

void ContainerConversion::writePayload(ConvertedFile& file) {
    fileSystem_.writeFileFrom(file.outputPath, *file.input, smf::kHeaderSize);
}

// Creates the missing folders of the output, one level at a time from the
// target folder down. A folder that cannot be made fails the file with the
// folder's name and the system's reason.
void ContainerConversion::makeTargetFolders(std::string_view relative, const std::string& outputFolder) {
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
