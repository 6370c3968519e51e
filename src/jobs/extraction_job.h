#pragma once
// The extraction job behind the Start button: every container below the
// source folder is unwrapped into a ".wav" or ".mp3" file at the same place
// below the target folder.
#include <cstddef>
#include <functional>
#include <string>

#include "jobs/abort_flag.h"
#include "jobs/event_pump.h"
#include "jobs/extraction_view.h"
#include "platform/file_system.h"

namespace tamblet {

struct ExtractionOutcome {
    bool started = false;      // false when the target folder did not exist
    std::size_t found = 0;     // containers the search listed
    std::size_t converted = 0;
    std::size_t skipped = 0;
    bool aborted = false;      // the abort flag ended the search or the loop
};

// Looks at each container once it is open, before its payload is written
// (the command line warns of damaged ones); it does not change the job.
using ContainerInspector = std::function<void(const std::string& path, InputFile& container)>;

struct ExtractionContext {
    ExtractionView& view;
    FileSystem& fileSystem;
    EventPump& events;
    AbortFlag& abort;
    ContainerInspector inspect = nullptr;
};

// Runs the whole job to its end. Each file that fails is listed among the
// skipped ones and never stops the run; outputs are written whole or not at all.
ExtractionOutcome runExtractionJob(ExtractionContext context);

}  // namespace tamblet
