#pragma once
// Where the build put the programs the tests start, and where the sources
// are. Only build_paths.cpp is compiled with these paths, so that a build in
// another folder (a fresh clone) finds every other test file in the compiler
// cache.
namespace tamblet::testing {

extern const char* const kCliProgram;    // tamblet-cli
extern const char* const kSourceFolder;  // the repository's top
extern const char* const kWindowProgram; // the Qt window, "" where there is none

}  // namespace tamblet::testing

#define TAMBLET_CLI (::tamblet::testing::kCliProgram)
#define TAMBLET_SOURCE_DIR (::tamblet::testing::kSourceFolder)
#ifdef TAMBLET_WITH_WINDOW
#define TAMBLET_WINDOW (::tamblet::testing::kWindowProgram)
#endif
