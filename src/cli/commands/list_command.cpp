/*
 * Lists archive members either as aligned text or as one JSON document, with totals and an exit
 * code at the end. ListCommand checks the arguments and picks the input, archive paths or the view
 * of a module; runList then walks either one through the same loop. A single lambda does the
 * counting and the output for each member, so the totals cover text and JSON alike. Member
 * problems and unreadable archives go to complain, apart from the listing.
 */
#include "cli/commands/list_command.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "cli/commands/commands.h"
#include "cli/inputs/command_options.h"
#include "jobs/archives/archive_file_system.h"
#include "cli/terminal/outcome.h"
#include "cli/terminal/printable.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "cli/inputs/arguments.h"
#include "cli/inputs/module_source.h"
#include "platform/native.h"

namespace tamblet::cli {

int runList(FileSystem& fileSystem, const std::vector<std::string>& archives, bool json, std::FILE* out, std::FILE* status,
            const ModuleView* module) {
    nlohmann::json members = nlohmann::json::array();
    std::size_t count = 0, faulty = 0, unreadable = 0;
    std::uint64_t bytes = 0, stored = 0;
    // A module's view is already one merged file system, so it becomes a single entry and the loop
    // body runs once; a second pass would list its low tier copies again.
    const std::vector<std::string> sources = module != nullptr ? std::vector<std::string>{module->files->rootFolder()} : archives;
    for (const std::string& path : sources) {
        std::shared_ptr<ArchiveFileSystem> archive = module != nullptr ? module->files : nullptr;
        // The try block is the body of the if: a module's files are open already, and only
        // archives given by path are opened here.
        if (!archive) try {
            archive = openArchives(fileSystem, {path});
        } catch (const FileError& failure) {
            complain(describeFailure(failure));
            // An archive that fails to open is skipped and the rest are still listed. The JSON
            // document does not count it; the summary and the exit code do.
            ++unreadable;
            continue;
        }
        // Each archive's paths as extracting it alone would write them.
        const std::string& root = archive->rootFolder();
        std::string lines;
        const auto listMember = [&](const sga::Archive& from, const sga::Member& member, const std::string& below, const std::string& dataSource,
                                    const std::string& problem) {
            // Counted before the problem is looked at, so a faulty member is part of the count and
            // byte totals and is still listed.
            ++count;
            bytes += member.size;
            stored += member.storedSize;
            if (!problem.empty()) {
                ++faulty;
                complain(from.path() + ": member " + member.path() + ": " + problem);
            }
            if (json) {
                nlohmann::json entry = nlohmann::json::object();
                putName(entry, "archive", from.path());
                if (module != nullptr) entry["dataSource"] = dataSource;
                putName(entry, "path", below);
                putName(entry, "member", member.path());
                entry["size"] = member.size;
                entry["storedSize"] = member.storedSize;
                entry["storage"] = sga::storageName(member.storage);
                entry["time"] = member.time;
                if (!problem.empty()) entry["problem"] = problem;
                members.push_back(std::move(entry));
                // Leaving here keeps the text buffer empty in JSON mode, so the write after the
                // member loops puts nothing in front of the document.
                return;
            }
            char numbers[64];
            // Ten columns hold the largest 32-bit number, 4294967295, so sizes keep the columns
            // aligned. With a storage name of up to six characters the prefix is 10 + 1 + 10 + 2 +
            // 6 + 2 = 31 characters, well within the buffer.
            std::snprintf(numbers, sizeof numbers, "%10u %10u  %-6s  ", member.size, member.storedSize, sga::storageName(member.storage).c_str());
            char source[32] = "";
            // The name is padded to eleven characters plus a space: "sound_low" has nine, so two
            // more and the separator follow. Without a module the column is absent, not blank.
            if (module != nullptr) std::snprintf(source, sizeof source, "%-11s ", dataSource.c_str());
            lines += numbers + std::string(source) + printable(below) + '\n';
        };
        for (const auto& [shown, located] : archive->members())
            listMember(*located.archive, located.archive->members()[located.member], std::string(relativePart(shown, root)),
                       module != nullptr ? module->dataSourceOf(shown) : "", located.problem());
        // The low tier's copies of the paths the high tier gives: the other choice of the game's settings.
        if (module != nullptr)
            for (const ModuleView::TierCopy& copy : module->lowTierCopies) {
                // The copy holds an index into its archive's member list, not the member itself.
                // These copies come on top of the paths listed above, so a sound present in both
                // tiers adds two to the count.
                const sga::Member& member = copy.archive->members()[copy.member];
                std::string below = member.path();
                // Member paths use backslashes, while the other rows show paths of the file
                // system; a\b.smf becomes a/b.smf where the separator is a slash.
                std::replace(below.begin(), below.end(), '\\', folderSeparator(fileSystem.style()));
                listMember(*copy.archive, member, below, "sound_low", "");
            }
        std::fwrite(lines.data(), 1, lines.size(), out);
    }
    // Written once after all archives, because the members of every source share one array and the
    // totals are known only now.
    if (json) {
        const std::string text = jsonText({{"members", members}, {"count", count}, {"bytes", bytes}, {"storedBytes", stored}});
        std::fwrite(text.data(), 1, text.size(), out);
    }
    std::fflush(out);
    // The strings built for the optional parts are temporaries that live until the end of this
    // full expression, so their c_str pointers stay valid during the call.
    std::fprintf(status, "%zu %s, %llu bytes (%llu stored)%s%s\n", count, count == 1 ? "member" : "members",
                 static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(stored),
                 faulty > 0 ? (", " + std::to_string(faulty) + " that cannot be extracted").c_str() : "",
                 unreadable > 0 ? (", " + std::to_string(unreadable) + (unreadable == 1 ? " archive" : " archives") + " not read").c_str() : "");
    return faulty == 0 && unreadable == 0 ? kSuccess : kSomeFailed;
}

namespace {

class ListCommand final : public Command {
public:
    CommandSummary summary() const override { return {"list", "ARCHIVE...", "the members of the game's .sga archives"}; }

    CLI::App* declare(CLI::App& parser) override {
        CommandOptions command = CommandOptions(parser).command(
            "list", "List the members of .sga archives: size, stored size, storage, and the path extract gives each");
        command.option("ARCHIVE", archives_, "An archive of the game (.sga)").typeName("");
        module_.declare(command,
                       "List the archives this .module file names instead, each path once as the game takes it, with its data source");
        command.flag("--json", json_, "Print one JSON document instead of the lines");
        return command.parser();
    }

    int run() override {
        // True when both inputs are given or neither is: with a module and archives it compares
        // true with true, with nothing at all false with false. Exactly one of them passes.
        if (module_.chosen() == !archives_.empty()) {
            complain("list takes ARCHIVE... or --module FILE or --game (tamblet-cli list --help)");
            return kNothingStarted;
        }
        // All paths are checked before the first is opened, so one mistyped name stops the command
        // before it prints part of a listing.
        for (const std::string& path : archives_)
            if (!requireExisting("ARCHIVE", path, false)) return kNothingStarted;
        const std::unique_ptr<FileSystem> fileSystem = makeNativeFileSystem();
        if (module_.chosen()) {
            const std::optional<ModuleView> view = openChosenModule(*fileSystem, module_);
            if (!view) return kNothingStarted;
            // The view is passed by pointer and stays owned by this scope, which outlasts the
            // call.
            return runList(*fileSystem, {}, json_, stdout, stderr, &*view);
        }
        return runList(*fileSystem, archives_, json_, stdout, stderr);
    }

private:
    std::vector<std::string> archives_;
    ModuleChoice module_;
    bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> makeListCommand() { return std::make_unique<ListCommand>(); }

}  // namespace tamblet::cli
