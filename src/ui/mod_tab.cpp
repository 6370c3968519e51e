/*
 * Runs the form logic for building, installing, exporting and removing game mods, and for starting
 * the game with one of them. Each click handler reads the view, checks or asks what it must, then
 * hands the slow work to one of two background tasks, build_ or share_. That work touches no
 * controls: its log lines go into pendingLog_ under mutex_, and tick() has to be called repeatedly
 * to show them and to pick up a finished task. A build, or an install that names a mod to start,
 * ends in showStart(), which fills the start line and launch_ for the copy and start buttons.
 */
#include "ui/mod_tab.h"

#include <thread>

#include "jobs/archives/archive_packing.h"
#include "jobs/files/backups.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/installed_mods.h"
#include "jobs/mods/mod_export.h"
#include "jobs/mods/mod_install.h"
#include "jobs/mods/mod_outcome_text.h"
#include "jobs/mods/start_line.h"
#include "platform/report_text.h"
#include "platform/file_error.h"
#include "platform/path_text.h"
#include "ui/pasted_path.h"

namespace tamblet::ui {

ModTab::ModTab(ModTabServices services) : s_(services) {}

// The work given to both tasks captures this and uses mutex_, pendingLog_ and the services, so
// both are discarded before the members go.
ModTab::~ModTab() {
    build_.discard();
    share_.discard();
}

// A missing game is no error here: whether gameInstallFolder() returns nothing or throws, the
// reason ends up in whyNot and then in the same log line. The start button stays off until
// showStart() has a program to run.
void ModTab::showFirstTime(const std::string& proposedSource) {
    std::string whyNot;
    std::optional<std::string> install;
    try {
        install = gameInstallFolder(s_.registry, s_.fileSystem, whyNot);
    } catch (const std::exception& failure) {
        whyNot = failure.what();
    }
    if (install) s_.view.setGameFolder(*install);
    else s_.view.appendLog("The game was not found; choose its folder. (" + whyNot + ")");
    proposeSource(proposedSource);
    listOtherMods();
    s_.view.setStartEnabled(false);
}

// Can be called again with a new proposal. The field is overwritten only while it is empty or
// still shows the last proposal: with D:\a proposed and untouched, D:\b replaces it; once the user
// has entered D:\c, D:\b is dropped and proposedSource_ stays D:\a.
void ModTab::proposeSource(const std::string& folder) {
    if (folder.empty() || !s_.fileSystem.folderExists(folder)) return;
    const std::string current = sourceFolder();
    if (!current.empty() && current != proposedSource_) return;  // one the user gave stays
    s_.view.setSourceFolder(folder);
    proposedSource_ = folder;
}

// The folder where the package dialogs open: the one last used for a package while it still
// exists, else the parent of the sounds folder, else "" when that parent is empty or not there.
std::string ModTab::packageFolder() {
    if (!packageFolder_.empty() && s_.fileSystem.folderExists(packageFolder_)) return packageFolder_;
    // Beside the packed sounds the mod is made of: where the modder works, not where the program lies.
    const PathStyle style = s_.fileSystem.style();
    std::string sounds = sourceFolder();
    while (!sounds.empty() && sounds.back() == folderSeparator(style)) sounds.pop_back();
    const std::string beside(folderPart(sounds, style));
    return !beside.empty() && s_.fileSystem.folderExists(beside) ? beside : "";
}

// Reading the field also cleans it: a path pasted in quotes is written back without them, so the
// view shows what the handlers use. The view is set only when the text differs.
std::string ModTab::sourceFolder() {
    const std::string typed = s_.view.sourceFolder(), plain = withoutQuotes(typed);
    if (plain != typed) s_.view.setSourceFolder(plain);
    return plain;
}

std::string ModTab::gameFolder() {
    const std::string typed = s_.view.gameFolder(), plain = withoutQuotes(typed);
    if (plain != typed) s_.view.setGameFolder(plain);
    return plain;
}

void ModTab::btnModSourceClick() {
    if (const std::optional<std::string> folder = s_.dialogs.browseForFolder(kModSourcePrompt, sourceFolder())) s_.view.setSourceFolder(*folder);
}

void ModTab::btnModGameClick() {
    if (const std::optional<std::string> folder = s_.dialogs.browseForFolder(kModGamePrompt, gameFolder())) {
        s_.view.setGameFolder(*folder);
        gameFolderChanged();
    }
}

void ModTab::gameFolderChanged() { listOtherMods(); }

// Fills the choice of a mod to add the sounds to, with kModNoOtherMod first, then refreshes the
// installed list, as both depend on the game folder. The game's own module is left out by name;
// when it can't be determined, every module found is listed.
void ModTab::listOtherMods() {
    std::vector<std::string> mods{kModNoOtherMod};
    const std::string game = gameFolder();
    if (!game.empty() && s_.fileSystem.folderExists(game)) {
        std::string whyNot;
        const std::optional<ModuleOnDisk> own = gameModule(s_.fileSystem, game, whyNot);
        for (const ModuleOnDisk& found : modulesIn(s_.fileSystem, game))
            if (!own || !module::sameName(found.name(), own->name())) mods.push_back(found.name());
    }
    s_.view.setIntoChoices(mods);
    listInstalledMods();
}

// Rows are handed to the view even when the folder is missing or reading it throws, so an earlier
// folder's mods don't stay listed.
void ModTab::listInstalledMods() {
    std::vector<ModRow> rows;
    const std::string game = gameFolder();
    if (!game.empty() && s_.fileSystem.folderExists(game)) {
        try {
            for (const InstalledMod& mod : installedMods(s_.fileSystem, game)) {
                // The bare name goes in as the last field because the first may carry a suffix and
                // is for display only.
                ModRow row{mod.name + (mod.madeByTamblet ? " (Tamblet)" : ""), "", "", mod.name};
                for (const InstalledModSource& source : mod.sources) {
                    // Sounds from a module of another name are marked with their owner, and
                    // sources are joined by "; ", as in "<own sounds>; pack other: <its sounds>".
                    const bool own = module::sameName(source.owner, mod.name);
                    row.sounds += (row.sounds.empty() ? "" : "; ") + (own ? "" : "pack " + source.owner + ": ") + soundsText(source);
                }
                if (row.sounds.empty()) row.sounds = "none of its own";
                if (!mod.conflicts.empty()) {
                    // The count comes first, then each file with its winner and losers: one
                    // conflict over a.smf won by modA against modB reads "1: a.smf (modA plays,
                    // not modB)".
                    row.conflicts = std::to_string(mod.conflicts.size()) + ":";
                    for (const SoundConflict& conflict : mod.conflicts) {
                        row.conflicts += " " + std::string(fileNamePart(conflict.path, PathStyle::Windows)) + " (" + conflict.plays +
                                         " plays, not " + joined(conflict.hidden) + ")";
                    }
                }
                rows.push_back(std::move(row));
            }
        } catch (const std::exception&) {
            // No game module there: no mods to list.
        }
    }
    s_.view.setModRows(rows);
}

void ModTab::exportClicked() {
    if (building()) return;
    const std::string name = s_.view.chosenMod();
    const std::string game = gameFolder();
    if (name.empty()) {
        s_.dialogs.showInformation("Mod", "Choose the mod to export in the list of installed mods first.");
        return;
    }
    std::optional<std::string> package = s_.dialogs.saveFile("*.zip", name + ".zip", packageFolder());
    if (!package) return;
    // A name typed without the extension gets it: "mymod" becomes "mymod.zip", while "mymod.zip"
    // is kept.
    if (!hasExtension(*package, ".zip", PathStyle::Windows)) *package += ".zip";
    packageFolder_ = std::string(folderPart(*package, s_.fileSystem.style()));
    // Name, game folder and path are captured as copies, since the work outlives this handler and
    // the fields may change meanwhile. Export passes false because it leaves the install alone, so
    // an earlier start line stays valid.
    startShare("Exporting the mod " + name + " to " + *package + "...", false, [this, name, game, path = *package](const auto&, const AbortFlag&) {
        const ExportOutcome outcome = exportMod(s_.fileSystem, game, name, path);
        return sentences(exportedText(name, outcome));
    });
}

void ModTab::installClicked() {
    if (building()) return;
    const std::string game = gameFolder();
    if (game.empty() || !s_.fileSystem.folderExists(game)) {
        s_.dialogs.showError("Mod", "The game folder " + game + (game.empty() ? "is not given." : " does not exist."));
        return;
    }
    const std::optional<std::string> package = s_.dialogs.openFile("*.zip", "", packageFolder());
    if (!package) return;
    packageFolder_ = std::string(folderPart(*package, s_.fileSystem.style()));
    const std::string into = s_.view.intoMod();
    const std::string backups = withFinalSeparator(game, s_.fileSystem.style()) + std::string(kBackupFolderName);
    if (!s_.dialogs.askYesNo("Mod", "Install the mod package " + *package + " into " + game + (into.empty() ? "" : ", added to the mod " + into) +
                                        "?\n\nIt is checked whole first; what it replaces is kept in " + backups + "."))
        return;
    startShare("Installing " + *package + "...", true, [this, game, into, path = *package](const auto& log, const AbortFlag& cancel) {
        InstallRequest request;
        request.package = path;
        request.installFolder = game;
        request.into = into;
        const InstallOutcome outcome = installMod(s_.fileSystem, request, log, cancel);
        {
            // Written by the task and read in finishShare(), hence the lock. Only an install sets
            // shareStart_; after an export or a removal it stays empty and no start line is shown.
            const std::lock_guard lock(mutex_);
            shareStart_ = outcome.startName;
        }
        return sentences(installedText(outcome, !into.empty()));
    });
}

void ModTab::removeClicked() {
    if (building()) return;
    const std::string name = s_.view.chosenMod();
    const std::string game = gameFolder();
    if (name.empty()) {
        s_.dialogs.showInformation("Mod", "Choose the mod to remove in the list of installed mods first.");
        return;
    }
    if (!s_.dialogs.askYesNo("Mod", "Remove the mod " + name + " from " + game +
                                        "?\n\nThe files its manifest names are removed (one changed since is left), and its data sections "
                                        "are taken out of every other mod's module."))
        return;
    startShare("Removing the mod " + name + "...", true, [this, name, game](const auto& log, const AbortFlag&) {
        const RemovalOutcome outcome = removeMod(s_.fileSystem, game, name, log);
        std::vector<std::string> lines = sentences(removedText(name, outcome));
        // Files the removal left in place are named one by one after the summary.
        for (const std::string& kept : outcome.kept) lines.push_back("Left: " + kept);
        return lines;
    });
}

// Common start of export, install and removal. The caller must have checked building() first,
// because the shared state is reset here without the lock, before the task exists.
void ModTab::startShare(const std::string& what, bool changesInstall,
                        std::function<std::vector<std::string>(const std::function<void(const std::string&)>& log, const AbortFlag& cancel)> work) {
    s_.view.clearLog();
    if (changesInstall) {
        // The mod the start line names may be gone or replaced: the line stands again only for what stands.
        s_.view.setStartLine("");
        s_.view.setStartEnabled(false);
        launch_.reset();
    }
    shareStart_.reset();
    // The folder is remembered now, so that finishShare() shows the start for the install worked
    // on, even if the field has been edited since.
    shareInstall_ = gameFolder();
    s_.view.setBuildEnabled(false);
    s_.view.appendLog(what);
    share_.start([this, work = std::move(work)](const AbortFlag& cancel, TaskProgress&) {
        return work([this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            pendingLog_.push_back(line);
        }, cancel);
    });
}

// Called from tick() once share_ is ready. A failure of the work arrives as an exception from
// take(); it is logged, and the build button comes back either way.
void ModTab::finishShare() {
    std::vector<std::string> lines;
    std::string failure;
    bool done = false;
    try {
        lines = share_.take();
        done = true;
    } catch (const std::exception& thrown) {
        failure = dynamic_cast<const FileError*>(&thrown) != nullptr ? describeFailure(thrown) : thrown.what();
    }
    // Shows lines logged after the last tick, so they stand above the result. It must follow
    // take(): tick() calls this method again for as long as share_ is ready.
    tick();
    s_.view.setBuildEnabled(true);
    if (!done) s_.view.appendLog("Failed: " + failure);
    for (const std::string& line : lines) s_.view.appendLog(line);
    // Done after a failure too, as the work may have changed part of the install before it threw.
    listInstalledMods();
    std::optional<std::string> started;
    {
        const std::lock_guard lock(mutex_);
        started = shareStart_;
    }
    if (done && started) showStart(shareInstall_, *started);
}

// Fills request_, checks it and starts the build. The task and finishBuild() both read request_
// itself, not a copy, so it must not change during a build; the building() test at the top guards
// that.
void ModTab::buildClicked() {
    if (building()) return;
    request_ = {};
    request_.name = s_.view.modName();
    request_.source = sourceFolder();
    request_.installFolder = gameFolder();
    request_.loose = s_.view.looseFiles();
    request_.into = s_.view.intoMod();
    // Kept between 1 and 8: hardware_concurrency() may return 0 when the number is unknown, which
    // gives 1; 4 gives 4 and 32 gives 8.
    request_.jobs = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    s_.view.clearLog();
    // The old start is withdrawn before the checks, so a refused request also leaves the start
    // button off.
    s_.view.setStartLine("");
    s_.view.setStartEnabled(false);
    launch_.reset();
    const auto missing = [&](const std::string& what, const std::string& path) {
        s_.dialogs.showError("Mod", what + (path.empty() ? " is not given." : " " + path + " does not exist."));
    };
    if (request_.source.empty() || !s_.fileSystem.folderExists(request_.source)) return missing("The sounds folder", request_.source);
    if (request_.installFolder.empty() || !s_.fileSystem.folderExists(request_.installFolder))
        return missing("The game folder", request_.installFolder);
    if (const std::string why = modNameProblem(request_.name); !why.empty()) {
        s_.dialogs.showError("Mod", "Mod name \"" + request_.name + "\": " + why + ".");
        return;
    }
    if (!replaceAsked()) return;
    s_.view.setBuildEnabled(false);
    s_.view.appendLog("Building the mod " + request_.name + "...");
    build_.start([this](const AbortFlag& cancel, TaskProgress&) {
        return buildMod(s_.fileSystem, request_, [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            pendingLog_.push_back(line);
        }, cancel);
    });
}

// True means go on with the build, either because nothing of that name would be replaced or
// because the user agreed. A new mod is recognised by its .module file, sounds added to another
// mod by their folder in the install.
bool ModTab::replaceAsked() {
    const std::string& install = request_.installFolder;
    const std::string backups = withFinalSeparator(install, s_.fileSystem.style()) + std::string(kBackupFolderName);
    if (request_.into.empty()) {
        const std::optional<std::string> existing = pathIgnoringCase(s_.fileSystem, install, request_.name + ".module");
        if (!existing) return true;
        try {
            // Another's module is refused by the build itself, with the reason.
            if (!madeByTamblet(readModule(s_.fileSystem, *existing).module)) return true;
        } catch (const FileError&) {
            // An unreadable module raises no question here; the build goes ahead and meets the
            // file itself.
            return true;
        }
        return s_.dialogs.askYesNo("Mod", "The mod " + request_.name + " is already there: " + *existing + " and its folder " + request_.name +
                                              ".\n\nBuild it again from " + request_.source +
                                              "? What it replaces is kept in " + backups + ".");
    }
    if (!pathIgnoringCase(s_.fileSystem, install, request_.name)) return true;
    return s_.dialogs.askYesNo("Mod", "The sounds " + request_.name + " are already there (the folder " + request_.name + " of " + install +
                                          ").\n\nAdd them to " + request_.into + " again from " + request_.source +
                                          "? What it replaces is kept in " + backups + ".");
}

// The lines are swapped out under the lock and shown after it is released, so the tasks never wait
// for the view. Log lines go out before a finished task is handled, which keeps them in order.
void ModTab::tick() {
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(mutex_);
        lines.swap(pendingLog_);
    }
    for (const std::string& line : lines) s_.view.appendLog(line);
    if (build_.ready()) finishBuild();
    if (share_.ready()) finishShare();
}

void ModTab::finishBuild() {
    std::optional<ModOutcome> outcome;
    std::string failure;
    try {
        outcome = build_.take();
    } catch (const std::exception& thrown) {
        failure = dynamic_cast<const FileError*>(&thrown) != nullptr ? describeFailure(thrown) : thrown.what();
    }
    // Same order as in finishShare(): take() first, then the remaining log lines, then the result.
    tick();
    s_.view.setBuildEnabled(true);
    if (!outcome) {
        s_.view.appendLog("Failed: " + failure);
        return;
    }
    for (const std::string& problem : outcome->problems) s_.view.appendLog("Problem: " + problem);
    for (const std::string& line : sentences(builtText(*outcome, false))) s_.view.appendLog(line);
    // A build with problems still gets its summary, but no refreshed list and no start line.
    if (!outcome->problems.empty()) return;
    listInstalledMods();
    showStart(request_.installFolder, outcome->startName);
}

// Works without the game program too: the lines are then made from the path where it would lie and
// can still be copied, but launch_ stays unset and the start button off.
void ModTab::showStart(const std::string& game, const std::string& startName) {
    const std::optional<std::string> program = pathIgnoringCase(s_.fileSystem, game, kGameProgram);
    const GameStart start =
        gameStart(program.value_or(withFinalSeparator(game, s_.fileSystem.style()) + kGameProgram), s_.fileSystem.style(), startName);
    // What to paste: Steam's launch options for a Proton install, else the command line.
    startLine_ = start.steam ? "-dev -mod " + startName : start.lines.back();
    s_.view.appendLog("The mod is ready. Start the game with it:");
    for (const std::string& line : start.lines) s_.view.appendLog("  " + line);
    s_.view.setStartLine(startLine_);
    if (program) launch_ = start.launch;
    s_.view.setStartEnabled(program.has_value());
}

void ModTab::copyClicked() {
    if (!startLine_.empty()) s_.view.copyToClipboard(startLine_);
}

// launch_ is set only by showStart() with a program found, and is reset when a build, install or
// removal begins, so an outdated start can't be run.
void ModTab::startClicked() {
    if (!launch_) return;
    std::string whyNot;
    if (!s_.starter.start(*launch_, whyNot)) s_.dialogs.showError("Mod", "The game could not be started: " + whyNot);
    else s_.view.appendLog("Started: " + launch_->program);
}

}  // namespace tamblet::ui
