#pragma once
// Wildcard matching of file names as the platform's directory search does it:
// "*" any run of characters, "?" one character, letters compared without case,
// and a final ".*" that also matches a name without any extension (so "*.*"
// matches every name).
#include <string_view>

namespace tamblet {

bool wildcardMatches(std::string_view mask, std::string_view name);

}  // namespace tamblet
