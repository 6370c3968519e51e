#pragma once
// The way back, in bulk: every ".wav" and ".mp3" file below the source folder
// becomes a container and a descriptor at the same place below the target
// folder, with the extraction job's search, log, gauge, skipped list and Abort.
#include "jobs/batch/batch_job.h"

namespace tamblet {

BatchOutcome runBatchPackingJob(BatchContext context);

}  // namespace tamblet
