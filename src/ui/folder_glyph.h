#pragma once
// The open-folder glyph of the two folder buttons, drawn by us: a 32 x 16
// bitmap holding the 16 x 16 yellow folder on the left and its grey twin for
// the disabled state on the right; purple marks the transparent pixels.
#include <array>
#include <cstdint>

namespace tamblet::ui {

inline constexpr int kGlyphSize = 16;
inline constexpr std::uint32_t kGlyphTransparent = 0xFF00FF;  // 0xRRGGBB

// Pixels row by row, 0xRRGGBB, 32 wide and 16 high.
std::array<std::uint32_t, 2 * kGlyphSize * kGlyphSize> folderGlyphBitmap();

}  // namespace tamblet::ui
