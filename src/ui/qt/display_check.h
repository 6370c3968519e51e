#pragma once
// Whether the window can be shown at all: without a display the toolkit would
// end the program with its own abort message.

namespace tamblet {

// True when a display is reachable, or a platform was chosen explicitly
// (QT_QPA_PLATFORM, such as "offscreen").
bool displayAvailable();

}  // namespace tamblet
