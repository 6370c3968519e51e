#include "jobs/batch/batch_packing_job.h"

#include "jobs/batch/batch_job.h"
#include "jobs/batch/sound_packing.h"
#include "formats/sound_file_name.h"

namespace tamblet {

BatchOutcome runBatchPackingJob(BatchContext context) {
    const BatchJobKind kind{
        "Searching .wav and .mp3 files...",
        "No .wav or .mp3 files found.",
        "*.*",  // one search, so that the sounds of a folder come in the order of its listing
        [style = context.fileSystem.style()](const std::string& path) { return isSoundFileName(path, style); },
        [&context](const std::string& source, const std::string& target) -> std::unique_ptr<FileConversion> {
            return std::make_unique<SoundPacking>(context.fileSystem, source, target, context.originals, context.strict,
                                                  context.adjusting);
        },
        "packed",
    };
    return runBatchJob(context, kind);
}

}  // namespace tamblet
