#pragma once
// Failures of file operations. The message is the text a user sees in an
// error box ("Cannot open file C:\snd\door.wav"); the reason says why, for
// places that have room for it (the command line, the skipped-file report).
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

// The full story of a failure for a log or a terminal: the message, plus the
// reason when the failure carries one.
std::string describeFailure(const std::exception& failure);

}  // namespace tamblet
