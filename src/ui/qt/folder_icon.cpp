/*
 * Cuts one bitmap, two glyphs wide, into the two pixmaps of a Qt icon: the left half for normal,
 * the right for disabled buttons.
 */
#include "ui/qt/folder_icon.h"

#include <QImage>
#include <QPixmap>

namespace tamblet::ui {

QIcon folderIcon() {
    const auto pixels = folderGlyphBitmap();
    QImage bitmap(2 * kGlyphSize, kGlyphSize, QImage::Format_ARGB32);
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < 2 * kGlyphSize; ++x) {
            const std::uint32_t rgb = pixels[static_cast<std::size_t>(y * 2 * kGlyphSize + x)];
            // The format needs alpha: the key colour becomes 0, fully clear, the others opaque.
            bitmap.setPixel(x, y, rgb == kGlyphTransparent ? 0u : (0xFF000000u | rgb));
        }
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(bitmap.copy(0, 0, kGlyphSize, kGlyphSize)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(bitmap.copy(kGlyphSize, 0, kGlyphSize, kGlyphSize)), QIcon::Disabled);
    return icon;
}

}  // namespace tamblet::ui
