/*
 * Turns the path macros set by the build into constants that the other test files link to.
 */
#include "support/build_paths.h"

namespace tamblet::testing {

const char* const kCliProgram = TAMBLET_CLI_PATH;
const char* const kSourceFolder = TAMBLET_SOURCE_PATH;
#ifdef TAMBLET_WINDOW_PATH
const char* const kWindowProgram = TAMBLET_WINDOW_PATH;
#else
const char* const kWindowProgram = "";
#endif

}  // namespace tamblet::testing
