/*
 * Runs two batch jobs that differ only in search mask, log words and per-file conversion: each
 * fills a BatchJobKind and leaves search, loop and reporting to runBatchJob.
 */
#include "jobs/batch/extraction_job.h"

#include "jobs/batch/batch_job.h"
#include "jobs/batch/container_conversion.h"
#include "jobs/batch/whole_file_copy.h"

namespace tamblet {

BatchOutcome runExtractionJob(BatchContext context) {
    const BatchJobKind kind{
        "Searching .smf files...",
        "No .smf files found.",
        "*.smf",
        nullptr,
        [&context](const std::string& source, const std::string& target) -> std::unique_ptr<FileConversion> {
            // The conversion keeps a reference to context.inspect, so it must come from this
            // function's context, which outlives the run.
            return std::make_unique<ContainerConversion>(context.sources(), context.fileSystem, source, target, context.inspect,
                                                         context.keepExisting);
        },
        "extracted",
    };
    return runBatchJob(context, kind);
}

BatchOutcome runCopyJob(BatchContext context) {
    const BatchJobKind kind{
        "Searching files...",
        "No files found.",
        "*",
        nullptr,
        [&context](const std::string& source, const std::string& target) -> std::unique_ptr<FileConversion> {
            // Reads through sources(), which may be an archive, but writes to fileSystem;
            // context.inspect is not passed on.
            return std::make_unique<WholeFileCopy>(context.sources(), context.fileSystem, source, target, context.keepExisting);
        },
        "copied",
    };
    return runBatchJob(context, kind);
}

}  // namespace tamblet
