/*
 * Checks an archive against the two digests in its header in one pass over the file. Each block
 * read goes to the whole-file digest, and the part of it that lies in the table of contents goes
 * to the second digest as well. The start functions add the keys first, so writer and checker
 * begin from the same state.
 */
#include "formats/sga_digests.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formats/little_endian.h"
#include "formats/sga_layout.h"
#include "platform/file_error.h"

namespace tamblet::sga {

using namespace layout;

Md5 startFileDigest() {
    Md5 digest;
    digest.add(kFileDigestKey);
    return digest;
}

Md5 startTocDigest() {
    Md5 digest;
    digest.add(kTocDigestKey);
    return digest;
}

DigestCheck checkDigests(InputFile& file) {
    std::array<std::uint8_t, kHeaderSize> header{};
    if (file.readAt(0, header) != header.size()) throw changedWhileRead(file.path());
    const std::uint64_t tocSize = le32(&header[kTocSizeAt]);
    Md5 whole = startFileDigest();
    Md5 toc = startTocDigest();
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t at = kHeaderSize;
    for (;;) {
        const std::size_t read = file.readAt(at, buffer);
        if (read == 0) break;
        whole.add({buffer.data(), read});
        const std::uint64_t tocEnd = kHeaderSize + tocSize;
        // Only the table's share of a block is added: with a table of 300 bytes, the first block
        // at 184 gives 300 bytes and later blocks give none.
        if (at < tocEnd) toc.add({buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(read, tocEnd - at))});
        at += read;
    }
    if (at != file.size()) throw changedWhileRead(file.path());
    const Md5Digest wholeDigest = whole.finish(), tocDigest = toc.finish();
    return {std::equal(tocDigest.begin(), tocDigest.end(), header.begin() + kTocDigestAt),
            std::equal(wholeDigest.begin(), wholeDigest.end(), header.begin() + kFileDigestAt)};
}

}  // namespace tamblet::sga
