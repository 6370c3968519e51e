/*
 * Turns the sound's peak columns into lines and letters in window coordinates, and turns a click
 * back into a place to play from. Both functions work from the same area and split it at half its
 * height when there is an edit, so a click lands in the strip that was drawn there. Nothing is
 * kept between calls: each drawing is made anew from the tab's state.
 */
#include "ui/waveform_drawing.h"

#include <algorithm>

namespace tamblet::ui {

WaveformDrawing drawWaveform(const SoundsTab& tab, Rect area) {
    WaveformDrawing drawing;
    const int width = std::max(0, area.width), height = std::max(0, area.height);
    const std::vector<Peak> edit = tab.editWaveformColumns(static_cast<std::size_t>(width));
    // One strip, or two halves: A (the original) above B (the edit).
    const int strips = edit.empty() ? 1 : 2, stripHeight = height / strips;
    const auto peaks = [&](const std::vector<Peak>& columns, int top, WaveformInk ink) {
        // Sample values span 65536 steps over one strip's height: in a strip 64 pixels high a peak
        // of 16384 rises 16 pixels above the middle.
        const double middle = area.top + top + stripHeight / 2.0, scale = stripHeight / 65536.0;
        for (int x = 0; x < width && x < static_cast<int>(columns.size()); ++x) {
            const Peak& peak = columns[static_cast<std::size_t>(x)];
            if (peak.low == 0 && peak.high == 0) continue;
            drawing.lines.push_back({area.left + x, static_cast<int>(middle - peak.high * scale), area.left + x,
                                     static_cast<int>(middle - peak.low * scale), ink});
        }
    };
    const bool hearingEdit = tab.hearingEdit();
    peaks(tab.waveformColumns(static_cast<std::size_t>(width)), 0, strips == 2 && hearingEdit ? WaveformInk::Other : WaveformInk::Heard);
    if (strips == 2) {
        peaks(edit, stripHeight, hearingEdit ? WaveformInk::Heard : WaveformInk::Other);
        drawing.lines.push_back({area.left, area.top + stripHeight, area.left + width - 1, area.top + stripHeight, WaveformInk::Rule});
        drawing.letters.push_back({area.left + 3, area.top + 1, 'A'});
        drawing.letters.push_back({area.left + 3, area.top + stripHeight + 1, 'B'});
    }
    if (const double played = tab.playedFraction(); played >= 0) {
        const int x = area.left + static_cast<int>(played * width);
        drawing.lines.push_back({x, area.top, x, area.top + height - 1, WaveformInk::Cursor});
    }
    return drawing;
}

void clickWaveform(SoundsTab& tab, Rect area, int x, int y) {
    if (area.width <= 0) return;
    // A click 50 pixels into a strip 200 wide gives 0.25; points outside the strip count as its
    // nearest end.
    const double fraction = std::clamp(static_cast<double>(x - area.left) / area.width, 0.0, 1.0);
    if (tab.currentHasEdit() && y >= area.top + area.height / 2) tab.seekEdit(fraction);
    else tab.seek(fraction);
}

}  // namespace tamblet::ui
