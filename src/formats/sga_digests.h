#pragma once
// The two keyed MD5 digests an archive's header carries: one of its table of
// contents, one of everything after the header. Begun here for the writer;
// checked here against the bytes they cover.
#include "formats/md5.h"
#include "platform/file_system.h"

namespace tamblet::sga {

// A digest with its key already added: then add the bytes it covers.
Md5 startFileDigest();
Md5 startTocDigest();

struct DigestCheck {
    bool tocMatches = false;       // the table of contents' digest
    bool contentsMatch = false;    // the digest of everything after the header
};

/// Reads the archive whole once and compares both digests with its header's.
/// Throws FileError when the file is shorter than its header or changes while
/// it is read.
DigestCheck checkDigests(InputFile& file);

}  // namespace tamblet::sga
