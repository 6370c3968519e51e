/*
 * Reads the 12-byte header, then has the rest examined as a sound of its own, gathering what is
 * wrong as messages. A file too short for the header ends the work early, but a foreign header
 * does not. Last, the kind the header states is compared with the payload's.
 */
#include "formats/container_facts.h"

#include <algorithm>

#include "formats/smf.h"

namespace tamblet::smf {

ContainerFacts examineContainer(const sound::ReadAt& read, std::uint64_t totalSize) {
    ContainerFacts facts;
    // Never more than totalSize: a file that grew since its size was taken is read as it was.
    facts.header.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderSize, totalSize)));
    // A read may give fewer bytes than asked for, so the header shrinks to what came.
    facts.header.resize(facts.header.empty() ? 0 : read(0, facts.header));
    if (facts.header.size() < kHeaderSize) {
        facts.problems.push_back("the file is shorter than the 12-byte container header");
        return facts;
    }
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(facts.header[at] | facts.header[at + 1] << 8 | facts.header[at + 2] << 16 |
                                          static_cast<std::uint32_t>(facts.header[at + 3]) << 24);
    };
    facts.firstWord = word(4);
    facts.secondWord = word(8);
    // Eight bytes are compared with the WAVE header and the last word apart, since it may be 1 or
    // 2.
    facts.gameHeader = std::equal(kWaveHeader.begin(), kWaveHeader.begin() + 8, facts.header.begin()) &&
                       (facts.secondWord == 1 || facts.secondWord == 2);
    if (!facts.gameHeader) facts.problems.push_back("its header is not the game's: " + sound::hexBytes(facts.header));

    const sound::ReadAt payloadRead = [&read](std::uint64_t offset, std::span<std::uint8_t> into) {
        return read(offset + kHeaderSize, into);
    };
    // The subtraction cannot wrap: a full header means totalSize is at least 12.
    facts.payload = sound::examineSound(payloadRead, totalSize - kHeaderSize);
    facts.problems.insert(facts.problems.end(), facts.payload.problems.begin(), facts.payload.problems.end());
    // The game heads a WAVE sound's container 1, an MP3's 2; reading takes either.
    const std::uint32_t wanted = facts.payload.kind == sound::Kind::Wave ? 1 : facts.payload.kind == sound::Kind::Mpeg ? 2 : 0;
    // Other payload kinds leave wanted at 0 and get no warning. Warnings do not affect healthy().
    if (facts.gameHeader && wanted != 0 && facts.secondWord != wanted)
        facts.warnings.push_back("its header says " + std::string(facts.secondWord == 1 ? "WAVE" : "MP3") + " (fssm 1 " +
                                 std::to_string(facts.secondWord) + "), its sound is " + (wanted == 1 ? "WAVE" : "MP3") +
                                 ": the game heads it fssm 1 " + std::to_string(wanted));
    return facts;
}

}  // namespace tamblet::smf
