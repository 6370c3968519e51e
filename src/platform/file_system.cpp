#include "platform/file_system.h"

#include <new>

#include "platform/file_error.h"

namespace tamblet {

void FileSystem::readFile(const std::string& path, ByteBuffer& into) {
    const std::unique_ptr<InputFile> file = openForReading(path);
    try {
        into.resize(static_cast<std::size_t>(file->size()));
    } catch (const std::bad_alloc&) {
        into.clear();
        throw outOfMemory(path);
    }
    into.resize(file->readAt(0, {into.data(), into.size()}));
}

}  // namespace tamblet
