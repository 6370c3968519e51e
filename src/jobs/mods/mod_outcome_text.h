#pragma once
// What a build, an export, an install and a removal of a mod did, in the words both
// front ends use: the command line prints the summary and its notes on one
// line ("; " between them), the window one sentence each.
#include <string>
#include <vector>

#include "jobs/mods/mod_builder.h"
#include "jobs/mods/mod_export.h"
#include "jobs/mods/mod_install.h"

namespace tamblet {

struct OutcomeText {
    std::string summary;             // "mod MyMod installed: 3 written, 1 unchanged"
    std::vector<std::string> notes;  // "what it replaced is kept in ..."
};

/// A build's (or a dry run's); undoHint follows where what it replaced is kept.
OutcomeText builtText(const ModOutcome& outcome, bool dryRun, const std::string& undoHint = "");
OutcomeText exportedText(const std::string& name, const ExportOutcome& outcome);
OutcomeText installedText(const InstallOutcome& outcome, bool into);
OutcomeText removedText(const std::string& name, const RemovalOutcome& outcome);

/// "summary; note; note", as one line of a terminal.
std::string oneLine(const OutcomeText& text);
/// "Summary.", "Note.": one sentence each, as a log's lines.
std::vector<std::string> sentences(const OutcomeText& text);

}  // namespace tamblet
