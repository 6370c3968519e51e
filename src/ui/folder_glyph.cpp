/*
 * Turns a character drawing of a folder into pixels. Each character is looked up twice, in the
 * enabled and the disabled colours, and both results are written in the same pass.
 */
#include "ui/folder_glyph.h"

namespace tamblet::ui {
namespace {

// K outline, B folder back, F open front flap, W paper, . transparent.
constexpr const char* kFolder[kGlyphSize] = {
    "................",
    "................",
    "................",
    ".KKKK...........",
    "KBBBBK..........",
    "KBBBBBKKKKKKK...",
    "KBBWWWWWWWWWBK..",
    "KBBWKKKKKKKKKKKK",
    "KBWKFFFFFFFFFFFK",
    "KBWKFFFFFFFFFFK.",
    "KBKFFFFFFFFFFFK.",
    "KBKFFFFFFFFFFK..",
    "KKFFFFFFFFFFFK..",
    "KKKKKKKKKKKKK...",
    "................",
    "................",
};

// A character without a case, the period included, gives the transparent colour in both states.
std::uint32_t colourOf(char pixel, bool enabled) {
    switch (pixel) {
        case 'K': return enabled ? 0x000000 : 0x808080;
        case 'B': return enabled ? 0xC0A000 : 0xA0A0A0;
        case 'F': return enabled ? 0xFFE060 : 0xC8C8C8;
        case 'W': return enabled ? 0xFFFFFF : 0xE0E0E0;
        default: return kGlyphTransparent;
    }
}

}  // namespace

std::array<std::uint32_t, 2 * kGlyphSize * kGlyphSize> folderGlyphBitmap() {
    std::array<std::uint32_t, 2 * kGlyphSize * kGlyphSize> pixels{};
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x) {
            // A bitmap row is 32 pixels, twice the drawing's width: for y = 1, x = 3 the yellow
            // pixel goes to index 35 and its grey twin to 51.
            pixels[y * 2 * kGlyphSize + x] = colourOf(kFolder[y][x], true);
            pixels[y * 2 * kGlyphSize + kGlyphSize + x] = colourOf(kFolder[y][x], false);
        }
    return pixels;
}

}  // namespace tamblet::ui
