#pragma once
// The packaging job behind the "WAV -> BSC/SMF" button: one ".wav" becomes a
// container and a descriptor that carries the sound's name, side by side.
#include <string>

#include "jobs/seams/dialogs.h"
#include "platform/file_system.h"

namespace tamblet {

struct PackedFiles {
    std::string containerPath;
    std::string descriptorPath;
};

// Wraps the sound at wavPath into a container beside descriptorPath (same base
// name, ".smf") and writes the descriptor, container first. The descriptor's
// name is the base name of descriptorPath. Throws FileError; a container
// already written stays when the descriptor then fails. Refuses to write over
// the sound file itself.
PackedFiles packSound(FileSystem& fileSystem, const std::string& wavPath, const std::string& descriptorPath);

// Why the game is unlikely to play the sound at wavPath ("PCM float 32 bit,
// 48000 Hz, stereo: the game is unlikely to play float samples"), or "" when
// nothing speaks against it (or it cannot be read).
std::string formatWarning(FileSystem& fileSystem, const std::string& wavPath);

// What the open dialog remembers between runs.
struct PackagingMemory {
    std::string lastWavPath;
    std::string lastFolder;  // of the file chosen last in either dialog: both open there
};

// The whole job: the open dialog, a question where the game is unlikely to
// play the sound, the proposed descriptor name, the save dialog, packSound
// and "Files saved.". Cancelling a dialog ends it with
// nothing written; failures are thrown to the caller's error report.
void runPackagingJob(Dialogs& dialogs, FileSystem& fileSystem, PackagingMemory& memory);

}  // namespace tamblet
