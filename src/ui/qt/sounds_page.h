#pragma once
// The "Sounds" tab in Qt: the controls of the design table, a list that
// shows only the rows on screen (50 000 stay smooth), the waveform strip,
// and the tab's logic (SoundsTab) behind them.
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "ui/qt/anchored_page.h"
#include "ui/qt/elided_label.h"
#include "ui/sounds_tab.h"

namespace tamblet::ui {

class SoundsModel final : public QAbstractTableModel {
public:
    explicit SoundsModel(const SoundsTab*& tab, QObject* parent = nullptr) : QAbstractTableModel(parent), tab_(tab) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reset() {
        beginResetModel();
        endResetModel();
    }
    void cellsChanged() {
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    const SoundsTab*& tab_;
};

// The waveform of the current sound; of a sound with an edit, the original
// above and the edit below on one time scale. A click plays from there.
class WaveformStrip final : public QWidget {
public:
    WaveformStrip(SoundsTab*& tab, QWidget* parent) : QWidget(parent), tab_(tab) {}
    Rect area() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SoundsTab*& tab_;
};

struct SoundsPageServices {
    AudioOut& audio;
    FileSystem& fileSystem;
    Registry& registry;
    Dialogs& dialogs;
};

class SoundsPage final : public QObject, private SoundsTabView {
public:
    SoundsPage(AnchoredPage* page, QFont font);
    ~SoundsPage() override;
    // The logic starts once the window's services are known.
    void start(SoundsPageServices services);

    QLabel* lblSoundsSource;
    QLineEdit* edtSoundsSource;
    QToolButton* btnSoundsGame;
    QToolButton* btnSoundsFolder;
    QToolButton* btnSoundsArchives;
    QLabel* lblEdits;
    QLineEdit* edtEdits;
    QToolButton* btnEditsFolder;
    QLabel* lblFilter;
    QLineEdit* edtFilter;
    QCheckBox* chkEditedOnly;
    QTableView* lvSounds;
    WaveformStrip* pbWaveform;
    ElidedLabel* lblCompare;
    QPushButton* btnPlay;
    QPushButton* btnAB;
    QLabel* lblPosition;
    ElidedLabel* lblSoundsStatus;
    QPushButton* btnRestore;
    QPushButton* btnExtractSelected;

    SoundsTab& logic() { return *tab_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSourceText(const std::string& text) override;
    void setStatusText(const std::string& text) override;
    void setPositionText(const std::string& text) override;
    void setPlayCaption(const std::string& caption) override;
    void rowsReset() override;
    void cellsChanged() override;
    void waveformChanged() override;
    void selectRow(int row) override;
    void setPlayEnabled(bool enabled) override;
    void setExtractCaption(const std::string& caption) override;
    void setEditsText(const std::string& text) override;
    void setAbEnabled(bool enabled) override;
    void setCompareText(const std::string& text) override;
    std::vector<int> selectedRows() const;

    std::unique_ptr<SoundsTab> owned_;
    SoundsTab* tab_ = nullptr;
    const SoundsTab* shown_ = nullptr;  // what the model reads
    SoundsModel* model_;
    QTimer ticker_;
};

}  // namespace tamblet::ui
