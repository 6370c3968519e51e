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
    if (const auto* fileError = dynamic_cast<const FileError*>(&failure); fileError && !fileError->reason().empty())
        return std::string(fileError->what()) + ": " + fileError->reason();
    return failure.what();
}

}  // namespace tamblet
