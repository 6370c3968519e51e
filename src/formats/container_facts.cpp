#include "formats/container_facts.h"

#include <algorithm>

#include "formats/smf.h"

namespace tamblet::smf {

ContainerFacts examineContainer(const sound::ReadAt& read, std::uint64_t totalSize) {
    ContainerFacts facts;
    // Never more than totalSize: a file that grew since its size was taken is read as it was.
    facts.header.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderSize, totalSize)));
    facts.header.resize(facts.header.empty() ? 0 : read(0, facts.header));
    if (facts.header.size() < kHeaderSize) {
        facts.problems.push_back("the file is shorter than the 12-byte container header");
        return facts;
    }
    facts.gameHeader = std::equal(facts.header.begin(), facts.header.end(), kHeader.begin());
    if (!facts.gameHeader) facts.problems.push_back("its header is not the game's: " + sound::hexBytes(facts.header));

    const sound::ReadAt payloadRead = [&read](std::uint64_t offset, std::span<std::uint8_t> into) {
        return read(offset + kHeaderSize, into);
    };
    facts.payload = sound::examineSound(payloadRead, totalSize - kHeaderSize);
    facts.problems.insert(facts.problems.end(), facts.payload.problems.begin(), facts.payload.problems.end());
    return facts;
}

}  // namespace tamblet::smf
