/*
 * Keeps the job count as text from declaration to use, so that parseJobs, not the parser, checks
 * it and words the refusal.
 */
#include "cli/inputs/jobs_option.h"

#include "cli/inputs/arguments.h"
#include "cli/inputs/command_options.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/usage.h"

namespace tamblet::cli {

void JobsOption::declare(CommandOptions& command, const std::string& what) {
    // Must be set before the parse: when the option is absent, value() reads this text.
    typed_ = std::to_string(defaultJobs());
    command.option("-j,--jobs", typed_, what + " at once, 1 to 64 (default: one per core, at most 8)").typeName("N");
}

std::optional<unsigned> JobsOption::value() const {
    std::string whyNot;
    const std::optional<unsigned> jobs = parseJobs(typed_, whyNot);
    if (!jobs) complain(whyNot);
    return jobs;
}

}  // namespace tamblet::cli
