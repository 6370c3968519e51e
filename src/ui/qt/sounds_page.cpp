/*
 * Builds the sounds page and links its widgets to a SoundsTab, which takes the decisions. User
 * input travels from widget signals and the key filter to the tab; the tab answers through the
 * page's setters, which change captions, rows and selection. The table model and the waveform
 * strip read from the tab whenever Qt asks them for cells or a repaint. The constructor only
 * creates the widgets; start() has to follow before input has an effect.
 */
#include "ui/qt/sounds_page.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include "ui/qt/folder_icon.h"
#include "ui/qt/widget_text.h"
#include "ui/waveform_drawing.h"

namespace tamblet::ui {

// A table has no rows below its cells, so a valid parent gets 0. Before a tab is set the table is
// simply empty.
int SoundsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() || !tab_ ? 0 : tab_->rowCount(); }
int SoundsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant SoundsModel::data(const QModelIndex& index, int role) const {
    // Cells are fetched from the tab on request, so no copy of the rows is held here.
    if (!tab_ || !index.isValid()) return {};
    if (role == Qt::DisplayRole) return text(tab_->cell(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole && isNumberColumn(index.column())) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant SoundsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range check protects the title array. Vertical headers and other roles get an empty
    // value, which leaves Qt's defaults.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return QLatin1String(kColumnTitles[section]);
    return {};
}

// Inside the frame.
Rect WaveformStrip::area() const { return {1, 1, std::max(0, width() - 2), std::max(0, height() - 2)}; }

void WaveformStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height: a strip of
    // 100 by 40 needs 99 by 39 to keep its right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Without a tab the strip is an empty frame.
    if (!tab_) return;
    const WaveformDrawing drawing = drawWaveform(*tab_, area());
    for (const WaveformLine& line : drawing.lines) {
        // Colours come from the palette, so the waveform follows the desktop's theme.
        const QPalette::ColorRole ink = line.ink == WaveformInk::Heard    ? QPalette::Highlight
                                        : line.ink == WaveformInk::Cursor ? QPalette::Text
                                                                          : QPalette::Mid;
        painter.setPen(palette().color(ink));
        painter.drawLine(line.x1, line.y1, line.x2, line.y2);
    }
    painter.setPen(palette().color(QPalette::Text));
    // drawText takes the baseline, while the drawing gives the top of the letter: y 2 with an
    // ascent of 11 is drawn at 13.
    for (const WaveformLetter& letter : drawing.letters)
        painter.drawText(letter.x, letter.y + painter.fontMetrics().ascent(), QString(QLatin1Char(letter.letter)));
}

void WaveformStrip::mousePressEvent(QMouseEvent* event) {
    // The same area() as in painting, so a click is measured against what is on screen.
    if (tab_) clickWaveform(*tab_, area(), static_cast<int>(event->position().x()), static_cast<int>(event->position().y()));
}

SoundsPage::SoundsPage(AnchoredPage* page, QFont font) {
    lblSoundsSource = named(new QLabel(QLatin1String(kSoundsSourceCaption), page), "lblSoundsSource");
    edtSoundsSource = named(new QLineEdit(page), "edtSoundsSource");
    btnSoundsGame = named(new QToolButton(page), "btnSoundsGame");
    btnSoundsGame->setText(QLatin1String(kSoundsGameCaption));
    btnSoundsFolder = named(new QToolButton(page), "btnSoundsFolder");
    btnSoundsFolder->setIcon(folderIcon());
    btnSoundsFolder->setIconSize(QSize(kGlyphSize, kGlyphSize));
    btnSoundsArchives = named(new QToolButton(page), "btnSoundsArchives");
    btnSoundsArchives->setText(QStringLiteral("sga"));
    lblEdits = named(new QLabel(QLatin1String(kEditsCaption), page), "lblEdits");
    edtEdits = named(new QLineEdit(page), "edtEdits");
    btnEditsFolder = named(new QToolButton(page), "btnEditsFolder");
    btnEditsFolder->setIcon(folderIcon());
    btnEditsFolder->setIconSize(QSize(kGlyphSize, kGlyphSize));
    lblFilter = named(new QLabel(QLatin1String(kFilterCaption), page), "lblFilter");
    edtFilter = named(new QLineEdit(page), "edtFilter");
    edtFilter->setClearButtonEnabled(true);
    chkEditedOnly = named(new QCheckBox(QLatin1String(kEditedOnlyCaption), page), "chkEditedOnly");
    lvSounds = named(new QTableView(page), "lvSounds");
    // The model is set before start() runs, because setModel gives the table a new selection model
    // and start() connects to that one.
    model_ = new SoundsModel(shown_, this);
    lvSounds->setModel(model_);
    lvSounds->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvSounds->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvSounds->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvSounds->setShowGrid(false);
    lvSounds->setWordWrap(false);
    lvSounds->verticalHeader()->hide();
    // Rows of one height: the view never measures the 50 000 rows it does not show.
    lvSounds->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A font 15 pixels high gives rows of 19.
    lvSounds->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    QHeaderView* header = lvSounds->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);  // catalog order until a column is clicked
    header->setHighlightSections(false);
    // Widths in column order; a column added without a width here would get 0. All but the
    // folder's add up to 618, so a table 1000 pixels wide inside leaves the folder 382.
    const int widths[kColumnCount] = {160, 200, 80, 50, 30, 34, 64, 60, 60, 80};
    for (int column = 0; column < kColumnCount; ++column) header->resizeSection(column, widths[column]);
    header->setSectionResizeMode(1, QHeaderView::Stretch);  // the folder takes what the window gives
    pbWaveform = named(new WaveformStrip(tab_, page), "pbWaveform");
    pbWaveform->setCursor(Qt::PointingHandCursor);
    lblCompare = named(new ElidedLabel(page), "lblCompare");
    btnPlay = named(new QPushButton(QStringLiteral("Play"), page), "btnPlay");
    btnAB = named(new QPushButton(QLatin1String(kAbCaption), page), "btnAB");
    // Stays off until the tab calls setAbEnabled.
    btnAB->setEnabled(false);
    lblPosition = named(new QLabel(page), "lblPosition");
    lblSoundsStatus = named(new ElidedLabel(page), "lblSoundsStatus");
    btnRestore = named(new QPushButton(QLatin1String(kRestoreCaption), page), "btnRestore");
    btnExtractSelected = named(new QPushButton(QLatin1String(kExtractSelectedCaption), page), "btnExtractSelected");
    // The filter sees key presses before the table and the edit line handle them.
    lvSounds->installEventFilter(this);
    edtFilter->installEventFilter(this);
}

// This body runs before the members are destroyed, so the timer is stopped and shown_ is null by
// the time owned_ lets go of the tab.
SoundsPage::~SoundsPage() {
    ticker_.stop();
    shown_ = nullptr;
}

// Creates the tab first, since the handlers below use tab_ without a check. To be called once: a
// second call would connect each signal again, and one click would then act twice.
void SoundsPage::start(SoundsPageServices services) {
    owned_ = std::make_unique<SoundsTab>(SoundsTabServices{*this, services.audio, services.fileSystem, services.registry, services.dialogs});
    tab_ = owned_.get();
    shown_ = tab_;
    // The filter acts on each change of its text, whereas the two path lines wait for Return, as a
    // half-typed path is of no use.
    connect(edtFilter, &QLineEdit::textChanged, this, [this](const QString& typed) { tab_->filterChanged(typed.toStdString()); });
    connect(lvSounds->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        // Column -1 means no sorted column and is passed over. The cast needs CatalogColumn to
        // number its values in the order of the table's columns.
        if (column >= 0) tab_->sortBy(static_cast<CatalogColumn>(column), order == Qt::DescendingOrder);
    });
    // An invalid index, when no row is current any more, reaches the tab as -1.
    connect(lvSounds->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { tab_->currentRowChanged(current.isValid() ? current.row() : -1); });
    connect(lvSounds, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { tab_->rowActivated(index.row()); });
    connect(btnPlay, &QPushButton::clicked, this, [this] { tab_->playClicked(); });
    connect(btnAB, &QPushButton::clicked, this, [this] { tab_->abClicked(); });
    connect(btnEditsFolder, &QToolButton::clicked, this, [this] { tab_->btnEditsClick(); });
    connect(edtEdits, &QLineEdit::returnPressed, this, [this] { tab_->editsEntered(edtEdits->text().toStdString()); });
    connect(chkEditedOnly, &QCheckBox::toggled, this, [this](bool on) { tab_->editedOnlyChanged(on); });
    connect(edtSoundsSource, &QLineEdit::returnPressed, this, [this] { tab_->sourceEntered(edtSoundsSource->text().toStdString()); });
    connect(btnSoundsGame, &QToolButton::clicked, this, [this] { tab_->btnSoundsGameClick(); });
    connect(btnSoundsFolder, &QToolButton::clicked, this, [this] { tab_->btnSoundsFolderClick(); });
    connect(btnSoundsArchives, &QToolButton::clicked, this, [this] { tab_->btnSoundsArchivesClick(); });
    connect(btnRestore, &QPushButton::clicked, this, [this] { tab_->restoreClicked(); });
    connect(btnExtractSelected, &QPushButton::clicked, this, [this] { tab_->extractSelected(selectedRows()); });
    connect(&ticker_, &QTimer::timeout, this, [this] { tab_->tick(); });
    // 40 ms between ticks, about 25 a second.
    ticker_.start(40);
}

// Returning true ends the event here; false lets the widget handle the key as usual.
bool SoundsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !tab_) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Left to the table, a plain space would change the selection and a letter would start its
    // search by typing. With a modifier held, both keys go on to the table.
    if (watched == lvSounds && key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
        tab_->playClicked();
        return true;
    }
    // B: the original or the edit, from where they are.
    if (watched == lvSounds && key->key() == Qt::Key_B && key->modifiers() == Qt::NoModifier) {
        tab_->abClicked();
        return true;
    }
    // Key_Enter is the one on the number pad.
    if (watched == lvSounds && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        tab_->rowActivated(lvSounds->currentIndex().row());
        return true;
    }
    if (watched == edtFilter && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        tab_->filterEntered();
        return true;
    }
    // The order of the tests matters: filterDown() is called just for the Down key in the filter
    // line, and the focus moves only if it returns true.
    if (watched == edtFilter && key->key() == Qt::Key_Down && tab_->filterDown()) {
        lvSounds->setFocus();
        return true;
    }
    return false;
}

std::vector<int> SoundsPage::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : lvSounds->selectionModel()->selectedRows()) rows.push_back(index.row());
    // Qt lists the rows in the order of selection: rows picked as 7, 2, 5 come out as 2, 5, 7.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// setText does not emit returnPressed, so the tab can fill in this line without being told of a
// new source.
void SoundsPage::setSourceText(const std::string& value) { edtSoundsSource->setText(text(value)); }
void SoundsPage::setStatusText(const std::string& value) { lblSoundsStatus->setFullText(text(value)); }
void SoundsPage::setPositionText(const std::string& value) { lblPosition->setText(text(value)); }
void SoundsPage::setPlayCaption(const std::string& caption) { btnPlay->setText(text(caption)); }
void SoundsPage::rowsReset() {
    model_->reset();
    lvSounds->scrollToTop();  // a new result shows its first rows
}
void SoundsPage::cellsChanged() { model_->cellsChanged(); }
// update() only schedules a repaint, so several changes in one pass of the event loop cost one
// drawing.
void SoundsPage::waveformChanged() { pbWaveform->update(); }

// A negative row means no selection. Once start() has connected the signals, a change of the
// current row here calls the tab's currentRowChanged before this function returns, so the tab must
// be ready for that call.
void SoundsPage::selectRow(int row) {
    if (row < 0) {
        lvSounds->clearSelection();
        // clearSelection() leaves the current index where it was, so that is reset separately.
        lvSounds->setCurrentIndex(QModelIndex());
        return;
    }
    lvSounds->selectRow(row);
    lvSounds->scrollTo(model_->index(row, 0));
}

void SoundsPage::setPlayEnabled(bool enabled) { btnPlay->setEnabled(enabled); }
void SoundsPage::setExtractCaption(const std::string& caption) { btnExtractSelected->setText(text(caption)); }
// As with the source line, setting the text does not trigger editsEntered.
void SoundsPage::setEditsText(const std::string& value) { edtEdits->setText(text(value)); }
void SoundsPage::setAbEnabled(bool enabled) { btnAB->setEnabled(enabled); }
void SoundsPage::setCompareText(const std::string& value) {
    // Its lines as they are (whole in the tooltip where one is cut).
    lblCompare->setFullText(text(value));
}

}  // namespace tamblet::ui
