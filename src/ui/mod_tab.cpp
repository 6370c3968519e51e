#include "ui/mod_tab.h"

#include <thread>

#include "jobs/archives/archive_packing.h"
#include "jobs/files/backups.h"
#include "jobs/mods/game_data.h"
#include "jobs/mods/game_module.h"
#include "jobs/mods/start_line.h"
#include "platform/file_error.h"
#include "platform/path_text.h"

namespace tamblet::ui {

ModTab::ModTab(ModTabServices services) : s_(services) {}

ModTab::~ModTab() { build_.discard(); }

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
    if (!proposedSource.empty() && s_.fileSystem.folderExists(proposedSource)) s_.view.setSourceFolder(proposedSource);
    listOtherMods();
    s_.view.setStartEnabled(false);
}

void ModTab::btnModSourceClick() {
    if (const std::optional<std::string> folder = s_.dialogs.browseForFolder(kModSourcePrompt, s_.view.sourceFolder())) s_.view.setSourceFolder(*folder);
}

void ModTab::btnModGameClick() {
    if (const std::optional<std::string> folder = s_.dialogs.browseForFolder(kModGamePrompt, s_.view.gameFolder())) {
        s_.view.setGameFolder(*folder);
        gameFolderChanged();
    }
}

void ModTab::gameFolderChanged() { listOtherMods(); }

void ModTab::listOtherMods() {
    std::vector<std::string> mods{kModNoOtherMod};
    const std::string game = s_.view.gameFolder();
    if (!game.empty() && s_.fileSystem.folderExists(game)) {
        std::string whyNot;
        const std::optional<ModuleOnDisk> own = gameModule(s_.fileSystem, game, whyNot);
        for (const ModuleOnDisk& found : modulesIn(s_.fileSystem, game))
            if (!own || !module::sameName(found.name(), own->name())) mods.push_back(found.name());
    }
    s_.view.setIntoChoices(mods);
}

void ModTab::buildClicked() {
    if (building()) return;
    request_ = {};
    request_.name = s_.view.modName();
    request_.source = s_.view.sourceFolder();
    request_.installFolder = s_.view.gameFolder();
    request_.loose = s_.view.looseFiles();
    request_.into = s_.view.intoMod();
    request_.jobs = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    s_.view.clearLog();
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

void ModTab::tick() {
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(mutex_);
        lines.swap(pendingLog_);
    }
    for (const std::string& line : lines) s_.view.appendLog(line);
    if (build_.ready()) finishBuild();
}

void ModTab::finishBuild() {
    std::optional<ModOutcome> outcome;
    std::string failure;
    try {
        outcome = build_.take();
    } catch (const std::exception& thrown) {
        failure = dynamic_cast<const FileError*>(&thrown) != nullptr ? describeFailure(thrown) : thrown.what();
    }
    tick();
    s_.view.setBuildEnabled(true);
    if (!outcome) {
        s_.view.appendLog("Failed: " + failure);
        return;
    }
    for (const std::string& problem : outcome->problems) s_.view.appendLog("Problem: " + problem);
    if (!outcome->backupFolder.empty()) s_.view.appendLog("What it replaced is kept in " + outcome->backupFolder);
    if (!outcome->problems.empty()) {
        s_.view.appendLog("The mod is not ready: the check found " + std::to_string(outcome->problems.size()) + " problems" +
                          (outcome->takenBack ? "; everything this build changed is as it was before." : "."));
        return;
    }
    const std::string game = request_.installFolder;
    const std::optional<std::string> program = pathIgnoringCase(s_.fileSystem, game, kGameProgram);
    const GameStart start =
        gameStart(program.value_or(withFinalSeparator(game, s_.fileSystem.style()) + kGameProgram), s_.fileSystem.style(), outcome->startName);
    // What to paste: Steam's launch options for a Proton install, else the command line.
    startLine_ = start.steam ? "-dev -mod " + outcome->startName : start.lines.back();
    s_.view.appendLog("The mod is ready. Start the game with it:");
    for (const std::string& line : start.lines) s_.view.appendLog("  " + line);
    s_.view.setStartLine(startLine_);
    if (program) launch_ = start.launch;
    s_.view.setStartEnabled(program.has_value());
}

void ModTab::copyClicked() {
    if (!startLine_.empty()) s_.view.copyToClipboard(startLine_);
}

void ModTab::startClicked() {
    if (!launch_) return;
    std::string whyNot;
    if (!s_.starter.start(*launch_, whyNot)) s_.dialogs.showError("Mod", "The game could not be started: " + whyNot);
    else s_.view.appendLog("Started: " + launch_->program);
}

}  // namespace tamblet::ui
