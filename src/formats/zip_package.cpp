#include "formats/zip_package.h"

#include <zip.h>

#include <ctime>
#include <stdexcept>

#include "platform/file_error.h"

namespace tamblet {
namespace {

constexpr zip_uint32_t kUnixFileType = 0170000, kUnixLink = 0120000, kUnixRegularFile = 0100644;

std::string errorText(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

ZipReader::ZipReader(std::vector<std::uint8_t> bytes, std::string path) : bytes_(std::move(bytes)), path_(std::move(path)) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
    if (source == nullptr) throw cannotRead(path_, errorText(error));
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip_ == nullptr) {
        zip_source_free(source);
        throw cannotRead(path_, "it is no zip package, or a damaged one: " + errorText(error));
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
            throw cannotRead(path_, std::string("its directory is damaged: ") + zip_strerror(zip_));
        ZipEntry entry;
        entry.name = (stat.valid & ZIP_STAT_NAME) != 0 ? stat.name : "";
        entry.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        entry.packedSize = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
        entry.folder = !entry.name.empty() && entry.name.back() == '/';
        entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip_, static_cast<zip_uint64_t>(index), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            entry.link = ((attributes >> 16) & kUnixFileType) == kUnixLink;
        entries_.push_back(std::move(entry));
    }
}

ZipReader::~ZipReader() {
    if (zip_ != nullptr) zip_discard(zip_);
}

std::vector<std::uint8_t> ZipReader::read(std::size_t index, std::uint64_t limit) {
    const std::string& name = entries_.at(index).name;
    zip_file_t* file = zip_fopen_index(zip_, index, 0);
    if (file == nullptr) throw cannotRead(path_, name + " cannot be unpacked: " + zip_strerror(zip_));
    std::vector<std::uint8_t> bytes;
    std::uint8_t part[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_fread(file, part, sizeof part);
        if (got < 0) {
            const std::string why = zip_file_strerror(file);
            zip_fclose(file);
            throw cannotRead(path_, name + " cannot be unpacked: " + why);
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::uint64_t>(got) > limit) {
            zip_fclose(file);
            throw cannotRead(path_, name + " unpacks to more than the " + std::to_string(limit) + " bytes allowed for it");
        }
        bytes.insert(bytes.end(), part, part + got);
    }
    zip_fclose(file);
    return bytes;
}

ZipWriter::ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    target_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target_ == nullptr) throw std::runtime_error("a zip package cannot be made: " + errorText(error));
    zip_source_keep(target_);  // it outlives the zip: finish reads the package from it
    zip_ = zip_open_from_source(target_, ZIP_TRUNCATE, &error);
    if (zip_ == nullptr) {
        zip_source_free(target_);
        throw std::runtime_error("a zip package cannot be made: " + errorText(error));
    }
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
    if (zip_ != nullptr) zip_discard(zip_);
    if (target_ != nullptr) zip_source_free(target_);
}

void ZipWriter::add(const std::string& name, std::vector<std::uint8_t> bytes) {
    const std::vector<std::uint8_t>& held = held_.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(zip_, held.data(), held.size(), 0);
    if (source == nullptr) throw std::runtime_error(name + " cannot be added to the zip package: " + zip_strerror(zip_));
    const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error(name + " cannot be added to the zip package: " + zip_strerror(zip_));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(zip_, entry, ZIP_CM_DEFLATE, 9);
    zip_file_set_external_attributes(zip_, entry, 0, ZIP_OPSYS_UNIX, kUnixRegularFile << 16);
    zip_file_set_mtime(zip_, entry, std::time(nullptr), 0);
}

std::vector<std::uint8_t> ZipWriter::finish() {
    if (zip_close(zip_) != 0) throw std::runtime_error(std::string("the zip package cannot be finished: ") + zip_strerror(zip_));
    zip_ = nullptr;
    held_.clear();
    zip_stat_t stat;
    zip_stat_init(&stat);
    std::vector<std::uint8_t> bytes;
    if (zip_source_stat(target_, &stat) != 0 || zip_source_open(target_) != 0)
        throw std::runtime_error("the zip package cannot be read back from memory");
    bytes.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(target_, bytes.data(), bytes.size());
    zip_source_close(target_);
    if (got != static_cast<zip_int64_t>(bytes.size())) throw std::runtime_error("the zip package cannot be read back from memory");
    return bytes;
}

}  // namespace tamblet
