#include "jobs/one_sound/packaging_job.h"

#include <new>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "formats/sound_format.h"
#include "jobs/batch/sound_packing.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// True when writing to output would replace the sound being packed.
bool wouldReplaceSound(FileSystem& fileSystem, const std::string& wavPath, const std::string& output) {
    return output == wavPath || fileSystem.sameFile(wavPath, output);
}

// The container's path is the descriptor's with ".smf" for its extension: a
// descriptor named *.smf (in any case, for case-insensitive volumes) would be
// written over the container just made.
bool descriptorIsContainer(const std::string& descriptorPath, PathStyle style) {
    return hasExtension(descriptorPath, ".smf", style);
}

}  // namespace

PackedFiles packSound(FileSystem& fileSystem, const std::string& wavPath, const std::string& descriptorPath) {
    const PathStyle style = fileSystem.style();
    // The container goes beside its descriptor, by full path.
    PackedFiles files{changeExtension(descriptorPath, ".smf", style), descriptorPath};

    ByteBuffer sound;
    fileSystem.readFile(wavPath, sound);
    for (const std::string* output : {&files.containerPath, &files.descriptorPath})
        if (wouldReplaceSound(fileSystem, wavPath, *output))
            throw FileError("Cannot pack file " + wavPath + " onto itself", *output,
                            "the container or descriptor would replace the sound being packed");
    if (descriptorIsContainer(descriptorPath, style))
        throw FileError("Cannot write descriptor " + descriptorPath + " onto its own container", descriptorPath,
                        "the descriptor would replace the container written beside it; give it the extension .bsc");
    try {
        fileSystem.writeFile(files.containerPath, smf::wrap(sound.view()));
    } catch (const std::bad_alloc&) {
        throw outOfMemory(files.containerPath);
    }
    fileSystem.writeFile(files.descriptorPath, bsc::buildDescriptor(descriptorNameBytes(baseName(descriptorPath, style))));
    return files;
}

std::string formatWarning(FileSystem& fileSystem, const std::string& wavPath) {
    try {
        const std::unique_ptr<InputFile> input = fileSystem.openForReading(wavPath);
        return sound::playWarning(sound::formatOf(recognizeSound(*input)));
    } catch (const std::exception&) {
        return "";  // what is no sound, or cannot be read, is told by the packing itself
    }
}

void runPackagingJob(Dialogs& dialogs, FileSystem& fileSystem, PackagingMemory& memory) {
    const PathStyle style = fileSystem.style();
    const std::optional<std::string> wavPath = dialogs.openFile("*.wav", memory.lastWavPath, memory.lastFolder);
    if (!wavPath) return;
    memory.lastWavPath = *wavPath;
    memory.lastFolder = folderPart(*wavPath, style);
    // Packed as it is, as ever; but a sound the game is unlikely to play is named first.
    if (const std::string warning = formatWarning(fileSystem, *wavPath); !warning.empty())
        if (!dialogs.askYesNo("Warning", *wavPath + " is " + warning + ".\n\nPack it as it is?")) return;

    const std::string proposal = changeExtension(fileNamePart(*wavPath, style), ".bsc", style);
    const std::optional<std::string> descriptorPath = dialogs.saveFile("*.bsc", proposal, memory.lastFolder);
    if (!descriptorPath) return;
    memory.lastFolder = folderPart(*descriptorPath, style);

    packSound(fileSystem, *wavPath, *descriptorPath);
    dialogs.showInformation("Information", "Files saved.");
}

}  // namespace tamblet
