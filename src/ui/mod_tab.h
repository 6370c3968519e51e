#pragma once
// The "Mod" tab's logic, once for every toolkit: a folder of packed sounds
// made into a mod of the game (make-mod's builder), on a thread of its own,
// its log shown as it goes, then the line that starts the game with the mod,
// a Copy button for it and a button that starts the game. A toolkit shows
// what it is told and calls tick() on a timer.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "jobs/mods/mod_builder.h"
#include "jobs/seams/dialogs.h"
#include "jobs/seams/program_starter.h"
#include "jobs/work/background_task.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace tamblet::ui {

inline constexpr const char* kModTabCaption = "Mod";
inline constexpr const char* kModNameCaption = "Mod name:";
inline constexpr const char* kModSourceCaption = "Sounds folder:";
inline constexpr const char* kModGameCaption = "Game folder:";
inline constexpr const char* kModArchivesCaption = "as archives";
inline constexpr const char* kModLooseCaption = "as loose files";
inline constexpr const char* kModIntoCaption = "add to mod:";
inline constexpr const char* kModNoOtherMod = "(none: a mod of its own)";
inline constexpr const char* kBuildModCaption = "Build mod";
inline constexpr const char* kModStartCaption = "Start the game with the mod";
inline constexpr const char* kModCopyCaption = "Copy";
inline constexpr const char* kModSourcePrompt = "Select the folder of packed sounds (.smf and .bsc at their originals' paths):";
inline constexpr const char* kModGamePrompt = "Select the game's install folder (where RelicCoH.exe is):";
inline constexpr const char* kInstalledModsCaption = "Installed mods:";
inline constexpr const char* kModExportCaption = "Export...";
inline constexpr const char* kModInstallCaption = "Install...";
inline constexpr const char* kModRemoveCaption = "Remove";
// The installed mods' columns.
inline constexpr const char* kModColumns[] = {"Mod", "Sounds", "Conflicts"};

// One installed mod as the list shows it.
struct ModRow {
    std::string name;       // "Tanks", "Sounds (Tamblet)"
    std::string sounds;     // "common 12, english 3; pack First: common 2"
    std::string conflicts;  // "2: rifle.smf (First plays, not Second) ..."
    std::string modName;    // the name alone, for Export and Remove
};

class ModTabView {
public:
    virtual ~ModTabView() = default;
    virtual std::string modName() = 0;
    virtual std::string sourceFolder() = 0;
    virtual std::string gameFolder() = 0;
    virtual bool looseFiles() = 0;
    /// The mod chosen in "add to mod:" ("" for none).
    virtual std::string intoMod() = 0;
    virtual void setSourceFolder(const std::string& text) = 0;
    virtual void setGameFolder(const std::string& text) = 0;
    /// The other mods of the install; the first entry is "none".
    virtual void setIntoChoices(const std::vector<std::string>& mods) = 0;
    virtual void clearLog() = 0;
    virtual void appendLog(const std::string& line) = 0;
    virtual void setStartLine(const std::string& text) = 0;
    /// Build mod, Export..., Install... and Remove: one job at a time.
    virtual void setBuildEnabled(bool enabled) = 0;
    /// The install's mods, and the one chosen in the list ("" for none).
    virtual void setModRows(const std::vector<ModRow>& rows) = 0;
    virtual std::string chosenMod() = 0;
    virtual void setStartEnabled(bool enabled) = 0;
    virtual void copyToClipboard(const std::string& text) = 0;
};

struct ModTabServices {
    ModTabView& view;
    FileSystem& fileSystem;
    Registry& registry;
    Dialogs& dialogs;
    ProgramStarter& starter;
};

class ModTab {
public:
    explicit ModTab(ModTabServices services);
    ~ModTab();

    /// The tab is shown the first time: the game's folder found, the sounds
    /// folder proposed (the third tab's target), the install's mods listed.
    void showFirstTime(const std::string& proposedSource);
    /// The tab is shown again: folder (the third tab's last finished target) is
    /// proposed as the sounds folder where that is empty or still an earlier proposal.
    void proposeSource(const std::string& folder);
    void btnModSourceClick();
    void btnModGameClick();
    /// The game folder's text changed (typed or chosen): its mods are listed anew.
    void gameFolderChanged();
    void buildClicked();
    /// "Export...": the mod chosen in the list as one zip, where the user says.
    void exportClicked();
    /// "Install...": a mod's zip into the game's folder (into the mod of "add to mod:", where one is chosen), after a question.
    void installClicked();
    /// "Remove": the mod chosen in the list, after a question.
    void removeClicked();
    void copyClicked();
    void startClicked();
    /// Shows what the build did since the last tick, and its end.
    void tick();
    bool building() const { return build_.running() || share_.running(); }

private:
    // The folder fields as typed or pasted, read as every tab reads a path: quotes
    // around it ("Copy as path") taken off, in the field too.
    std::string sourceFolder();
    std::string gameFolder();
    // Where the export and install dialogs open: the folder of the last package, else beside the sounds folder.
    std::string packageFolder();
    void listOtherMods();
    // The installed mods into the list.
    void listInstalledMods();
    // Runs work (export, install, remove) on the tab's thread; its outcome's lines go into the log at its end.
    // Work that changesInstall (install, remove) takes the start line away until it ends.
    void startShare(const std::string& what, bool changesInstall, std::function<std::vector<std::string>(const std::function<void(const std::string&)>& log, const AbortFlag& cancel)> work);
    void finishShare();
    void finishBuild();
    // The line that starts the game with the mod startName of game, in the log and below it.
    void showStart(const std::string& game, const std::string& startName);
    // Where the build would replace an earlier build of the mod, whether the user wants that.
    bool replaceAsked();

    ModTabServices s_;
    std::mutex mutex_;
    std::vector<std::string> pendingLog_;
    ModRequest request_;
    std::optional<ProgramStart> launch_;
    std::string startLine_;  // as shown, and copied
    std::string proposedSource_;  // the sounds folder as last proposed ("" before one)
    std::string packageFolder_;   // the folder of the last package exported or installed ("" before one)
    std::string shareInstall_;  // the game folder the running export, install or remove works in
    std::optional<std::string> shareStart_;  // the mod an install made ready to start
    BackgroundTask<ModOutcome> build_;  // last: they end before what they use goes
    BackgroundTask<std::vector<std::string>> share_;
};

}  // namespace tamblet::ui
