#include "ui/qt/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QScreen>

#include "ui/qt/folder_icon.h"
#include "ui/qt/qt_dialogs.h"

namespace tamblet::ui {
namespace {

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// "MS Sans Serif" 8 pt where the system has it, else its own UI font at 8 pt.
QFont designFont() {
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))) return QFont(QStringLiteral("MS Sans Serif"), 8);
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

// Read-only folder fields in the face colour of buttons, their selection visible without focus.
void makeFolderField(QLineEdit* field, const char* designText) {
    field->setReadOnly(true);
    field->setText(QLatin1String(designText));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    field->setPalette(palette);
}

}  // namespace

QString windowCaption() { return QStringLiteral("Tamblet %1").arg(QLatin1String(TAMBLET_VERSION)); }

TfrmMain::TfrmMain(WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("frmMain"));
    createComponents();
    setDesignLook();
    edtSourceFolder->setText(text(services_.startFolder));  // the design text stands for the start folder

    if (services_.dialogs == nullptr) ownDialogs_ = std::make_unique<QtDialogs>(this, OpenDialog, SaveDialog);
    dialogs_ = services_.dialogs != nullptr ? services_.dialogs : ownDialogs_.get();
    view_ = std::make_unique<QtExtractionView>(
        ExtractionWidgets{edtSourceFolder, edtTargetFolder, SpeedButton1, SpeedButton2, btnStart, btnClose, Memo,
                          lblProgress, Bar},
        *dialogs_);
    pump_ = std::make_unique<QtEventPump>([this] { view_->refresh(); });
    form_ = std::make_unique<MainForm>(FormServices{*view_, *this, services_.fileSystem, *pump_, *dialogs_,
                                                    services_.registry, abort_, services_.startFolder});

    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmMain::SpeedButtonClick);
    connect(btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmMain::Button1Click);

    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::createComponents() {
    PageControl1 = named(new QTabWidget(this), "PageControl1");

    Tab1 = named(new AnchoredPage(kExtractionTab), "Tab1");
    Tab2 = named(new AnchoredPage(kPackagingTab), "Tab2");
    PageControl1->addTab(Tab1, QStringLiteral("SMF -> WAV/MP3"));
    PageControl1->addTab(Tab2, QStringLiteral("WAV -> BSC/SMF"));

    Label1 = named(new QLabel(QStringLiteral("Source folder"), Tab1), "Label1");
    Label2 = named(new QLabel(QStringLiteral("Target folder"), Tab1), "Label2");
    edtSourceFolder = named(new QLineEdit(Tab1), "edtSourceFolder");
    edtTargetFolder = named(new QLineEdit(Tab1), "edtTargetFolder");
    makeFolderField(edtSourceFolder, kDesignSourceText);
    makeFolderField(edtTargetFolder, kDesignTargetText);
    SpeedButton1 = named(new QToolButton(Tab1), "SpeedButton1");
    SpeedButton2 = named(new QToolButton(Tab1), "SpeedButton2");
    for (QToolButton* button : {SpeedButton1, SpeedButton2}) {
        button->setIcon(folderIcon());
        button->setIconSize(QSize(kGlyphSize, kGlyphSize));
        button->setFocusPolicy(Qt::NoFocus);
    }
    Memo = named(new QPlainTextEdit(Tab1), "Memo");
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Bar = named(new GaugeWidget(Tab1), "Bar");
    Bar->hide();
    lblProgress = named(new QLabel(Tab1), "lblProgress");
    lblProgress->setAlignment(Qt::AlignCenter);
    lblProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblProgress->hide();
    btnStart = named(new QPushButton(QStringLiteral("Start"), Tab1), "btnStart");
    btnClose = named(new QPushButton(QStringLiteral("Close"), Tab1), "btnClose");
    Button1 = named(new QPushButton(QStringLiteral("WAV -> BSC/SMF"), Tab2), "Button1");

    setTabOrder(edtSourceFolder, edtTargetFolder);
    setTabOrder(edtTargetFolder, Memo);
    setTabOrder(Memo, btnStart);
    setTabOrder(btnStart, btnClose);

    OpenDialog = named(new QFileDialog(this), "OpenDialog");
    OpenDialog->setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(QStringLiteral("wav"));  // a name typed without extension opens NAME.wav
    SaveDialog = named(new QFileDialog(this), "SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog->setDefaultSuffix(QString());  // a name typed without extension stays without one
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
    lblProgress->raise();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmMain::FormCreate() { form_->FormCreate(); }

void TfrmMain::SpeedButtonClick() {
    const QObject* button = sender();
    form_->SpeedButtonClick(button != nullptr ? button->objectName().toStdString() : std::string());
}

void TfrmMain::btnStartClick() { form_->btnStartClick(); }

void TfrmMain::btnCloseClick() { form_->btnCloseClick(); }

void TfrmMain::Button1Click() { form_->Button1Click(); }

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PageControl1->setGeometry(rect());  // the page control fills the whole client area
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!form_->closeRequested()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmMain::setSourceFolderText(const std::string& value) { edtSourceFolder->setText(text(value)); }
void TfrmMain::setTargetFolderText(const std::string& value) { edtTargetFolder->setText(text(value)); }
void TfrmMain::setSourceFolderHint(const std::string& hint) { edtSourceFolder->setToolTip(text(hint)); }
void TfrmMain::selectFirstTab() { PageControl1->setCurrentIndex(0); }
std::string TfrmMain::closeCaption() { return btnClose->text().toStdString(); }
void TfrmMain::closeWindow() { close(); }

}  // namespace tamblet::ui
