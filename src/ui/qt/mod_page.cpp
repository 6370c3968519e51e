/*
 * Builds the tab's widgets and stands between them and ModTab. The constructor only creates the
 * controls; start makes the logic, wires the signals to it and sets the timer running. From then
 * on signals and ticks drive the logic, which reads and writes the widgets through the ModTabView
 * methods; what the user entered is kept in the widgets alone.
 */
#include "ui/qt/mod_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include "ui/folder_glyph.h"
#include "ui/qt/folder_icon.h"
#include "ui/qt/widget_text.h"

namespace tamblet::ui {
// Program and arguments are set apart, with no shell between, so spaces need no quoting. whyNot is
// written only on failure: Qt's reason, then the program in brackets.
bool QtProgramStarter::start(const ProgramStart& start, std::string& whyNot) {
    QProcess process;
    process.setProgram(text(start.program));
    QStringList arguments;
    for (const std::string& argument : start.arguments) arguments << text(argument);
    process.setArguments(arguments);
    if (!start.folder.empty()) process.setWorkingDirectory(text(start.folder));
    // The program inherits this process's variables; an entry of the same name replaces the
    // inherited one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : start.environment) environment.insert(text(name), text(value));
    process.setProcessEnvironment(environment);
    // Detached, so the program outlives both the local QProcess and this window.
    if (process.startDetached()) return true;
    whyNot = process.errorString().toStdString() + " (" + start.program + ")";
    return false;
}

// Sets no positions: AnchoredPage looks controls up by object name among its direct children, so
// each needs page as its parent. The parent also deletes them.
ModPage::ModPage(AnchoredPage* page) {
    lblModName = named(new QLabel(QLatin1String(kModNameCaption), page), "lblModName");
    edtModName = named(new QLineEdit(page), "edtModName");
    lblModSource = named(new QLabel(QLatin1String(kModSourceCaption), page), "lblModSource");
    edtModSource = named(new QLineEdit(page), "edtModSource");
    btnModSource = named(new QToolButton(page), "btnModSource");
    lblModGame = named(new QLabel(QLatin1String(kModGameCaption), page), "lblModGame");
    edtModGame = named(new QLineEdit(page), "edtModGame");
    btnModGame = named(new QToolButton(page), "btnModGame");
    for (QToolButton* button : {btnModSource, btnModGame}) {
        button->setIcon(folderIcon());
        button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    }
    rbModArchives = named(new QRadioButton(QLatin1String(kModArchivesCaption), page), "rbModArchives");
    rbModLoose = named(new QRadioButton(QLatin1String(kModLooseCaption), page), "rbModLoose");
    // Radio buttons with the same parent exclude each other, so one is on from here and looseFiles
    // needs to ask only rbModLoose.
    rbModArchives->setChecked(true);
    lblModInto = named(new QLabel(QLatin1String(kModIntoCaption), page), "lblModInto");
    cbModInto = named(new QComboBox(page), "cbModInto");
    btnBuildMod = named(new QPushButton(QLatin1String(kBuildModCaption), page), "btnBuildMod");
    lblInstalledMods = named(new QLabel(QLatin1String(kInstalledModsCaption), page), "lblInstalledMods");
    lvMods = named(new QTreeWidget(page), "lvMods");
    lvMods->setRootIsDecorated(false);
    lvMods->setColumnCount(3);
    lvMods->setHeaderLabels({QLatin1String(kModColumns[0]), QLatin1String(kModColumns[1]), QLatin1String(kModColumns[2])});
    lvMods->setColumnWidth(0, 130);
    lvMods->setColumnWidth(1, 260);
    btnModExport = named(new QPushButton(QLatin1String(kModExportCaption), page), "btnModExport");
    btnModInstall = named(new QPushButton(QLatin1String(kModInstallCaption), page), "btnModInstall");
    btnModRemove = named(new QPushButton(QLatin1String(kModRemoveCaption), page), "btnModRemove");
    memModLog = named(new QPlainTextEdit(page), "memModLog");
    memModLog->setReadOnly(true);
    memModLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtModStart = named(new QLineEdit(page), "edtModStart");
    edtModStart->setReadOnly(true);
    btnModCopy = named(new QPushButton(QLatin1String(kModCopyCaption), page), "btnModCopy");
    btnModStart = named(new QPushButton(QLatin1String(kModStartCaption), page), "btnModStart");
    btnModStart->setEnabled(false);
}

ModPage::~ModPage() { ticker_.stop(); }

// Call once, and before logic(): tab_ is null until here, and a second call would connect every
// signal twice.
void ModPage::start(FileSystem& fileSystem, Registry& registry, Dialogs& dialogs, ProgramStarter* starter) {
    tab_ = std::make_unique<ModTab>(ModTabServices{*this, fileSystem, registry, dialogs, starter != nullptr ? *starter : ownStarter_});
    connect(btnModSource, &QToolButton::clicked, this, [this] { tab_->btnModSourceClick(); });
    connect(btnModGame, &QToolButton::clicked, this, [this] { tab_->btnModGameClick(); });
    // Comes on Enter or when the field loses focus, not at each key; text set by setGameFolder
    // does not raise it.
    connect(edtModGame, &QLineEdit::editingFinished, this, [this] { tab_->gameFolderChanged(); });
    connect(btnBuildMod, &QPushButton::clicked, this, [this] { tab_->buildClicked(); });
    connect(btnModExport, &QPushButton::clicked, this, [this] { tab_->exportClicked(); });
    connect(btnModInstall, &QPushButton::clicked, this, [this] { tab_->installClicked(); });
    connect(btnModRemove, &QPushButton::clicked, this, [this] { tab_->removeClicked(); });
    connect(btnModCopy, &QPushButton::clicked, this, [this] { tab_->copyClicked(); });
    connect(btnModStart, &QPushButton::clicked, this, [this] { tab_->startClicked(); });
    connect(&ticker_, &QTimer::timeout, this, [this] { tab_->tick(); });
    // About 25 ticks a second, on the window's thread: a slow tick holds up the window.
    ticker_.start(40);
}

std::string ModPage::modName() { return edtModName->text().trimmed().toStdString(); }
std::string ModPage::sourceFolder() { return edtModSource->text().toStdString(); }
std::string ModPage::gameFolder() { return edtModGame->text().toStdString(); }
bool ModPage::looseFiles() { return rbModLoose->isChecked(); }
// The first entry stands for no mod, so index 0 and an empty box (-1) both give an empty string.
std::string ModPage::intoMod() { return cbModInto->currentIndex() <= 0 ? std::string() : cbModInto->currentText().toStdString(); }
void ModPage::setSourceFolder(const std::string& value) { edtModSource->setText(text(value)); }
void ModPage::setGameFolder(const std::string& value) { edtModGame->setText(text(value)); }

void ModPage::setIntoChoices(const std::vector<std::string>& mods) {
    const QString current = cbModInto->currentText();
    cbModInto->clear();
    for (const std::string& mod : mods) cbModInto->addItem(text(mod));
    // The choice is kept by text, as its index may have moved: with B chosen and three new entries
    // ending in A, B, findText gives 2. A mod that is gone gives -1, and the first entry stays
    // current.
    if (const int kept = cbModInto->findText(current); kept > 0) cbModInto->setCurrentIndex(kept);
}

void ModPage::clearLog() { memModLog->clear(); }
void ModPage::appendLog(const std::string& line) { memModLog->appendPlainText(text(line)); }
void ModPage::setStartLine(const std::string& value) { edtModStart->setText(text(value)); }
// btnModStart is not among them: setStartEnabled switches it alone.
void ModPage::setBuildEnabled(bool enabled) {
    for (QPushButton* button : {btnBuildMod, btnModExport, btnModInstall, btnModRemove}) button->setEnabled(enabled);
}

// The choice is read before clear() drops the items, then given back to the row with the same
// modName, if there still is one.
void ModPage::setModRows(const std::vector<ModRow>& rows) {
    const std::string chosen = chosenMod();
    lvMods->clear();
    for (const ModRow& row : rows) {
        auto* item = new QTreeWidgetItem(lvMods, {text(row.name), text(row.sounds), text(row.conflicts)});
        // The key travels with the row, as the shown name is a separate text.
        item->setData(0, Qt::UserRole, text(row.modName));
        item->setToolTip(1, text(row.sounds));
        item->setToolTip(2, text(row.conflicts));
        if (row.modName == chosen) lvMods->setCurrentItem(item);
    }
}

// An item can stay current after it was deselected, so both are asked; without a choice the result
// is empty.
std::string ModPage::chosenMod() {
    const QTreeWidgetItem* item = lvMods->currentItem();
    return item != nullptr && item->isSelected() ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
}
void ModPage::setStartEnabled(bool enabled) { btnModStart->setEnabled(enabled); }
void ModPage::copyToClipboard(const std::string& value) { QGuiApplication::clipboard()->setText(text(value)); }

}  // namespace tamblet::ui
