#pragma once
// Failures of file operations. The message is the text a user sees in an
// error box ("Cannot open file C:\snd\door.wav"); the reason says why, for
// places that have room for it (the command line, the skipped-file report).
//
// The one error convention of the program:
// - Work on one file (read, decode, convert, write) throws: a FileError with
//   the path and the system's reason, or the format's own error (a
//   sound::DecodeError, an archive refused) with what is wrong. The batch
//   loop catches it, names the file and goes on with the next one.
// - A check before any work (a target format, a module, the originals, the
//   arguments) returns an optional, or a "why not" text, and does not throw:
//   its caller says why and starts nothing (exit 2 on the command line).
// - describeFailure gives the whole story of either kind for a log line.
#include <stdexcept>
#include <string>

namespace tamblet {

class FileError : public std::runtime_error {
public:
    FileError(std::string message, std::string path, std::string reason)
        : std::runtime_error(std::move(message)), path_(std::move(path)), reason_(std::move(reason)) {}

    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// "Cannot open file X" and friends, the texts the window shows.
FileError cannotOpen(const std::string& path, std::string reason);
FileError cannotRead(const std::string& path, std::string reason);
FileError cannotCreate(const std::string& path, std::string reason);
FileError cannotWrite(const std::string& path, std::string reason);
FileError outOfMemory(const std::string& path);
FileError cannotRemove(const std::string& path, std::string reason);
FileError cannotMove(const std::string& path, std::string reason);

// A source whose size or bytes moved under the reader: its output is discarded.
inline constexpr const char* kChangedWhileRead = "it changed while it was read";
FileError changedWhileRead(const std::string& path);
FileError cannotCreateFolder(const std::string& path, std::string reason);

// What to do about a refusal to write below Program Files (" (folders below
// Program Files ...)"), or "" for other paths and reasons.
std::string rightsHint(const std::string& path, const std::string& reason);
// The full story of a failure for a log or a terminal: the message, plus the
// reason when the failure carries one (and rightsHint's advice).
std::string describeFailure(const std::exception& failure);

}  // namespace tamblet
