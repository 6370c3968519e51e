#include "jobs/archives/archive_packing.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

#include "formats/sga_digests.h"
#include "formats/sga_writer.h"
#include "jobs/files/backups.h"
#include "jobs/files/find_files.h"
#include "jobs/seams/event_pump.h"
#include "jobs/work/thread_group.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet {

std::vector<ArchiveSource> filesBelow(FileSystem& files, const std::string& folderText,
                                      std::vector<std::pair<std::string, std::string>>* unlisted) {
    const std::string folder = withFinalSeparator(folderText, files.style());
    NoEvents events;
    AbortFlag never;
    std::vector<std::string> found;
    FindFiles({files, events, never, [&](const std::string& path, const std::string& reason) {
                   if (unlisted != nullptr) unlisted->emplace_back(path, reason);
               }},
              folder, "*", found);
    std::vector<ArchiveSource> sources;
    for (const std::string& path : found) {
        if (fileNamePart(path, files.style()).starts_with(".")) continue;
        std::string member = path.substr(folder.size());
        std::replace(member.begin(), member.end(), folderSeparator(files.style()), '\\');
        sources.push_back({member, path});
    }
    return sources;
}

namespace {

struct Packed {
    sga::PackedMember member;  // for a streamed one, its front only
    std::uint32_t time = 0;  // the source's, Unix seconds
    bool streamed = false;   // copied through from its file by the writer, in pieces
};

// Appends the file at path to out in pieces of bounded size and returns the CRC-32 of its bytes;
// the file must still be size bytes long.
std::uint32_t copyThrough(FileSystem& files, const std::string& path, std::uint64_t size, OutputFile& out, const AbortFlag& abort) {
    const std::unique_ptr<InputFile> input = files.openForReading(path);
    if (input->size() != size) throw changedWhileRead(path);
    std::vector<std::uint8_t> piece(std::size_t{1} << 20);
    std::uint32_t crc = 0;
    for (std::uint64_t at = 0; at < size;) {
        if (abort.isSet()) throw PackingStopped();
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
        const std::size_t read = input->readAt(at, {piece.data(), wanted});
        if (read != wanted) throw changedWhileRead(path);
        crc = crc32Of({piece.data(), read}, crc);
        out.append({piece.data(), read});
        at += read;
    }
    return crc;
}

// Packed members waiting to be written in order: at most a few per thread,
// so memory stays bounded by a handful of members whatever their number.
class PackedRing {
public:
    PackedRing(std::size_t count, std::size_t room) : slots_(count), room_(room) {}

    // The next member to pack, once there is room for it; none when done or stopped.
    std::optional<std::size_t> take(const AbortFlag& abort) {
        std::unique_lock lock(mutex_);
        roomMade_.wait(lock, [&] { return next_ < written_ + room_ || stopped_; });
        if (stopped_ || next_ >= slots_.size() || abort.isSet()) return std::nullopt;
        return next_++;
    }
    void put(std::size_t position, Packed member) {
        const std::lock_guard lock(mutex_);
        slots_[position] = std::move(member);
        ready_.notify_all();
    }
    void fail(std::exception_ptr failure) {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = failure;
        stopped_ = true;
        ready_.notify_all();
        roomMade_.notify_all();
    }
    // The member at position once packed (the caller's thread); throws a worker's failure.
    Packed next(std::size_t position) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return slots_[position].has_value() || failure_ || stopped_; });
        if (failure_) std::rethrow_exception(failure_);
        if (!slots_[position]) throw PackingStopped();
        Packed member = std::move(*slots_[position]);
        slots_[position].reset();
        written_ = position + 1;
        roomMade_.notify_all();
        return member;
    }
    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        ready_.notify_all();
        roomMade_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_, roomMade_;
    std::vector<std::optional<Packed>> slots_;
    std::size_t room_, next_ = 0, written_ = 0;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

// The write was dropped because the same archive already stands at the target.
struct SameArchiveStands {};

// What identifies an archive's contents: its size and header (which holds both digests).
struct ArchiveIdentity {
    std::uint64_t size = 0;
    std::array<std::uint8_t, 184> header{};
    bool operator==(const ArchiveIdentity&) const = default;
};

std::optional<ArchiveIdentity> identityOf(FileSystem& files, const std::string& path) {
    if (files.whatStandsAt(path).kind != StandingEntry::File) return std::nullopt;
    try {
        const std::unique_ptr<InputFile> file = files.openForReading(path);
        ArchiveIdentity identity;
        identity.size = file->size();
        if (file->readAt(0, identity.header) != identity.header.size()) return std::nullopt;
        return identity;
    } catch (const FileError&) {
        return std::nullopt;  // then it is kept and replaced like any other file
    }
}

bool standingIsWhole(FileSystem& files, const std::string& path) {
    try {
        const std::unique_ptr<InputFile> file = files.openForReading(path);
        const sga::DigestCheck check = sga::checkDigests(*file);
        return check.tocMatches && check.contentsMatch;
    } catch (const FileError&) {
        return false;
    }
}

std::string fileNameWithoutArchiveExtension(const std::string& target, PathStyle style) {
    std::string name(fileNamePart(target, style));
    std::string ending = name.size() > 4 ? name.substr(name.size() - 4) : "";
    std::transform(ending.begin(), ending.end(), ending.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (ending == ".sga") name.resize(name.size() - 4);
    return name;
}

}  // namespace

PackedArchive writeArchive(FileSystem& files, const std::string& target, const std::vector<ArchiveSource>& sources,
                           const ArchivePacking& how, const AbortFlag& abort) {
    std::vector<std::string> paths;
    for (const ArchiveSource& source : sources) paths.push_back(source.memberPath);
    std::optional<sga::ArchivePlan> planned;
    try {
        planned.emplace(fileNameWithoutArchiveExtension(target, files.style()), paths);
    } catch (const sga::ArchiveRefused& refused) {
        throw cannotCreate(target, refused.what());
    }
    sga::ArchivePlan& plan = *planned;
    // Only a plain file is replaced: a device, a FIFO or a link at the name stays as it is.
    if (const std::string what = notReplaceable(files.whatStandsAt(target)); !what.empty())
        throw cannotCreate(target, what + " stands there; only a plain file is replaced");
    const std::size_t count = sources.size();
    PackedArchive result;
    result.members = count;

    const std::optional<ArchiveIdentity> standing = how.backups != nullptr ? identityOf(files, target) : std::nullopt;
    const bool somethingStands = how.backups != nullptr && files.whatStandsAt(target).kind != StandingEntry::Nothing;
    try {
        files.writeFileThrough(target, [&](OutputFile& out) {
            const std::vector<std::uint8_t> placeholder(static_cast<std::size_t>(plan.dataBlockAt()), 0);
            out.append(placeholder);

            const unsigned threads = std::max(1u, std::min<unsigned>(how.jobs, static_cast<unsigned>(std::max<std::size_t>(count, 1))));
            PackedRing ring(count, static_cast<std::size_t>(threads) * 2 + 2);
            const auto pack = [&] {
                ByteBuffer bytes;
                try {
                    Deflater deflater(how.level);
                    while (const std::optional<std::size_t> position = ring.take(abort)) {
                        const ArchiveSource& source = sources[plan.order()[*position]];
                        // Refused by its size before a byte is read: a member holds at most 4 GiB.
                        const StandingEntry standing = files.whatStandsAt(source.filePath);
                        const auto time = static_cast<std::uint32_t>(std::clamp<std::int64_t>(standing.modified, 0, 0xFFFFFFFF));
                        if (source.made) {
                            ring.put(*position, {sga::packMember(plan.storedName(*position), *source.made, deflater), time});
                            continue;
                        }
                        if (standing.size > 0xFFFFFFFFull) throw cannotRead(source.filePath, "larger than the 4 GiB an archive's member can be");
                        if (standing.size > how.wholeAtMost) {
                            ring.put(*position, {sga::storedMemberFront(plan.storedName(*position), static_cast<std::uint32_t>(standing.size)),
                                                 time, true});
                            continue;
                        }
                        files.readFile(source.filePath, bytes);
                        if (bytes.size() > 0xFFFFFFFFull) throw cannotRead(source.filePath, "larger than the 4 GiB an archive's member can be");
                        ring.put(*position, {sga::packMember(plan.storedName(*position), {bytes.data(), bytes.size()}, deflater), time});
                    }
                } catch (...) {
                    ring.fail(std::current_exception());
                }
            };
            // Stopped and joined when this scope ends, also when a write fails.
            ThreadGroup workers([&ring] { ring.stop(); });
            workers.start(threads, [&](unsigned) { pack(); });

            for (std::size_t position = 0; position < count; ++position) {
                if (abort.isSet()) throw PackingStopped();
                Packed packed = ring.next(position);
                sga::PackedMember& member = packed.member;
                const std::uint64_t memberAt = out.size();
                out.append(member.bytes);
                if (packed.streamed) {
                    // Its bytes straight from its file; the CRC in its front once they are all through.
                    const std::string& path = sources[plan.order()[position]].filePath;
                    sga::setStoredCrc(member, copyThrough(files, path, member.size, out, abort));
                    out.writeAt(memberAt, member.bytes);
                }
                try {
                    plan.place(position, member, memberAt - plan.dataBlockAt(), packed.time);
                } catch (const sga::ArchiveRefused& refused) {
                    throw cannotCreate(target, refused.what());
                }
                result.bytesIn += member.size;
                if (member.storage != 0) ++result.compressed;
                if (how.progress) how.progress(position + 1, count);
            }

            // The tables, then both digests over what now stands in the file.
            const std::vector<std::uint8_t> toc = plan.tableOfContents();
            out.writeAt(184, toc);
            Md5 tocDigest = sga::startTocDigest();
            tocDigest.add(toc);
            Md5 fileDigest = sga::startFileDigest();
            std::vector<std::uint8_t> buffer(1 << 20);
            for (std::uint64_t at = 184; at < out.size();) {
                const std::size_t read = out.readAt(at, buffer);
                if (read == 0) throw cannotWrite(target, "the archive reads back shorter than it was written");
                fileDigest.add({buffer.data(), read});
                at += read;
            }
            const auto header = plan.header(fileDigest.finish(), tocDigest.finish());
            out.writeAt(0, header);
            result.bytesOut = out.size();
            // The same header is the same archive only where the standing one's bytes still hold their digest (one damaged since is replaced).
            if (standing && *standing == ArchiveIdentity{out.size(), header} && standingIsWhole(files, target)) throw SameArchiveStands();
            // Kept only now, when the new archive is whole: a failure before leaves the old one in place.
            if (somethingStands) result.keptAt = how.backups->keep(target);
        });
    } catch (const SameArchiveStands&) {
        result.unchanged = true;
    } catch (...) {
        // The new one could not be named: the old one stays or goes back where it was.
        if (!result.keptAt.empty()) {
            try {
                how.backups->putBack(result.keptAt, target);
            } catch (const FileError&) {
            }
        }
        throw;
    }
    return result;
}

}  // namespace tamblet
