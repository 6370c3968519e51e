#pragma once
// The extraction job behind the Start button: every container below the
// source folder is unwrapped into a ".wav" or ".mp3" file at the same place
// below the target folder.
#include "jobs/batch/batch_job.h"

namespace tamblet {

// Runs the whole job to its end. Each file that fails is listed among the
// skipped ones and never stops the run; outputs are written whole or not at all.
BatchOutcome runExtractionJob(BatchContext context);

// The same job for every file below the source folder, each written as it
// is (an archive unpacked whole: descriptors and all).
BatchOutcome runCopyJob(BatchContext context);

}  // namespace tamblet
