#pragma once
// What a sound container holds: its 12-byte header (the game's, or what
// stands there instead) and the facts of its payload, with every problem
// found. Extraction does not depend on any of this; it is for telling the user.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/sound_facts.h"

namespace tamblet::smf {

struct ContainerFacts {
    std::vector<std::uint8_t> header;  // the first bytes, up to 12, as found
    bool gameHeader = false;           // a header as the game heads its containers: "fssm", 1, then 1 (WAVE) or 2 (MP3)
    std::uint32_t firstWord = 0, secondWord = 0;  // the header's two words after "fssm"
    std::vector<std::string> warnings; // what is not wrong for reading but is not as the game heads it (a kind that disagrees)
    sound::SoundFacts payload;         // of the bytes from offset 12 on
    std::vector<std::string> problems; // the header's, then the payload's

    bool healthy() const { return problems.empty(); }
};

// The facts of a container of totalSize bytes, read through read (offsets of the container).
ContainerFacts examineContainer(const sound::ReadAt& read, std::uint64_t totalSize);

}  // namespace tamblet::smf
