#pragma once
// The bytes of a text, as a file holding it: the tests' one way to write
// short file contents.
#include <cstdint>
#include <string>
#include <vector>

namespace tamblet::testing {

inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace tamblet::testing
