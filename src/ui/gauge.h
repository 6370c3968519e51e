#pragma once
// The progress gauge's state and how full it is drawn, shared by both windows.

namespace tamblet::ui {

// Filled per cent: (position - minimum) * 100 / (maximum - minimum),
// truncated; 0 when maximum equals minimum.
int gaugePercent(int position, int minimum, int maximum);

struct GaugeState {
    int position = 0;
    int minimum = 0;
    int maximum = 100;
    // Keeps the position between minimum and maximum, as the gauge does.
    void setPosition(int value) { position = value < minimum ? minimum : value > maximum ? maximum : value; }
    void advance() { setPosition(position + 1); }
    int percent() const { return gaugePercent(position, minimum, maximum); }
};

}  // namespace tamblet::ui
