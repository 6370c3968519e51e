/*
 * Checks .sga archives one after another and reports their faults. All arguments are looked at
 * before the first archive is read; checkArchive then examines each one, sharing the job count and
 * an AbortFlag that an interrupt sets. Every result is collected in a JSON array, while the plain
 * lines are printed along the way unless --json is given. An archive that cannot be read counts as
 * faulty and does not keep the next ones from being checked.
 */
#include "cli/commands/commands.h"

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/inputs/arguments.h"
#include "cli/inputs/command_options.h"
#include "cli/terminal/interrupt.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "cli/terminal/status_line.h"
#include "cli/inputs/jobs_option.h"
#include "jobs/archives/archive_check.h"
#include "platform/file_error.h"
#include "platform/native.h"

namespace tamblet::cli {
namespace {

class VerifyCommand final : public Command {
public:
    CommandSummary summary() const override { return {"verify", "ARCHIVE...", "check both digests and every member of .sga archives"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "verify", "Check each ARCHIVE through and through: the digests of its header and every member read to its end "
                      "(inflated, its CRC-32 compared); prints one line per archive, and one per fault");
        command.option("ARCHIVE", archives_, "The archives to check").required().typeName("");
        jobs_.declare(command, "Members read");
        command.flag("--json", json_, "Print one JSON document of every archive and fault");
        command.flag("--members-only", membersOnly_, "Check only the members, not the digests of the header (a faster check)");
        return command.parser();
    }

    int run() override {
        const std::optional<unsigned> jobs = jobs_.value();
        if (!jobs) return kNothingStarted;
        // A separate loop, so that a mistyped last name is refused at once and not after a long
        // check of the archives before it.
        for (const std::string& archive : archives_) {
            if (!requireExisting("ARCHIVE", archive, false)) return kNothingStarted;
            // The cast to char8_t makes the path constructor read the bytes as UTF-8; from plain
            // char it would use the platform's own narrow encoding, which on Windows may differ.
            if (std::filesystem::is_directory(std::filesystem::path(reinterpret_cast<const char8_t*>(archive.c_str())))) {
                complain("ARCHIVE " + archive + ": a folder; verify checks .sga files (tamblet-cli verify FOLDER/*.sga)");
                return kNothingStarted;
            }
        }
        const std::unique_ptr<FileSystem> files = makeNativeFileSystem();
        AbortFlag abort;
        // No callback is given: checking writes nothing that would have to be abandoned, so
        // setting the flag is enough.
        const InterruptGuard interrupts(abort, {});
        nlohmann::json document = nlohmann::json::array();
        std::size_t faulty = 0;
        StatusLine status(stderr);
        for (const std::string& archive : archives_) {
            nlohmann::json entry;
            putName(entry, "archive", archive);
            // Made an array from the start, so that an archive without faults shows [] and not a
            // missing key or null.
            entry["faults"] = nlohmann::json::array();
            status.show("Checking " + archive);
            try {
                // The last argument asks for the header's digests, hence the negation of
                // --members-only.
                const ArchiveCheck check = checkArchive(*files, archive, *jobs, abort, !membersOnly_);
                status.clear();
                // An interrupt ends the whole run: later archives are not checked, and with --json
                // no document is printed.
                if (check.stopped) {
                    complain("interrupted while checking " + archive);
                    return kInterrupted;
                }
                entry["members"] = check.members;
                entry["bytes"] = check.bytes;
                for (const ArchiveFault& fault : check.faults) {
                    nlohmann::json item;
                    // An empty member name marks a fault of the archive as a whole; the printed
                    // line then leaves out the "member" part.
                    putName(item, "member", fault.member);
                    item["what"] = fault.what;
                    entry["faults"].push_back(item);
                    if (!json_)
                        std::printf("%s: %s%s\n", printable(archive).c_str(),
                                    fault.member.empty() ? "" : ("member " + printable(fault.member) + ": ").c_str(), fault.what.c_str());
                }
                if (!json_ && check.faults.empty())
                    std::printf("%s: ok, %zu members, %s\n", printable(archive).c_str(), check.members, sizeText(check.bytes).c_str());
                // Counts archives, not faults: one with three faults adds 1.
                if (!check.faults.empty()) ++faulty;
                entry["sound"] = check.faults.empty();
            } catch (const FileError& failure) {
                status.clear();
                ++faulty;
                entry["sound"] = false;
                entry["faults"].push_back({{"member", ""}, {"what", failure.reason()}});
                if (!json_) std::printf("%s: cannot be read: %s\n", printable(archive).c_str(), printable(failure.reason()).c_str());
            }
            document.push_back(entry);
        }
        if (json_) std::fputs((jsonText(document) + "\n").c_str(), stdout);
        // Printed with --json too. With one bad archive among three it reads "1 of 3 archives
        // damaged".
        if (faulty > 0)
            complain(std::to_string(faulty) + " of " + std::to_string(archives_.size()) + (archives_.size() == 1 ? " archive" : " archives") +
                     " damaged");
        return faulty == 0 ? kSuccess : kSomeFailed;
    }

private:
    std::vector<std::string> archives_;
    JobsOption jobs_;
    bool json_ = false;
    bool membersOnly_ = false;
};

}  // namespace

std::unique_ptr<Command> makeVerifyCommand() { return std::make_unique<VerifyCommand>(); }

}  // namespace tamblet::cli
