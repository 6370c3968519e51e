/*
 * Puts the results of building, exporting, installing and removing a mod into words. Each outcome
 * becomes a summary and a list of notes, written without a final stop so that they can be used in
 * two ways: oneLine joins them with "; ", and sentences makes a sentence of each. The functions
 * work only on the outcome they are given and look at no files.
 */
#include "jobs/mods/mod_outcome_text.h"

#include <cctype>

#include "platform/report_text.h"

namespace tamblet {
namespace {

std::string sentence(std::string text) {
    // toupper is undefined for negative values other than EOF, which a char beyond ASCII can be;
    // hence the cast to unsigned char.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // A text that already ends in "." gets no second one, and an empty text stays empty.
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

}  // namespace

OutcomeText builtText(const ModOutcome& outcome, bool dryRun, const std::string& undoHint) {
    const std::string packed = countText(outcome.sounds, "sound", "sounds") + " and " + countText(outcome.descriptors, "descriptor", "descriptors");
    OutcomeText text;
    // The dry run is tested first, so its wording wins whatever else the outcome says, and its
    // counts are worded as what a build would do.
    if (dryRun)
        text.summary = "dry run: nothing written for " + packed + "; a build would write " + std::to_string(outcome.written.size()) +
                       ", leave " + std::to_string(outcome.unchanged.size()) + " unchanged";
    else if (outcome.takenBack)
        text.summary = "mod " + outcome.startName + ": " + std::to_string(outcome.problems.size()) +
                       " problems found by the check; the build was taken back, everything is as it was";
    else
        text.summary = "mod " + outcome.startName + " of " + packed + ": " + std::to_string(outcome.written.size()) + " written, " +
                       std::to_string(outcome.unchanged.size()) + " unchanged" +
                       (outcome.removed.empty() ? "" : ", " + std::to_string(outcome.removed.size()) + " removed") + ", checked";
    // Added in all three cases, dry run included, because files left out matter to each of them.
    if (outcome.unlistedFolders > 0)
        text.notes.push_back(countText(outcome.unlistedFolders, "folder", "folders") + " of SOURCE could not be listed: their files are left out");
    // After a build was taken back the summary says everything is as it was, so no backup is
    // named. undoHint follows the folder directly and must bring its own leading space or
    // punctuation.
    if (!outcome.backupFolder.empty() && !outcome.takenBack) text.notes.push_back("what it replaced is kept in " + outcome.backupFolder + undoHint);
    return text;
}

OutcomeText exportedText(const std::string& name, const ExportOutcome& outcome) {
    OutcomeText text{"mod " + name + " exported: " + countText(outcome.files, "file", "files") + " in " + outcome.package + " (" +
                         std::to_string(outcome.bytes) + " bytes)",
                     {}};
    if (!outcome.into.empty()) text.notes.push_back("a pack for the mod " + outcome.into + ": players install it into " + outcome.into);
    if (!outcome.keptAt.empty()) text.notes.push_back("the file it replaced is kept in " + outcome.keptAt);
    return text;
}

OutcomeText installedText(const InstallOutcome& outcome, bool into) {
    // Removed files are named only when there are some: "12 written, 3 unchanged" or "12 written,
    // 3 unchanged, 2 of an earlier version removed".
    OutcomeText text{"mod " + outcome.name + " installed: " + std::to_string(outcome.written.size()) + " written, " +
                         std::to_string(outcome.unchanged.size()) + " unchanged" +
                         (outcome.removed.empty() ? "" : ", " + std::to_string(outcome.removed.size()) + " of an earlier version removed"),
                     {}};
    // With into set, startName is read as the mod the pack was added to, while name stays the
    // pack's own.
    if (into) text.notes.push_back("added to the mod " + outcome.startName);
    if (!outcome.backupFolder.empty()) text.notes.push_back("what it replaced is kept in " + outcome.backupFolder);
    return text;
}

OutcomeText removedText(const std::string& name, const RemovalOutcome& outcome) {
    OutcomeText text{"mod " + name + " removed: " + countText(outcome.removed.size(), "file", "files"), {}};
    // The backup folder holds the modules' earlier text, so it is mentioned only along with them.
    if (!outcome.modules.empty())
        text.notes.push_back("taken out of " + countText(outcome.modules.size(), "module", "modules") +
                             (outcome.backupFolder.empty() ? "" : " (their earlier text is kept in " + outcome.backupFolder + ")"));
    // Only the number is given here; the files and the reasons they were left stay in
    // outcome.kept.
    if (!outcome.kept.empty()) text.notes.push_back(countText(outcome.kept.size(), "changed file", "changed files") + " left");
    return text;
}

std::string oneLine(const OutcomeText& text) {
    std::vector<std::string> parts{text.summary};
    parts.insert(parts.end(), text.notes.begin(), text.notes.end());
    return joined(parts, "; ");
}

std::vector<std::string> sentences(const OutcomeText& text) {
    // The summary comes first and the notes keep their order: "mod Abc removed: 3 files" with the
    // note "1 changed file left" gives "Mod Abc removed: 3 files." and "1 changed file left."
    std::vector<std::string> lines{sentence(text.summary)};
    for (const std::string& note : text.notes) lines.push_back(sentence(note));
    return lines;
}

}  // namespace tamblet
