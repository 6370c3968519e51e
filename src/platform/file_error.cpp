/*
 * Builds the messages shown when a file operation fails and turns a caught exception into one line
 * of text. The factory functions join a fixed opening to the path, and keep the path and reason
 * apart in the error as well. That lets describeFailure add the reason and ask rightsHint for
 * advice based on those two parts.
 */
#include "platform/file_error.h"

namespace tamblet {

FileError cannotOpen(const std::string& path, std::string reason) {
    return {"Cannot open file " + path, path, std::move(reason)};
}

FileError cannotRead(const std::string& path, std::string reason) {
    return {"Cannot read file " + path, path, std::move(reason)};
}

FileError cannotCreate(const std::string& path, std::string reason) {
    return {"Cannot create file " + path, path, std::move(reason)};
}

FileError cannotWrite(const std::string& path, std::string reason) {
    return {"Cannot write file " + path, path, std::move(reason)};
}

FileError cannotRemove(const std::string& path, std::string reason) {
    return {"Cannot remove file " + path, path, std::move(reason)};
}

FileError cannotMove(const std::string& path, std::string reason) {
    return {"Cannot move file " + path, path, std::move(reason)};
}

FileError changedWhileRead(const std::string& path) { return cannotRead(path, kChangedWhileRead); }

FileError cannotCreateFolder(const std::string& path, std::string reason) {
    return {"Cannot create folder " + path, path, std::move(reason)};
}

FileError outOfMemory(const std::string& path) {
    return {"Out of memory while expanding memory stream", path, "the file does not fit into memory"};
}

std::string describeFailure(const std::exception& failure) {
    // Errors of other types, and a FileError with an empty reason, give their message alone,
    // without a dangling colon.
    if (const auto* fileError = dynamic_cast<const FileError*>(&failure); fileError && !fileError->reason().empty())
        return std::string(fileError->what()) + ": " + fileError->reason() + rightsHint(fileError->path(), fileError->reason());
    return failure.what();
}

std::string rightsHint(const std::string& path, const std::string& reason) {
    const auto lower = [](std::string text) {
        // Changes ASCII letters only, so other bytes of a path pass through as they are and the
        // locale plays no part.
        for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return text;
    };
    const std::string why = lower(reason);
    // Both this word and the folder name must be present for a hint; the folder search also
    // matches "Program Files (x86)".
    if (why.find("denied") == std::string::npos) return "";
    // Windows keeps programs' folders for administrators: a game installed there cannot take a mod as an ordinary user.
    if (lower(path).find("program files") == std::string::npos) return "";
    return " (folders below Program Files can be changed with administrator rights only: run Tamblet as administrator, "
           "or install the game in a folder of your own)";
}

}  // namespace tamblet
