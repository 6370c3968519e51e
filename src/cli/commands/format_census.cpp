/*
 * Groups file reports by folder and by the text that describes their format, then renders the
 * counts as text or JSON. takeCensus fills one map per folder and one for all folders together,
 * and folderCensus turns each map into a sorted list. censusText and censusJson only read the
 * finished Census, so both show the same order and numbers.
 */
#include "cli/commands/format_census.h"

#include <algorithm>
#include <map>

#include "cli/terminal/printable.h"
#include "formats/sound_format.h"

namespace tamblet::cli {
namespace {

std::string folderOf(const std::string& shownPath) {
    // Accepts either separator and keeps it: "sound/a.smf" gives "sound/", and "a.smf" gives "",
    // the top folder.
    const std::size_t separator = shownPath.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : shownPath.substr(0, separator + 1);
}

std::string formatOf(const FileReport& report) {
    // Tested first, so a file that could not be read is counted apart from one that was read but
    // is not a sound.
    if (report.unreadable) return "unreadable";
    const std::string format = sound::describeFormat(report.facts.payload);
    return report.facts.payload.kind == sound::Kind::Unknown ? "not a sound (" + format + ")" : format;
}

nlohmann::json fieldsOf(const FileReport& report) {
    const sound::SoundFormat format = sound::formatOf(report.facts.payload);
    // Scripts still find the encoding key here, set to null, for files without a known format.
    if (report.unreadable || format.kind == sound::Kind::Unknown) return {{"encoding", nullptr}};
    if (format.kind == sound::Kind::Wave)
        return {{"encoding", sound::formatName(format.formatTag)},
                {"sampleRate", format.sampleRate},
                {"channels", format.channels},
                {"bitsPerSample", format.bits}};
    return {{"encoding", "MPEG " + format.mpegVersion + " layer " + std::to_string(format.layer)},
            {"sampleRate", format.sampleRate},
            {"bitRate", format.firstBitRate},
            {"channelMode", format.channelMode}};
}

using Counts = std::map<std::string, std::pair<std::size_t, nlohmann::json>>;

FolderCensus folderCensus(std::string folder, const Counts& counts) {
    FolderCensus census{std::move(folder), {}, 0};
    for (const auto& [format, entry] : counts) {
        const auto& [count, fields] = entry;
        census.formats.push_back({format, count, fields});
        census.sounds += count;
    }
    // The map hands the formats over by name, and the stable sort keeps that order among equal
    // counts: A 3, B 5, C 3 becomes B, A, C.
    std::stable_sort(census.formats.begin(), census.formats.end(),
                     [](const FormatCount& a, const FormatCount& b) { return a.count > b.count; });
    return census;
}

nlohmann::json folderJson(const FolderCensus& folder) {
    nlohmann::json formats = nlohmann::json::array();
    for (const FormatCount& format : folder.formats) {
        // Starts from a copy of the format's own fields, so format and count end up beside
        // sampleRate and the rest in one flat object.
        nlohmann::json entry = format.fields;
        entry["format"] = format.format;
        entry["count"] = format.count;
        formats.push_back(entry);
    }
    nlohmann::json entry = {{"sounds", folder.sounds}, {"formats", formats}};
    putName(entry, "folder", folder.folder);
    return entry;
}

}  // namespace

Census takeCensus(const std::vector<FileReport>& reports) {
    std::map<std::string, Counts> byFolder;
    Counts all;
    for (const FileReport& report : reports) {
        if (report.descriptor) continue;
        const std::string format = formatOf(report);
        // Each report is counted twice, in its folder and in the total; indexing byFolder creates
        // the folder at its first report.
        for (Counts* counts : {&byFolder[folderOf(report.path)], &all}) {
            auto& [count, fields] = (*counts)[format];
            // The first report with a given format text supplies the fields for all later ones
            // with the same text.
            if (count++ == 0) fields = fieldsOf(report);
        }
    }
    Census census;
    for (const auto& [folder, counts] : byFolder) census.folders.push_back(folderCensus(folder, counts));
    census.all = folderCensus("", all);
    return census;
}

std::string censusText(const Census& census) {
    std::size_t width = 1;
    // The total of a format is at least its count in any folder, so this width fits every block. A
    // smaller width would make the subtraction below wrap around, as both sides are unsigned.
    for (const FormatCount& format : census.all.formats) width = std::max(width, std::to_string(format.count).size());
    std::string text;
    const auto block = [&](const std::string& title, const FolderCensus& folder) {
        text += title + " (" + std::to_string(folder.sounds) + (folder.sounds == 1 ? " sound)\n" : " sounds)\n");
        for (const FormatCount& format : folder.formats) {
            const std::string count = std::to_string(format.count);
            text += "  " + std::string(width - count.size(), ' ') + count + "  " + printable(format.format) + "\n";
        }
    };
    for (const FolderCensus& folder : census.folders) block(folder.folder.empty() ? "." : printable(folder.folder), folder);
    // With exactly one folder the total would repeat its block. With none this still prints "all
    // folders (0 sounds)", so the text is never empty.
    if (census.folders.size() != 1) block("all folders", census.all);
    return text;
}

nlohmann::json censusJson(const Census& census) {
    nlohmann::json folders = nlohmann::json::array();
    for (const FolderCensus& folder : census.folders) folders.push_back(folderJson(folder));
    nlohmann::json all = folderJson(census.all);
    // The total belongs to no folder, so the empty name is taken out again.
    all.erase("folder");
    return {{"folders", folders}, {"all", all}};
}

}  // namespace tamblet::cli
