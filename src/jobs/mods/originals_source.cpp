/*
 * Gathers one or more places that hold original sounds into a single Originals and notes, source
 * by source, what was found there. Named paths are handled in the order given and the game's own
 * module view comes last. A folder is added directly, while a module or an archive first becomes
 * an ArchiveFileSystem that shares one adding step. What a module could not supply goes to
 * leftOut, but a path of no usable kind ends the whole call with an exception.
 */
#include "jobs/mods/originals_source.h"

#include "jobs/mods/game_module.h"
#include "platform/path_text.h"
#include "platform/report_text.h"

namespace tamblet {
namespace {

std::string containersText(std::size_t count) { return countText(count, "container (.smf)", "containers (.smf)"); }

bool isModuleFile(const std::string& path, const StandingEntry& there) {
    return there.kind == StandingEntry::File && hasExtension(path, ".module", PathStyle::Windows);
}

}  // namespace

OpenedOriginals openOriginals(FileSystem& files, const std::vector<std::string>& named, const ModuleView* game) {
    OpenedOriginals opened;
    // With no source at all, originals stays null, so a caller must test it before use.
    if (named.empty() && game == nullptr) return opened;
    opened.originals = std::make_unique<Originals>();
    Originals& originals = *opened.originals;
    const auto addArchives = [&](const std::shared_ptr<ArchiveFileSystem>& archive) {
        // originals.add gets the archive by reference, so the shared pointer stored here keeps it
        // open after the local view that made it is gone.
        opened.archives.push_back(archive);
        const std::size_t before = originals.size();
        originals.add(*archive, archive->rootFolder());
        // Counts only the growth: 5 entries before and 7 after give 2.
        return originals.size() - before;
    };
    for (const std::string& path : named) {
        const StandingEntry there = files.whatStandsAt(path);
        if (there.kind == StandingEntry::Folder) {
            const std::size_t before = originals.size();
            const Originals::Kind kind = originals.add(files, withFinalSeparator(path, files.style()));
            const std::size_t count = originals.size() - before;
            // A folder without usable sounds is reported in its line, not thrown.
            opened.found.push_back((kind == Originals::Kind::Containers ? containersText(count)
                                    : kind == Originals::Kind::Sounds  ? countText(count, "plain sound (.wav/.mp3)", "plain sounds (.wav/.mp3)")
                                                                       : "no .smf, .wav or .mp3 file") +
                                   " in " + path);
        } else if (isModuleFile(path, there)) {
            // The extension alone makes a file a module here; other files are put to the archive
            // test.
            const ModuleOnDisk module = readModule(files, path);
            ModuleView view = openModuleView(files, std::string(folderPart(path, files.style())), module.module, path);
            opened.leftOut.insert(opened.leftOut.end(), view.problems.begin(), view.problems.end());
            opened.found.push_back(containersText(addArchives(view.files)) + " the game takes through " + path);
        } else if (looksLikeArchive(files, path)) {
            opened.found.push_back(containersText(addArchives(openArchives(files, {path}))) + " in " + path);
        } else {
            throw OriginalsUnusable(path + ": " + (there.kind == StandingEntry::File
                                                       ? "a file that is no .sga archive or .module; give the folder of the original "
                                                         "containers or sounds, the game's .sga archives or its module"
                                                       : "no such folder or archive"));
        }
    }
    if (game != nullptr) {
        opened.leftOut.insert(opened.leftOut.end(), game->problems.begin(), game->problems.end());
        opened.found.push_back(containersText(addArchives(game->files)) + " the game takes through " + game->files->rootFolder());
    }
    return opened;
}

}  // namespace tamblet
