#pragma once
// Sound files as the tests write them where only their first bytes count:
// what the extraction, the backups and the windows look at to choose ".wav"
// or ".mp3", and to tell a sound from something else. Sounds that must
// decode come from wave_fixture.h (PCM) or are made where the test needs them.
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace tamblet::testing {

// A file that begins as a WAVE file does ("RIFF"), then tail.
inline std::vector<std::uint8_t> riffFile(const std::string& tail = "wave data") { return bytesOf("RIFF" + tail); }

}  // namespace tamblet::testing
