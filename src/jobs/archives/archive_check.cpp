/*
 * Reads an archive's members to their ends on several threads while one more thread compares the
 * header's digests. The threads share only the atomics and the read-only archive: each member has
 * its own slot in memberFaults, so the slots need no lock. digestsFaults belongs to the digest
 * thread until the join. The faults then come out in a fixed order, the digests' first and the
 * members' in archive order, whichever thread found them.
 */
#include "jobs/archives/archive_check.h"

#include <algorithm>
#include <atomic>

#include "formats/sga.h"
#include "formats/sga_digests.h"
#include "jobs/work/thread_group.h"
#include "platform/file_error.h"

namespace tamblet {
namespace {

// Both digests of the header against the bytes they cover; the faults found.
std::vector<ArchiveFault> digestFaults(InputFile& file) {
    const sga::DigestCheck digests = sga::checkDigests(file);
    std::vector<ArchiveFault> faults;
    if (!digests.tocMatches) faults.push_back({"", "the digest of its table of contents does not match"});
    if (!digests.contentsMatch) faults.push_back({"", "the digest of its contents does not match"});
    return faults;
}

}  // namespace

ArchiveCheck checkArchive(FileSystem& files, const std::string& path, unsigned jobs, const AbortFlag& abort, bool digests) {
    const sga::Archive archive(files.openForReading(path));
    ArchiveCheck check;
    check.members = archive.members().size();

    // The digests are read on a thread of their own while the members are inflated.
    std::vector<ArchiveFault> digestsFaults;
    ThreadGroup digestReader;
    if (digests) digestReader.start(1, [&](unsigned) { digestsFaults = digestFaults(*files.openForReading(path)); });

    std::vector<std::string> memberFaults(archive.members().size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> leaving{false};  // the calling thread's share failed: the others stop too
    const auto readMembers = [&] {
        std::vector<std::uint8_t> buffer(1 << 18);
        // leaving is tested before an index is claimed. fetch_add gives each index to one thread,
        // and a claim past the end ends the loop before abort is looked at, so stopped is set only
        // when a member was left unread.
        for (std::size_t i; !leaving && (i = next.fetch_add(1)) < archive.members().size();) {
            if (abort.isSet()) {
                stopped = true;
                return;
            }
            const sga::Member& member = archive.members()[i];
            if (!member.problem.empty()) {
                memberFaults[i] = member.problem;
                continue;
            }
            try {
                const std::unique_ptr<InputFile> input = archive.open(i, path + ':' + member.path());
                std::uint64_t at = 0;
                for (std::size_t read; (read = input->readAt(at, buffer)) > 0;) at += read;
                // A member stated as 100 bytes that ends after 90 is a fault even though no read
                // failed; its 90 bytes still count in the total.
                if (at != member.size) memberFaults[i] = "holds " + std::to_string(at) + " bytes, not the " + std::to_string(member.size) + " its entry states";
                bytes += at;
            } catch (const FileError& failure) {
                // The reader names the member itself; the report names it once.
                const std::string named = "member " + member.path() + ": ";
                memberFaults[i] = failure.reason().starts_with(named) ? failure.reason().substr(named.size()) : failure.reason();
            } catch (const std::bad_alloc&) {
                memberFaults[i] = "out of memory while reading it";
            } catch (const std::exception& failure) {
                memberFaults[i] = failure.what();
            }
        }
    };
    // No more threads than members, and at least one: 8 jobs for 3 members give 3, while 0 jobs or
    // an empty archive give 1.
    const unsigned threads = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(std::max<std::size_t>(check.members, 1))));
    runOnThreads(threads, [&](unsigned) { readMembers(); }, [&] { leaving = true; });

    // Must come before the move below, as the digest thread assigns digestsFaults.
    digestReader.join();
    check.faults = std::move(digestsFaults);
    for (std::size_t i = 0; i < memberFaults.size(); ++i)
        if (!memberFaults[i].empty()) check.faults.push_back({archive.members()[i].path(), memberFaults[i]});
    check.bytes = bytes;
    check.stopped = stopped;
    return check;
}

}  // namespace tamblet
