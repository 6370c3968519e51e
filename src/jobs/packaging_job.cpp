/*
 * Packs one sound into a container and a descriptor beside it, and runs the dialogs around that
 * step. The job asks for the sound, proposes a descriptor name, and hands both paths to packSound,
 * which reads and checks before it writes.
 */
#include "jobs/packaging_job.h"

#include <new>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "platform/file_error.h"
#include "platform/native.h"
#include "platform/path_text.h"

namespace tamblet {
namespace {

// True when writing to output would replace the sound being packed.
bool wouldReplaceSound(FileSystem& fileSystem, const std::string& wavPath, const std::string& output) {
    // Equal text settles it at once; sameFile catches one file reached by two spellings.
    return output == wavPath || fileSystem.sameFile(wavPath, output);
}

}  // namespace

PackedFiles packSound(FileSystem& fileSystem, const std::string& wavPath, const std::string& descriptorPath) {
    const PathStyle style = fileSystem.style();
    // The container goes beside its descriptor, by full path.
    PackedFiles files{changeExtension(descriptorPath, ".smf", style), descriptorPath};

    ByteBuffer sound;
    fileSystem.readFile(wavPath, sound);
    // Both outputs are checked before either is written, so a refusal leaves the disk untouched.
    // Packing horn.smf to horn.bsc is refused, because the container would be horn.smf.
    for (const std::string* output : {&files.containerPath, &files.descriptorPath})
        if (wouldReplaceSound(fileSystem, wavPath, *output))
            throw FileError("Cannot pack file " + wavPath + " onto itself", *output,
                            "the container or descriptor would replace the sound being packed");
    try {
        fileSystem.writeFile(files.containerPath, smf::wrap(sound.view()));
    } catch (const std::bad_alloc&) {
        throw outOfMemory(files.containerPath);
    }
    // Written last, so a failed container leaves no new descriptor without its sound.
    fileSystem.writeFile(files.descriptorPath, bsc::buildDescriptor(descriptorNameBytes(baseName(descriptorPath, style))));
    return files;
}

void runPackagingJob(Dialogs& dialogs, FileSystem& fileSystem, PackagingMemory& memory) {
    const std::optional<std::string> wavPath = dialogs.openFile("*.wav", memory.lastWavPath);
    if (!wavPath) return;
    // Remembered before the save dialog, so cancelling there still keeps the choice.
    memory.lastWavPath = *wavPath;

    const PathStyle style = fileSystem.style();
    // Only the file name is proposed: /a/horn.wav gives horn.bsc.
    const std::string proposal = changeExtension(fileNamePart(*wavPath, style), ".bsc", style);
    const std::optional<std::string> descriptorPath = dialogs.saveFile("*.bsc", proposal);
    if (!descriptorPath) return;

    packSound(fileSystem, *wavPath, *descriptorPath);
    dialogs.showInformation("Information", "Files saved.");
}

}  // namespace tamblet
