#pragma once
// The Sounds tab's waveform strip, once for both windows: what is drawn
// where (the original's peaks, and of a sound with an edit the edit's below
// them, the one heard in the highlight's colour; the rule between them, their
// letters, the place played) and what a click at a point does. The toolkits
// only draw the lines and letters and pass the clicks on.
#include <vector>

#include "ui/form_layout.h"
#include "ui/sounds_tab.h"

namespace tamblet::ui {

enum class WaveformInk { Heard, Other, Rule, Cursor };

// From (x1, y1) to (x2, y2), both ends drawn.
struct WaveformLine {
    int x1, y1, x2, y2;
    WaveformInk ink;
};

// A letter whose top left corner is at (x, y).
struct WaveformLetter {
    int x, y;
    char letter;
};

struct WaveformDrawing {
    std::vector<WaveformLine> lines;
    std::vector<WaveformLetter> letters;
};

/// The strip drawn in area (inside any frame the toolkit draws).
WaveformDrawing drawWaveform(const SoundsTab& tab, Rect area);
/// A click at (x, y) of the strip drawn in area: plays from there, of a sound
/// with an edit the lower strip the edit's, the upper the original's.
void clickWaveform(SoundsTab& tab, Rect area, int x, int y);

}  // namespace tamblet::ui
