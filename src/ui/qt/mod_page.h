/*
 * Ties the tab's widgets to ModTab, which sees them only as a ModTabView. Construct ModPage over a
 * page, then call start; only after that may logic() be used. ModPage needs no Q_OBJECT, since it
 * has no signals or slots of its own and connects to lambdas.
 */
#pragma once
// The "Mod" tab in Qt: the controls of the design table over the tab's
// logic (ModTab); the game is started through QProcess.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "ui/mod_tab.h"
#include "ui/qt/anchored_page.h"

namespace tamblet::ui {

// Starts a program detached, with QProcess.
class QtProgramStarter final : public ProgramStarter {
public:
    bool start(const ProgramStart& start, std::string& whyNot) override;
};

// The view is a private base: only ModPage itself can hand it out, as start does.
class ModPage final : public QObject, private ModTabView {
public:
    explicit ModPage(AnchoredPage* page);
    ~ModPage() override;
    // The logic starts once the window's services are known; starter null: QProcess.
    void start(FileSystem& fileSystem, Registry& registry, Dialogs& dialogs, ProgramStarter* starter = nullptr);

    // Owned by the page they were made on, not by ModPage: the pointers hold only while that page
    // lives.
    QLabel* lblModName;
    QLineEdit* edtModName;
    QLabel* lblModSource;
    QLineEdit* edtModSource;
    QToolButton* btnModSource;
    QLabel* lblModGame;
    QLineEdit* edtModGame;
    QToolButton* btnModGame;
    QRadioButton* rbModArchives;
    QRadioButton* rbModLoose;
    QLabel* lblModInto;
    QComboBox* cbModInto;
    QPushButton* btnBuildMod;
    QLabel* lblInstalledMods;
    QTreeWidget* lvMods;
    QPushButton* btnModExport;
    QPushButton* btnModInstall;
    QPushButton* btnModRemove;
    QPlainTextEdit* memModLog;
    QLineEdit* edtModStart;
    QPushButton* btnModCopy;
    QPushButton* btnModStart;

    ModTab& logic() { return *tab_; }

private:
    std::string modName() override;
    std::string sourceFolder() override;
    std::string gameFolder() override;
    bool looseFiles() override;
    // Empty when no existing mod is chosen.
    std::string intoMod() override;
    void setSourceFolder(const std::string& text) override;
    void setGameFolder(const std::string& text) override;
    void setIntoChoices(const std::vector<std::string>& mods) override;
    void clearLog() override;
    void appendLog(const std::string& line) override;
    void setStartLine(const std::string& text) override;
    void setBuildEnabled(bool enabled) override;
    void setModRows(const std::vector<ModRow>& rows) override;
    std::string chosenMod() override;
    void setStartEnabled(bool enabled) override;
    void copyToClipboard(const std::string& text) override;

    // Declared before tab_, which may be handed it: members go in reverse order, so the timer goes
    // first, then the logic, then the starter.
    QtProgramStarter ownStarter_;
    std::unique_ptr<ModTab> tab_;
    QTimer ticker_;
};

}  // namespace tamblet::ui
