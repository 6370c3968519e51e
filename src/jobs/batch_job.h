#pragma once
// The work behind a Start button, once for every batch job: check the target
// folder, search the source tree, convert each file found into its place
// below the target, and report every step to the view, with the log, the
// gauge, the skipped list and Abort as the extraction job's design has them.
// The extraction job and the batch packing job differ only in what they look
// for and how one file is converted.
#include <functional>
#include <memory>
#include <string>

#include "jobs/extraction_job.h"
#include "jobs/file_conversion.h"

namespace tamblet {

struct BatchJobKind {
    std::string searching;  // the log's first entry ("Searching .smf files...")
    std::string noneFound;  // its entry when nothing was found ("No .smf files found.")
    std::string mask;       // what the search looks for ("*.smf")
    std::function<bool(const std::string& path)> wanted;  // of what the mask matched; null: all of it
    // The conversion of one file, for the run's source and target folder texts.
    std::function<std::unique_ptr<FileConversion>(const std::string& source, const std::string& target)> conversion;
};

// Runs the whole job to its end. Each file that fails is listed among the
// skipped ones and never stops the run; outputs are written whole or not at all.
ExtractionOutcome runBatchJob(ExtractionContext context, const BatchJobKind& kind);

}  // namespace tamblet
