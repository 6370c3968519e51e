#pragma once
// The small pieces every report writes alike: "1 file", "3 files"; "a, b, c".
#include <cstddef>
#include <string>
#include <vector>

namespace tamblet {

inline std::string countText(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

inline std::string joined(const std::vector<std::string>& words, const std::string& between = ", ") {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

}  // namespace tamblet
