/*
 * Resolves a sound's name in steps: a file at that very path first, then a member of an archive.
 * The result carries the opened archive along with the path, since a member's path has its meaning
 * only on that archive. openNamedSound then examines what was found and turns away descriptors,
 * unreadable files and unknown kinds.
 */
#include "cli/inputs/named_sound.h"

#include "cli/terminal/outcome.h"
#include "jobs/archives/archive_file_system.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet::cli {

std::optional<ArchiveMemberName> splitArchiveMember(FileSystem& fileSystem, const std::string& input) {
    // Colons are tried from left to right until the part before one is an existing .sga file. In
    // C:\game\a.sga:x.smf the part "C" fails the extension test, then C:\game\a.sga is taken and
    // x.smf is left as the member.
    for (std::size_t colon = input.find(':'); colon != std::string::npos; colon = input.find(':', colon + 1)) {
        const std::string archive = input.substr(0, colon);
        if (!hasExtension(archive, ".sga", fileSystem.style())) continue;
        if (fileSystem.whatStandsAt(archive).kind != StandingEntry::File) continue;
        return ArchiveMemberName{archive, input.substr(colon + 1)};
    }
    return std::nullopt;
}

std::optional<NamedSound> findNamedSound(FileSystem& fileSystem, const std::string& what, const std::string& input) {
    // A loose file wins even if its name contains a colon. The null archive marks it as loose, and
    // on() then answers with the caller's file system.
    if (fileSystem.whatStandsAt(input).kind == StandingEntry::File) return NamedSound{nullptr, input};
    const std::optional<ArchiveMemberName> named = splitArchiveMember(fileSystem, input);
    if (!named) {
        complain(what + " " + input + ": no such file, nor ARCHIVE.sga:MEMBER");
        return std::nullopt;
    }
    try {
        auto opened = openArchives(fileSystem, {named->archive});
        const PathStyle style = opened->style();
        std::string member = named->member;
        // Members may be typed with either separator, as the game's own lists write them or as a shell does.
        for (char& c : member)
            if (c == '\\' || c == '/') c = folderSeparator(style);
        std::string path = opened->rootFolder() + member;
        if (opened->whatStandsAt(path).kind != StandingEntry::File) {
            complain(named->archive + ": no member " + named->member + " (tamblet-cli list shows them)");
            return std::nullopt;
        }
        // The archive's ownership moves to the caller with the path, so the archive stays open as
        // long as the NamedSound lives.
        return NamedSound{std::move(opened), std::move(path)};
    } catch (const std::exception& failure) {
        complain(describeFailure(failure));
        return std::nullopt;
    }
}

std::optional<OpenedSound> openNamedSound(FileSystem& fileSystem, const std::string& what, const std::string& input) {
    std::optional<NamedSound> named = findNamedSound(fileSystem, what, input);
    if (!named) return std::nullopt;
    FileReport report = examineFile(named->on(fileSystem), named->path, input);
    if (report.descriptor) {
        complain(input + ": a .bsc descriptor (the name of a sound), not a sound; give its .smf container");
        return std::nullopt;
    }
    // The first problem noted serves as the reason; the plain "not a sound" stands in when the
    // list is empty.
    if (report.unreadable || report.facts.payload.kind == sound::Kind::Unknown) {
        complain(input + ": " + (report.facts.problems.empty() ? "not a sound" : report.facts.problems.front()));
        return std::nullopt;
    }
    return OpenedSound{std::move(*named), std::move(report)};
}

}  // namespace tamblet::cli
