/*
 * Builds the main window in Qt and passes its events on to logic that knows no Qt. The constructor
 * makes the controls first, then the views, the pump and the MainForm that work on them, and then
 * starts the two pages. Clicks on the batch and packaging tabs go through thin handlers to form_,
 * which reaches the fields again through the FormControls overrides. visits_ hears of tab changes
 * and of the end of an extraction. Object names count at run time: hints, Enter keys and tool
 * buttons are matched by them.
 */
#include "ui/qt/Main.h"

#include <QTimer>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QScreen>
#include <QShortcut>

#include "ui/qt/folder_icon.h"
#include "ui/control_hints.h"
#include "ui/qt/sound_device.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/widget_text.h"

namespace tamblet::ui {
namespace {

// "MS Sans Serif" 8 pt where the system has it, else its own UI font at 8 pt.
QFont designFont() {
    // Qt would quietly substitute another font for a missing family, so the family is looked up
    // before it is asked for.
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))) return QFont(QStringLiteral("MS Sans Serif"), 8);
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

// Folder fields take a typed or pasted path (checked when a job uses it); their selection stays visible without focus.
void makeFolderField(QLineEdit* field, const char* designText) {
    field->setText(QLatin1String(designText));
    QPalette palette = field->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    field->setPalette(palette);
}

}  // namespace

QString windowCaption() { return QStringLiteral("Tamblet %1").arg(QLatin1String(TAMBLET_VERSION)); }

// The order of the steps matters: each object built here takes references to earlier ones. The
// parameter is moved into services_ at once, so the body must read services_, not services.
TfrmMain::TfrmMain(WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("frmMain"));
    createComponents();
    setDesignLook();
    edtSourceFolder->setText(text(services_.startFolder));  // the design text stands for the start folder

    // QtDialogs takes OpenDialog and SaveDialog, so this has to come after createComponents.
    // Dialogs passed in by the caller are used but not owned; ownDialogs_ then stays null.
    if (services_.dialogs == nullptr) ownDialogs_ = std::make_unique<QtDialogs>(this, OpenDialog, SaveDialog);
    dialogs_ = services_.dialogs != nullptr ? services_.dialogs : ownDialogs_.get();
    // The widgets go in by position, and two swapped ones of the same type would still compile, so
    // the order here must match BatchTabWidgets.
    view_ = std::make_unique<QtBatchView>(
        BatchTabWidgets{edtSourceFolder, edtTargetFolder, SpeedButton1, SpeedButton2, btnStart, btnClose, Memo,
                          lblProgress, Bar},
        *dialogs_);
    packView_ = std::make_unique<QtBatchView>(
        BatchTabWidgets{edtPackSourceFolder, edtPackTargetFolder, SpeedButton3, SpeedButton4, btnPackStart, btnPackClose,
                          Memo2, lblProgress2, Bar2},
        *dialogs_);
    // One callback refreshes both batch views, so the pump need not know which tab's job is
    // running.
    pump_ = std::make_unique<QtEventPump>([this] {
        view_->refresh();
        packView_->refresh();
    });
    // view_, packView_, pump_ and dialogs_ are dereferenced here and must be set by now. form_ is
    // declared after them in the class, so it is also destroyed before them.
    form_ = std::make_unique<MainForm>(FormServices{*view_, *packView_, *this, services_.fileSystem, *pump_, *dialogs_,
                                                    services_.registry, abort_, services_.startFolder});

    // All the tool buttons connected here share one slot, which tells them apart by object name. A
    // new button needs a name that the form knows as well as a connection.
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmMain::Button1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(SpeedButton5, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(SpeedButton6, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(btnSourceGame, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(btnPackGame, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    // Enter in a field the user types into presses its tab's main button, as the table of tabs names it
    // (a disabled one, while a job runs, does nothing).
    for (const TabDesign& tab : kTabs) {
        if (tab.enterButton == nullptr) continue;
        // The search covers the fields that exist at this moment, so a field added to a page later
        // would not get the Enter key.
        auto* button = findChild<QAbstractButton*>(QLatin1String(tab.enterButton));
        for (QLineEdit* field : findChild<QWidget*>(QLatin1String(tab.page))->findChildren<QLineEdit*>())
            if (!field->isReadOnly()) connect(field, &QLineEdit::returnPressed, button, &QAbstractButton::click);
    }
    // Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous tab, wherever the focus is.
    for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}}) {
        // Qt usually reports Shift+Tab as Key_Backtab, but the step back is bound to Key_Tab with
        // Shift too, for systems that send it that way.
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this,
                [this, step = step] { PageControl1->setCurrentIndex(tabAfter(PageControl1->currentIndex(), step)); });
    }
    // Esc while a job runs is Abort, as the Close button then says.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        // The check keeps Esc from reaching the Close handler while nothing runs, where it would
        // no longer mean Abort.
        if (form_->jobRunning()) form_->btnCloseClick();
    });
    connect(btnPackStart, &QPushButton::clicked, this, &TfrmMain::btnPackStartClick);
    connect(btnPackClose, &QPushButton::clicked, this, &TfrmMain::btnPackCloseClick);

    // As with the dialogs, an output passed in stays the caller's, and only one opened here is
    // owned by the window.
    if (services_.audio == nullptr) ownAudio_ = openSoundDevice();
    Sounds->start({services_.audio != nullptr ? *services_.audio : *ownAudio_, services_.fileSystem, services_.registry, *dialogs_});
    Mod->start(services_.fileSystem, services_.registry, *dialogs_, services_.starter);
    // Both pages are started before their logic() is handed over.
    visits_ = std::make_unique<TabVisits>(TabVisits::Parts{*form_, *this, Sounds->logic(), Mod->logic(), services_.startFolder});
    // Connected only now because adding the first tab in createComponents already changes the
    // current index, at a time when visits_ is still null.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        visits_->shown(index);
        // Typing finds sounds at once: the filter has the focus when the tab opens (after the click that opened it),
        // unless the user has gone on to another tab meanwhile (Ctrl+Tab typed fast): a hidden filter would take their keys.
        if (kTabs[index].kind == TabKind::Sounds)
            QTimer::singleShot(0, Sounds->edtFilter, [this, index] {
                // edtFilter is also the timer's context object, so the pending call is dropped if
                // the filter is destroyed first.
                if (PageControl1->currentIndex() == index) Sounds->edtFilter->setFocus();
            });
    });

    // Comes last because the form may call back into the window's fields through FormControls, and
    // those and the helpers must all be ready.
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // Sounds is declared before ownAudio_, so without this reset it would be destroyed after the
    // output it was started with.
    Sounds.reset();  // stops playback while the audio output still stands
}

void TfrmMain::createComponents() {
    PageControl1 = named(new QTabWidget(this), "PageControl1");

    // Tabs are added in the order of kTabs, so a tab's index in PageControl1 is also its index in
    // kTabs; the currentChanged handler relies on that. Each page is an AnchoredPage, which makes
    // the static_cast below valid.
    for (const TabDesign& tab : kTabs) PageControl1->addTab(named(new AnchoredPage(tab.layout), tab.page), QLatin1String(tab.caption));
    const auto page = [this](TabKind kind) { return static_cast<AnchoredPage*>(PageControl1->widget(tabIndex(kind))); };
    Tab1 = page(TabKind::Extraction);
    Tab2 = page(TabKind::Packaging);
    Tab3 = page(TabKind::PackFolder);
    Tab4 = page(TabKind::Sounds);
    Tab5 = page(TabKind::Mod);
    // The page gets the design font directly, as the window's own font is set only later, in
    // setDesignLook.
    Sounds = std::make_unique<SoundsPage>(Tab4, designFont());
    Mod = std::make_unique<ModPage>(Tab5);

    // The first and the third tab: two folders, a log, a gauge, Start and Close.
    const BatchTab first = createBatchTab(Tab1, {"Label1", "Label2", "edtSourceFolder", "edtTargetFolder", "SpeedButton1",
                                                 "SpeedButton2", "Memo", "Bar", "lblProgress", "btnStart", "btnClose"},
                                          kDesignSourceText);
    // These members are plain pointers for access by design name; the controls belong to their
    // page, which deletes them as its children.
    Label1 = first.sourceLabel, Label2 = first.targetLabel, edtSourceFolder = first.source, edtTargetFolder = first.target;
    SpeedButton1 = first.sourceButton, SpeedButton2 = first.targetButton, Memo = first.log, Bar = first.gauge;
    lblProgress = first.progress, btnStart = first.start, btnClose = first.close;
    Button1 = named(new QPushButton(QLatin1String(kPackagingTabCaption), Tab2), "Button1");
    const BatchTab third = createBatchTab(Tab3, {"Label3", "Label4", "edtPackSourceFolder", "edtPackTargetFolder",
                                                 "SpeedButton3", "SpeedButton4", "Memo2", "Bar2", "lblProgress2",
                                                 "btnPackStart", "btnPackClose"},
                                          kDesignPackSourceText);
    Label3 = third.sourceLabel, Label4 = third.targetLabel, edtPackSourceFolder = third.source;
    edtPackTargetFolder = third.target, SpeedButton3 = third.sourceButton, SpeedButton4 = third.targetButton;
    Memo2 = third.log, Bar2 = third.gauge, lblProgress2 = third.progress, btnPackStart = third.start;
    btnPackClose = third.close;
    // The third tab's line of originals: typed, pasted or chosen; empty packs every sound.
    Label5 = named(new QLabel(QLatin1String(kOriginalsCaption), Tab3), "Label5");
    edtPackOriginals = named(new QLineEdit(Tab3), "edtPackOriginals");
    edtPackOriginals->setClearButtonEnabled(true);
    SpeedButton5 = named(new QToolButton(Tab3), "SpeedButton5");
    SpeedButton5->setIcon(folderIcon());
    SpeedButton5->setIconSize(QSize(kGlyphSize, kGlyphSize));
    SpeedButton6 = named(new QToolButton(Tab3), "SpeedButton6");
    SpeedButton6->setText(QStringLiteral("sga"));
    btnPackGame = named(new QToolButton(Tab3), "btnPackGame");
    btnPackGame->setText(QLatin1String(kGameCaption));
    // What is done to an edit that has an original.
    chkPackConvert = named(new QCheckBox(QLatin1String(kConvertCaption), Tab3), "chkPackConvert");
    // Conversion starts switched on, while the loudness box below keeps Qt's default, unchecked.
    chkPackConvert->setChecked(true);
    chkPackLoudness = named(new QCheckBox(QLatin1String(kLoudnessCaption), Tab3), "chkPackLoudness");
    btnSourceGame = named(new QToolButton(Tab1), "btnSourceGame");
    btnSourceGame->setText(QLatin1String(kGameCaption));
    // Runs once the controls of all five pages exist; btnSourceGame, for one, is added to the
    // first page well after the rest of it.
    for (AnchoredPage* page : {Tab1, Tab2, Tab3, Tab4, Tab5}) page->applyTabOrder();
    // Tooltips and the grey hints of empty fields.
    for (const ControlHint& entry : kControlHints) {
        // The name is passed with its length because a string view need not end in a null
        // character. A hint whose control this window lacks is skipped.
        auto* widget = findChild<QWidget*>(QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
        if (widget == nullptr) continue;
        if (entry.tooltip != nullptr) widget->setToolTip(QString::fromUtf8(entry.tooltip));
        if (auto* field = qobject_cast<QLineEdit*>(widget); field != nullptr && entry.hint != nullptr)
            field->setPlaceholderText(QString::fromUtf8(entry.hint));
    }

    OpenDialog = named(new QFileDialog(this), "OpenDialog");
    OpenDialog->setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(QStringLiteral("wav"));  // a name typed without extension opens NAME.wav
    SaveDialog = named(new QFileDialog(this), "SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own overwrite question is switched off, so an existing file that the user picks is
    // returned without one.
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog->setDefaultSuffix(QString());  // a name typed without extension stays without one
}

// names holds the object names in a fixed order: labels, fields, buttons, log, gauge, progress,
// Start, Close. A swapped pair would compile, yet hints, Enter keys and SpeedButtonClick would
// then meet the wrong control.
TfrmMain::BatchTab TfrmMain::createBatchTab(QWidget* page, const std::array<const char*, 11>& names, const char* sourceText) {
    BatchTab tab;
    tab.sourceLabel = named(new QLabel(QStringLiteral("Source folder"), page), names[0]);
    tab.targetLabel = named(new QLabel(QStringLiteral("Target folder"), page), names[1]);
    tab.source = named(new QLineEdit(page), names[2]);
    tab.target = named(new QLineEdit(page), names[3]);
    // Design texts are only a beginning: the constructor soon puts the start folder into the first
    // tab's source field.
    makeFolderField(tab.source, sourceText);
    makeFolderField(tab.target, kDesignTargetText);
    tab.sourceButton = named(new QToolButton(page), names[4]);
    tab.targetButton = named(new QToolButton(page), names[5]);
    for (QToolButton* button : {tab.sourceButton, tab.targetButton}) {
        button->setIcon(folderIcon());
        button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    }
    tab.log = named(new QPlainTextEdit(page), names[6]);
    tab.log->setReadOnly(true);
    // Without wrapping, each log line keeps to one row, and a long one runs on past the right edge
    // with no scroll bar for it.
    tab.log->setLineWrapMode(QPlainTextEdit::NoWrap);
    tab.log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tab.log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tab.gauge = named(new GaugeWidget(page), names[7]);
    tab.gauge->hide();
    tab.progress = named(new QLabel(page), names[8]);
    tab.progress->setAlignment(Qt::AlignCenter);
    // Clicks and hovering pass through the label to whatever lies beneath it.
    tab.progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    tab.progress->hide();
    tab.start = named(new QPushButton(QStringLiteral("Start"), page), names[9]);
    tab.close = named(new QPushButton(QStringLiteral("Close"), page), names[10]);
    return tab;
}

void TfrmMain::setDesignLook() {
    setWindowTitle(windowCaption());
    setFont(designFont());
    // The design size is the least: a window manager offers maximize only to a
    // window whose size is not fixed, so the border can make it larger too.
    setMinimumSize(kClientSize.width, kClientSize.height);
    resize(kClientSize.width, kClientSize.height);
    Tab1->placeControls();
    Tab2->placeControls();
    Tab3->placeControls();
    Tab4->placeControls();
    // Puts the progress texts above their sibling controls, so that none of these paints over them
    // where they overlap.
    lblProgress->raise();
    lblProgress2->raise();
    // availableGeometry leaves out task bars and docks. With an area of 1920 x 1040 at the origin
    // and a window of 400 x 300, the centres are (959, 519) and (199, 149), so the window moves to
    // (760, 370). Without a screen, the position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmMain::FormCreate() { form_->FormCreate(); }

void TfrmMain::SpeedButtonClick() {
    const QObject* button = sender();
    // sender() is set only while a signal is being delivered; when the handler is called directly,
    // the form gets an empty name.
    form_->SpeedButtonClick(button != nullptr ? button->objectName().toStdString() : std::string());
}

void TfrmMain::btnStartClick() {
    // visits_ is told after the form's handler has returned, and receives its result. The third
    // tab's Start makes no such report.
    visits_->extractionEnded(form_->btnStartClick());
}

void TfrmMain::btnCloseClick() { form_->btnCloseClick(); }

void TfrmMain::Button1Click() { form_->Button1Click(); }

void TfrmMain::btnPackStartClick() { form_->btnPackStartClick(); }

void TfrmMain::btnPackCloseClick() { form_->btnPackCloseClick(); }

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The tab widget is in no layout, so it follows the window's size only through this line. It
    // must exist before the first resize event, and createComponents sees to that.
    PageControl1->setGeometry(rect());  // the page control fills the whole client area
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The form may refuse to close; ignoring the event then keeps the window open, and the sounds
    // page is not told of any closing.
    if (!form_->closeRequested()) {
        event->ignore();
        return;
    }
    Sounds->logic().windowClosing();  // an extraction ends now, not with the program
    QWidget::closeEvent(event);
}

// The getters return UTF-8, as typed: quotes and outer spaces are still there for the reader to
// deal with.
std::string TfrmMain::sourceFolderText() { return edtSourceFolder->text().toStdString(); }
std::string TfrmMain::targetFolderText() { return edtTargetFolder->text().toStdString(); }
std::string TfrmMain::packSourceFolderText() { return edtPackSourceFolder->text().toStdString(); }
std::string TfrmMain::packTargetFolderText() { return edtPackTargetFolder->text().toStdString(); }
// The parameter is called value because one named text, as in the class declaration, would hide
// the text() helper used here.
void TfrmMain::setSourceFolderText(const std::string& value) { edtSourceFolder->setText(text(value)); }
void TfrmMain::setTargetFolderText(const std::string& value) { edtTargetFolder->setText(text(value)); }
void TfrmMain::setSourceFolderHint(const std::string& hint) { edtSourceFolder->setToolTip(text(hint)); }
// If another tab was open, this also emits currentChanged, so visits_ hears of it as of a click by
// the user.
void TfrmMain::selectFirstTab() { PageControl1->setCurrentIndex(0); }
std::string TfrmMain::closeCaption() { return btnClose->text().toStdString(); }
// close() leads back into closeEvent, so closeRequested() is asked even when the form itself
// closes the window.
void TfrmMain::closeWindow() { close(); }
void TfrmMain::setPackSourceFolderText(const std::string& value) { edtPackSourceFolder->setText(text(value)); }
void TfrmMain::setPackTargetFolderText(const std::string& value) { edtPackTargetFolder->setText(text(value)); }
std::string TfrmMain::packCloseCaption() { return btnPackClose->text().toStdString(); }
// Trimmed, unlike the folder fields, so a line of nothing but spaces counts as empty.
std::string TfrmMain::packOriginalsText() { return edtPackOriginals->text().trimmed().toStdString(); }
void TfrmMain::setPackOriginalsText(const std::string& value) { edtPackOriginals->setText(text(value)); }
bool TfrmMain::packConvertChecked() { return chkPackConvert->isChecked(); }
bool TfrmMain::packLoudnessChecked() { return chkPackLoudness->isChecked(); }

}  // namespace tamblet::ui
