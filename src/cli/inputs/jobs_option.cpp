#include "cli/inputs/jobs_option.h"

#include <CLI/CLI.hpp>

#include "cli/inputs/arguments.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/usage.h"

namespace tamblet::cli {

void JobsOption::declare(CLI::App& command, const std::string& what) {
    typed_ = std::to_string(defaultJobs());
    command.add_option("-j,--jobs", typed_, what + " at once, 1 to 64 (default: one per core, at most 8)")->type_name("N");
}

std::optional<unsigned> JobsOption::value() const {
    std::string whyNot;
    const std::optional<unsigned> jobs = parseJobs(typed_, whyNot);
    if (!jobs) complain(whyNot);
    return jobs;
}

}  // namespace tamblet::cli
