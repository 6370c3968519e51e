#pragma once
// What a test of a batch job sets up: an in-memory drive, a view that records,
// a pump that runs a script, an abort flag, and the two folders the job gets.
#include <string>

#include "jobs/batch/batch_job.h"
#include "support/memory_file_system.h"
#include "support/recording_view.h"

namespace tamblet::testing {

struct BatchRun {
    MemoryFileSystem fs;
    RecordingView view;
    ScriptedPump pump;
    AbortFlag abort;
    std::string source = "C:\\src\\";
    std::string target = "D:\\out\\";

    // The job's context on these; each test adds what its run needs.
    BatchContext context() { return {view, fs, pump, abort, source, target}; }
};

}  // namespace tamblet::testing
