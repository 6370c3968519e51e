#pragma once
// The "Mod" tab's logic, once for every toolkit: a folder of packed sounds
// made into a mod of the game (make-mod's builder), on a thread of its own,
// its log shown as it goes, then the line that starts the game with the mod,
// a Copy button for it and a button that starts the game. A toolkit shows
// what it is told and calls tick() on a timer.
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
    virtual void setBuildEnabled(bool enabled) = 0;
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
    void btnModSourceClick();
    void btnModGameClick();
    /// The game folder's text changed (typed or chosen): its mods are listed anew.
    void gameFolderChanged();
    void buildClicked();
    void copyClicked();
    void startClicked();
    /// Shows what the build did since the last tick, and its end.
    void tick();
    bool building() const { return build_.running(); }

private:
    void listOtherMods();
    void finishBuild();
    // Where the build would replace an earlier build of the mod, whether the user wants that.
    bool replaceAsked();

    ModTabServices s_;
    std::mutex mutex_;
    std::vector<std::string> pendingLog_;
    ModRequest request_;
    std::optional<ProgramStart> launch_;
    std::string startLine_;  // as shown, and copied
    BackgroundTask<ModOutcome> build_;  // last: it ends before what it uses goes
};

}  // namespace tamblet::ui
