/*
 * Examines files, folders or the archives of a module and prints what was found as aligned lines,
 * one JSON document or a census. InfoCommand checks the arguments and picks the file system;
 * runInfo calls examine once and renders the reports it returns. The findings go to out, while the
 * closing summary and notes on folders that could not be listed go to status, so piped output
 * holds findings only. The exit code also comes from the reports and the unlisted folders,
 * whichever form is printed.
 */
#include "cli/commands/info_command.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "cli/commands/commands.h"
#include "cli/inputs/command_options.h"
#include "jobs/examine/examination.h"
#include "platform/report_text.h"
#include "cli/terminal/printable.h"
#include "cli/terminal/unlisted_folders.h"
#include "cli/inputs/arguments.h"
#include "cli/commands/format_census.h"
#include "cli/inputs/module_source.h"
#include "audio/sound_conversion.h"
#include "jobs/sounds/sound_source.h"
#include "cli/terminal/outcome.h"
#include "platform/native.h"

namespace tamblet::cli {
namespace {

// Characters, not bytes, so that names with accents line up too.
std::size_t displayWidth(const std::string& text) {
    // Skips UTF-8 continuation bytes, which have the form 10xxxxxx. An accented e stored as C3 A9
    // therefore counts as 1, not 2.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, std::size_t width) {
    const std::size_t shown = displayWidth(text);
    // Text wider than the column is returned unpadded; the test keeps the unsigned subtraction
    // from wrapping to a huge length.
    return text + std::string(width > shown ? width - shown : 0, ' ');
}

std::string duration(double seconds) {
    // Whole seconds are split off first and the fraction becomes milliseconds: 3725.5 gives
    // 1:02:05.500.
    const long total = std::lround(std::floor(seconds));
    char text[64];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%03ld", total / 3600, total / 60 % 60, total % 60,
                  std::lround((seconds - std::floor(seconds)) * 1000) % 1000);
    return text;
}

// ", -18.3 LUFS, true peak -1.2 dBTP" (", silent"), or nothing when not measured.
std::string loudnessText(const std::optional<audio::Loudness>& loudness) { return loudness ? ", " + audio::loudnessWords(*loudness) : ""; }

nlohmann::json toJson(const FileReport& report) {
    const sound::SoundFacts& sound = report.facts.payload;
    nlohmann::json file = nlohmann::json::object();
    putName(file, "path", report.path);
    if (!report.dataSource.empty()) file["dataSource"] = report.dataSource;
    // A descriptor holds a name and no sound, so its object ends here without format, length or
    // loudness keys.
    if (report.descriptor) {
        file["kind"] = "descriptor";
        putName(file, "soundName", report.descriptor->name);
        file["problems"] = report.facts.problems;
        return file;
    }
    file["kind"] = kindName(report);
    if (report.container)
        file["container"] = {{"header", sound::hexBytes(report.facts.header)},
                             {"gameHeader", report.facts.gameHeader},
                             {"words", {report.facts.firstWord, report.facts.secondWord}}};
    if (sound.kind == sound::Kind::Wave) {
        const sound::WaveFacts& w = sound.wave;
        file["format"] = (w.extensible ? "extensible " : "") + sound::formatName(w.formatTag);
        file["formatTag"] = w.formatTag;
        file["channels"] = w.channels;
        file["sampleRate"] = w.sampleRate;
        file["bitsPerSample"] = w.bitsPerSample;
        file["blockAlign"] = w.blockAlign;
        file["dataSize"] = w.dataSize;
        // Written only when it applies, as are streamed and several other keys; a script has to
        // read a missing key as "not the case".
        if (w.missingBytes > 0) file["missingBytes"] = w.missingBytes;
        if (w.streamed) file["streamed"] = true;
    } else if (sound.kind == sound::Kind::Mpeg && sound.mpeg.layer > 0) {
        // Reached only when a layer is known. An MPEG sound with layer 0 matches neither this
        // branch nor the next, and so gets no format keys.
        const sound::MpegFacts& m = sound.mpeg;
        file["mpegVersion"] = m.version;
        file["layer"] = m.layer;
        file["bitRate"] = m.bitRate;
        file["sampleRate"] = m.sampleRate;
        file["channelMode"] = m.channelMode;
        file["id3v2Size"] = m.tagSize;
        if (!m.lengthHeader.empty()) file["lengthHeader"] = m.lengthHeader;
    } else if (sound.kind == sound::Kind::Unknown && !report.unreadable) {
        file["firstBytes"] = sound::hexBytes(sound.firstBytes);
    }
    if (sound.seconds) {
        file["seconds"] = *sound.seconds;
        // Goes with every length, so that a reader can tell a measured length from an estimated
        // one.
        file["secondsEstimated"] = sound.secondsEstimated;
    }
    if (report.loudness) {
        // JSON has no infinity: silence has no loudness and no peak.
        const auto figure = [](double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(); };
        file["loudness"] = {{"integrated", figure(report.loudness->integrated)},
                            {"truePeak", figure(report.loudness->truePeak)},
                            {"samplePeak", figure(report.loudness->samplePeak)},
                            {"wholeSoundAsOneBlock", report.loudness->wholeSoundAsOneBlock}};
    }
    file["problems"] = report.facts.problems;
    if (!report.warnings.empty()) file["warnings"] = report.warnings;
    // The checks key appears whenever loudness was measured, even as an empty array. That tells
    // "checked, nothing found" from "not checked".
    if (report.loudness) {
        nlohmann::json checks = nlohmann::json::array();
        for (const audio::EditFinding& finding : report.checks) checks.push_back({{"check", finding.check}, {"text", finding.words}});
        file["checks"] = checks;
    }
    return file;
}

}  // namespace

// Runs in three steps: examine everything, print the reports in the chosen form, then write the
// summary and derive the exit code. Nothing reaches out until the examination is complete, because
// the column widths and totals need all reports.
int runInfo(FileSystem& fileSystem, const std::vector<std::string>& paths, const InfoOptions& options, std::FILE* out,
            std::FILE* status, const ModuleView* module) {
    const bool json = options.json;
    UnlistedFolders unlisted(status);
    // The callback gathers folders that could not be listed instead of stopping; they appear in
    // the JSON and the summary, and they make the exit code non-zero.
    const Examination found = examine(fileSystem, paths, options.loudness, module,
                                      [&](const std::string& folder, const std::string& reason) { unlisted.add(folder, reason); });
    const std::vector<FileReport>& reports = found.reports;
    const std::size_t withProblems = found.withProblems;
    const double seconds = found.seconds;

    // The census replaces the list of files, so it is tested before json, which then only decides
    // how the census is written.
    if (options.census) {
        const Census census = takeCensus(reports);
        if (json) {
            nlohmann::json document = censusJson(census);
            if (unlisted.count() > 0) document["unlistedFolders"] = unlisted.json();
            const std::string text = jsonText(document);
            std::fwrite(text.data(), 1, text.size(), out);
        } else {
            const std::string text = censusText(census);
            std::fwrite(text.data(), 1, text.size(), out);
        }
    } else if (json) {
        nlohmann::json document = {{"files", nlohmann::json::array()}};
        for (const FileReport& report : reports) document["files"].push_back(toJson(report));
        document["count"] = reports.size();
        document["withProblems"] = withProblems;
        document["totalSeconds"] = seconds;
        if (unlisted.count() > 0) document["unlistedFolders"] = unlisted.json();
        const std::string text = jsonText(document);
        std::fwrite(text.data(), 1, text.size(), out);
    } else {
        // Two passes: the first builds the texts and finds the widest path and facts, the second
        // prints. facts and shownPaths hold one entry per report, so the index i matches in all
        // three lists.
        std::size_t pathWidth = 0, factsWidth = 0;
        std::vector<std::string> facts;
        std::vector<std::string> shownPaths;
        for (const FileReport& report : reports) {
            // An unreadable file has no facts to show; its empty entry keeps the lists in step.
            facts.push_back(report.unreadable   ? ""
                            : report.descriptor ? "descriptor of the sound \"" + printable(report.descriptor->name) + "\""
                                                : sound::describeFacts(report.facts.payload) + loudnessText(report.loudness));
            // The width is measured on the printable form, since that is what is written;
            // measuring the raw path could put the columns out of line.
            shownPaths.push_back(printable(report.path));
            pathWidth = std::max(pathWidth, displayWidth(shownPaths.back()));
            factsWidth = std::max(factsWidth, displayWidth(facts.back()));
        }
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const FileReport& report = reports[i];
            std::string line = padded(shownPaths[i], pathWidth) + "  " + padded(kindName(report), 7) + "  ";
            if (report.facts.problems.empty() && report.warnings.empty()) {
                // Nothing follows the facts on this line, so they are not padded, and spaces left
                // by empty facts are removed.
                line += facts[i];
                while (!line.empty() && line.back() == ' ') line.pop_back();
            } else if (report.facts.problems.empty()) {
                // Warnings are shown only for a file without problems; the JSON form gives both.
                line += padded(facts[i], factsWidth) + "  warning: " + printable(joined(report.warnings, "; "));
            } else {
                line += padded(facts[i], factsWidth) + "  problem: " + printable(joined(report.facts.problems, "; "));
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
        }
    }
    // Pushes the findings out before the summary is written to the other stream, so they come in
    // this order when both reach the same terminal.
    std::fflush(out);
    // Only when no folder failed to list is it true that there was nothing to examine. If one did,
    // the summary below names the count and the next test returns kSomeFailed.
    if (reports.empty() && unlisted.count() == 0) {
        complain("nothing to examine: no .smf, .wav, .mp3 or .bsc file in " + joined(paths, "; "));
        return kSomeFailed;
    }
    std::fprintf(status, "%zu %s, %zu with problems%s, %s in all\n", reports.size(), reports.size() == 1 ? "file" : "files",
                 withProblems, UnlistedFolders::summaryPart(unlisted.count()).c_str(), duration(seconds).c_str());
    if (reports.empty()) return kSomeFailed;
    // 0 needs both: no file with problems and every folder listed. One damaged file among a
    // thousand gives 1.
    return withProblems == 0 && unlisted.count() == 0 ? 0 : 1;
}

namespace {

class InfoCommand final : public Command {
public:
    CommandSummary summary() const override {
        return {"info", "PATH...", "what each container or sound holds, and what is wrong with it"};
    }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "info", "Tell what each .smf container (also inside .sga archives), .wav/.mp3 sound or .bsc descriptor holds (format, rate, channels, length, "
                    "the name it carries) and name damaged ones");
        command.option("PATH", paths_, "A file, or a folder whose containers, sounds and descriptors are all examined")
            .typeName("");
        module_.declare(command,
                       "Examine every container of the archives this .module file names, as the game takes them (JSON: their data source)");
        // Kept so that --census can exclude it: a census prints counts per format and has no place
        // for the loudness of single sounds.
        const DeclaredOption loudness =
            command.flag("--loudness", options_.loudness,
                         "Also measure each sound's loudness (EBU R 128, LUFS) and true peak (dBTP), and check it as an edit "
                         "(clipping, a click at either end, a DC offset: warnings); reads every sound whole");
        command.flag("--census", options_.census,
                     "Print which formats the sounds below each folder use and how many of each, in place of a line per file")
            .excludes(loudness);
        command.flag("--json", options_.json, "Print one JSON document instead of the aligned lines");
        return command.parser();
    }

    int run() override {
        // The two sides are equal when both a module and paths are given, or neither; exactly one
        // of them is required.
        if (module_.chosen() == !paths_.empty()) {
            complain("info takes PATH... or --module FILE or --game (tamblet-cli info --help)");
            return kNothingStarted;
        }
        if (module_.chosen()) {
            const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
            const std::optional<ModuleView> view = openChosenModule(*fileSystem, module_);
            if (!view) return kNothingStarted;
            // view is a local that outlives the call, so passing its address is enough. The path
            // list is empty because the module decides what is examined.
            return runInfo(*fileSystem, {}, options_, stdout, stderr, &*view);
        }
        // All paths are checked before the first is examined, so a misspelt last one ends the
        // command before it prints any findings.
        for (const std::string& path : paths_)
            if (!requireExisting("PATH", path, false)) return kNothingStarted;
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        return runInfo(*fileSystem, paths_, options_, stdout, stderr);
    }

private:
    std::vector<std::string> paths_;
    ModuleChoice module_;
    InfoOptions options_;
};

}  // namespace

std::unique_ptr<Command> makeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace tamblet::cli
