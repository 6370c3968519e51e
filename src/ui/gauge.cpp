/*
 * Maps a position to a whole percentage held between 0 and 100.
 */
#include "ui/gauge.h"

namespace tamblet::ui {

int gaugePercent(int position, int minimum, int maximum) {
    if (maximum == minimum) return 0;
    // Widened first, since 30000000 times 100 exceeds a 32-bit int.
    const long long filled = static_cast<long long>(position - minimum) * 100 / (maximum - minimum);
    return filled < 0 ? 0 : filled > 100 ? 100 : static_cast<int>(filled);
}

}  // namespace tamblet::ui
