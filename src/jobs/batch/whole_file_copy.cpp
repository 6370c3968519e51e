/*
 * Copies a source file unchanged: prepare opens it and names its mirrored output, and writeOutputs
 * later reads from that same open input.
 */
#include "jobs/batch/whole_file_copy.h"

#include "platform/path_text.h"

namespace tamblet {

void WholeFileCopy::prepare(const std::string& sourcePath, ConvertedFile& file) {
    file.input = sources_.openForReading(sourcePath);
    file.bytes = file.input->size();
    nameOutput(file, std::string(relativePart(sourcePath, source_)));
}

void WholeFileCopy::writeOutputs(ConvertedFile& file) { writeOutput(file, file.outputPath, {file.input.get(), 0, {}}); }

}  // namespace tamblet
