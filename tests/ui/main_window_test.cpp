// Facts about the Qt window, run offscreen: layout, the handlers through
// real clicks, and the job's effect on the controls.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <filesystem>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "platform/posix_file_system.h"
#include "support/sound_bytes.h"
#include "support/sound_containers.h"
#include "support/memory_file_system.h"
#include "support/recording_audio_out.h"
#include "support/recording_view.h"
#include "support/sga_writer.h"
#include "support/temp_folder.h"
#include "ui/control_hints.h"
#include "ui/form_layout.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/files/make_folders.h"
#include "platform/wine_registry.h"
#include "support/wine_fixture.h"
#include "support/wave_fixture.h"
#include "ui/qt/Main.h"
#include "ui/qt/qt_dialogs.h"
#include "layout_check.h"

using namespace tamblet;
using namespace tamblet::ui;

namespace {

struct Fixture {
    explicit Fixture(FileSystem& fs, std::string startFolder = "/home/me/", std::optional<std::string> game = std::nullopt)
        : registry(recording(std::move(game))), window({fs, registry, &dialogs, std::move(startFolder), &audio}) {}
    // The registry as the window finds it when it starts: the game's folder, or none.
    static testing::ScriptedRegistry recording(std::optional<std::string> game) {
        // Filled before the window exists, because the window proposes its first source folder
        // while it is being made. A test that sets registry.value on a finished Fixture reaches
        // the later lookups, not this first proposal.
        testing::ScriptedRegistry found;
        found.value = std::move(game);
        return found;
    }
    testing::ScriptedRegistry registry;
    testing::ScriptedDialogs dialogs;
    testing::RecordingAudioOut audio;
    TfrmMain window;
};

// A 22050 Hz mono 16-bit WAVE file: a shot (noise that dies away) or a tone that swells and fades.
std::vector<std::uint8_t> shapedSound(double seconds, bool shot, unsigned seed) {
    // Unsigned arithmetic wraps, which the generator relies on; the added 1 gives seed 0 a start
    // other than zero. The same seed gives the same bytes in every run.
    std::uint32_t noise = seed * 2654435761u + 1;
    // The count is cut to whole samples: 0.8 s gives 17640. The noise state is captured by
    // reference and moves on with each call, so a sample depends on the calls before it and not on
    // i alone.
    return testing::pcmWave(static_cast<std::uint32_t>(seconds * 22050), 22050, [&](std::uint32_t i) {
        const double t = static_cast<double>(i) / 22050;
        noise = noise * 1664525u + 1013904223u;
        // The top 16 bits less 32768, divided by 32768, lie from -1 to just under 1; exp(-9t) has
        // brought them down to about 0.011 of that after half a second. The tone's pitch follows
        // the seed, 380 Hz for seed 5, and its envelope is zero at the start, full in the middle
        // and back to zero at the end.
        const double value = shot ? (static_cast<int>(noise >> 16) - 32768) / 32768.0 * std::exp(-t * 9)
                                  : std::sin(t * 2 * M_PI * (180 + 40 * seed)) * std::sin(M_PI * t / seconds);
        // Both shapes stay within -1 and 1, so a factor of 30000 keeps the sample inside the
        // 16-bit range and the cast cannot overflow.
        return static_cast<std::int16_t>(value * 30000);
    });
}

// The bytes are taken over as they are, line ends included, so a comparison with the result is
// exact.
std::string textOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = testing::readWholeFile(path);
    return {bytes.begin(), bytes.end()};
}


// A stock install below tmp/game: the sounds (path, bytes) only in WW2\Archives\WW2Sound.sga, named by WW2.module.
void writeStockInstall(const testing::TempFolder& tmp, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& sounds) {
    // The sounds are first written to "originals", which lies beside "game" and not below it. A
    // search of the game folder therefore meets them in the archive and not as loose files.
    PosixFileSystem disk;
    AbortFlag never;
    for (const auto& [path, bytes] : sounds) tmp.write("originals/" + path, bytes);
    makeFoldersFor(disk, tmp / "game/WW2/Archives/");
    writeArchive(disk, tmp / "game/WW2/Archives/WW2Sound.sga", filesBelow(disk, tmp / "originals"), {}, never);
    // The module names the archive without its .sga ending and relative to the folder of the
    // module. Name and place must match the file written above, or the install has a module that
    // leads to no sound.
    tmp.write("game/WW2.module", "[global]\r\nModFolder = WW2\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n");
}

// A window whose folders were chosen through the folder buttons: a tree of
// containers f0.smf ... below "game" and an empty "out".
struct TreeWindow {
    // The containers and "out" are on disk before the buttons are clicked. The two answers are
    // used up in click order: SpeedButton1 takes "game" as the source, SpeedButton2 takes "out" as
    // the target. The files are called f0, f1 and so on; up to ten of them, the order by name is
    // also the order by number, while f10 would sort before f2.
    explicit TreeWindow(int files) : f(fs) {
        for (int i = 0; i < files; ++i) tmp.write("game/f" + std::to_string(i) + ".smf", smf::wrap(testing::riffFile(std::to_string(i))));
        std::filesystem::create_directories(tmp / "out");
        f.dialogs.folderAnswers = {tmp / "game", tmp / "out"};
        f.window.SpeedButton1->click();
        f.window.SpeedButton2->click();
        f.window.show();
    }
    // tmp and fs stand before f because f's constructor receives fs, and because the window must
    // be gone before its files and file system are.
    testing::TempFolder tmp;
    PosixFileSystem fs;
    Fixture f;
};

// A small WAVE file, different for each i.
std::vector<std::uint8_t> soundFile(int i) {
    // The header is 44 bytes long and the same for each i, so two of these sounds differ in their
    // samples and not in their format. The 20 after "data" has to equal the number of bytes added
    // below.
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                   0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 20, 0, 0, 0};
    // Each of the 20 sample bytes is i cut to 8 bits, so sounds differ for i from 0 to 255 and 256
    // would repeat 0.
    b.resize(b.size() + 20, static_cast<std::uint8_t>(i));
    return b;
}

// A window whose third tab's folders were chosen through its folder buttons:
// files sounds named by pattern ("%" the file's number, "%2" it modulo 2) and an empty "packed".
struct PackTabWindow {
    // The pattern has to begin with "mod/", the folder picked below as the source, and must hold
    // one plain "%" besides an optional "%2".
    PackTabWindow(int files, const std::string& pattern) : f(fs) {
        for (int i = 0; i < files; ++i) {
            std::string name = pattern;
            // "%2" goes first, since the search for a plain "%" would otherwise hit it. For i = 3,
            // "mod/d%2/s%.wav" becomes "mod/d1/s%.wav" and then "mod/d1/s3.wav"; in the other
            // order it would become "mod/d32/s%.wav".
            if (const auto at = name.find("%2"); at != std::string::npos) name.replace(at, 2, std::to_string(i % 2));
            // Without a "%" left in the name, find gives npos and replace throws
            // std::out_of_range, so a pattern must not leave it out.
            name.replace(name.find('%'), 1, std::to_string(i));
            tmp.write(name, soundFile(i));
        }
        std::filesystem::create_directories(tmp / "packed");
        f.window.show();
        // SpeedButton3 takes the first answer as the source of the third tab, SpeedButton4 the
        // second as its target. Both prompts stay recorded in dialogs.prompts, where a test can
        // check them.
        f.dialogs.folderAnswers = {tmp / "mod", tmp / "packed"};
        f.window.SpeedButton3->click();
        f.window.SpeedButton4->click();
    }
    testing::TempFolder tmp;
    PosixFileSystem fs;
    Fixture f;
};

// Empty parts are kept, so blank log lines count and a log that ends in a line break yields a
// final empty string. The expected lists end in "" for that reason.
QStringList memoLines(const TfrmMain& window) { return window.Memo->toPlainText().split(QLatin1Char('\n')); }

// Runs action at every pass of the window's event pump (and of the event loop).
class OnEveryPass {
public:
    // A timer of 0 ms fires whenever events are processed. The action therefore runs inside the
    // click that started a job, between two steps of that job, and what it captures by reference
    // has to be declared before this object.
    explicit OnEveryPass(std::function<void()> action) {
        QObject::connect(&timer_, &QTimer::timeout, std::move(action));
        timer_.start(0);
    }

private:
    // Destroying the timer ends the calls, so the action stops at the end of the scope that holds
    // the object.
    QTimer timer_;
};

}  // namespace

// Qt Test calls the private slots one by one and feeds a slot its rows from the slot of the same
// name with "_data". Each test builds its own window, so tests share no fields or logs.
// Process-wide state does carry over, such as the PATH changed by the Wine test and the clipboard.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void controlsStandWhereTheDesignSaysAndFollowTheirAnchors() {
        testing::MemoryFileSystem fs;
        Fixture f(fs);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.window.size(), QSize(742, 533));
        QVERIFY(f.window.windowTitle().startsWith(QStringLiteral("Tamblet 2")));
        // Taken while the window still has its design size, and used below as the design size of
        // the other pages too. Read after maximizing, it would make the expected growth zero.
        const QSize designPage = f.window.Tab1->size();

        // Compares the first tab with the table for the size the tab has at the moment of the
        // call. A failed check returns from the lambda and not from the test, so the test goes on
        // to its next step although it already counts as failed.
        auto checkAll = [&](const char* when) {
            const Size actual{f.window.Tab1->width(), f.window.Tab1->height()};
            for (const ControlLayout& control : kExtractionTab) {
                auto* widget = f.window.Tab1->findChild<QWidget*>(QString::fromUtf8(control.name.data(), int(control.name.size())));
                // The name is read here as a C string, without its size, so the names in the table
                // must end in a zero byte as string literals do.
                QVERIFY2(widget != nullptr, control.name.data());
                const Rect r = anchoredRect(control.rect, control.anchors, {designPage.width(), designPage.height()}, actual);
                // Caption widths depend on the font in use, so a label's exact width cannot be
                // asked for. Its left and top edges still have to match exactly.
                if (control.autoSize) {  // a label fits its caption: at least its design size
                    QVERIFY(widget->x() == r.left && widget->y() == r.top && widget->width() >= r.width);
                    continue;
                }
                QVERIFY2(widget->geometry() == QRect(r.left, r.top, r.width, r.height),
                         qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(control.name.data()), QLatin1String(when))));
            }
        };
        checkAll("at design size");
        f.window.PageControl1->setCurrentIndex(2);  // a hidden page has no size of its own yet
        // A page gets its size while events are processed, after the switch. The wait makes sure
        // the layout is checked at the final size and not at that of a page never shown.
        QTRY_COMPARE(f.window.Tab3->size(), designPage);
        QVERIFY2(testing::layoutMismatch(*f.window.Tab3, kPackFolderTab, designPage).isEmpty(),
                 qPrintable(testing::layoutMismatch(*f.window.Tab3, kPackFolderTab, designPage)));
        f.window.PageControl1->setCurrentIndex(3);
        QTRY_COMPARE(f.window.Tab4->size(), designPage);
        QVERIFY2(testing::layoutMismatch(*f.window.Tab4, kSoundsTab, designPage).isEmpty(),
                 qPrintable(testing::layoutMismatch(*f.window.Tab4, kSoundsTab, designPage)));
        f.window.PageControl1->setCurrentIndex(4);
        QTRY_COMPARE(f.window.Tab5->size(), designPage);
        QVERIFY2(testing::layoutMismatch(*f.window.Tab5, kModTab, designPage).isEmpty(),
                 qPrintable(testing::layoutMismatch(*f.window.Tab5, kModTab, designPage)));
        f.window.PageControl1->setCurrentIndex(0);
        // checkAll gets its expected places from anchoredRect. Here the numbers of the table are
        // compared directly, so a mistake in anchoredRect at design size shows up even where
        // window and test share it.
        for (const ControlLayout& control : kExtractionTab) {  // design size: exactly the table
            if (control.autoSize) continue;
            auto* widget = f.window.Tab1->findChild<QWidget*>(QString::fromUtf8(control.name.data(), int(control.name.size())));
            QCOMPARE(widget->geometry(), QRect(control.rect.left, control.rect.top, control.rect.width, control.rect.height));
        }

        // Window and page take their new sizes as events arrive, so each is waited for before the
        // anchors are checked. The final size depends on the screen, and the test asks no more
        // than that it is larger than the design.
        f.window.setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(f.window.width() > 742 && f.window.height() > 533);
        QTRY_VERIFY(f.window.Tab1->width() > designPage.width());
        checkAll("maximized");
        f.window.PageControl1->setCurrentIndex(2);
        QTRY_VERIFY(f.window.Tab3->width() > designPage.width());
        QVERIFY2(testing::layoutMismatch(*f.window.Tab3, kPackFolderTab, designPage).isEmpty(),
                 qPrintable(testing::layoutMismatch(*f.window.Tab3, kPackFolderTab, designPage)));
        f.window.PageControl1->setCurrentIndex(3);
        QTRY_VERIFY(f.window.Tab4->width() > designPage.width());
        QVERIFY2(testing::layoutMismatch(*f.window.Tab4, kSoundsTab, designPage).isEmpty(),
                 qPrintable(testing::layoutMismatch(*f.window.Tab4, kSoundsTab, designPage)));
        f.window.PageControl1->setCurrentIndex(4);
        QTRY_VERIFY(f.window.Tab5->width() > designPage.width());
        QVERIFY2(testing::layoutMismatch(*f.window.Tab5, kModTab, designPage).isEmpty(),
                 qPrintable(testing::layoutMismatch(*f.window.Tab5, kModTab, designPage)));
        f.window.PageControl1->setCurrentIndex(0);
        // Three kinds of anchoring, checked with plain numbers. On a page 100 wider than designed,
        // the edit field tied to both sides is 692 + 100 = 792 wide, the button tied to the right
        // stands at 702 + 100 = 802, and the label tied to the left and top stays at 8,8.
        const int grownBy = f.window.Tab1->width() - designPage.width();
        QCOMPARE(f.window.edtSourceFolder->width(), 692 + grownBy);
        QCOMPARE(f.window.SpeedButton1->x(), 702 + grownBy);
        QCOMPARE(f.window.Label1->pos(), QPoint(8, 8));

        // Going back must give exactly the design places again: an error that added up with each
        // resize would show here. The hidden third page is checked once more because it is laid
        // out again when it is shown.
        f.window.setWindowState(Qt::WindowNoState);
        QTRY_COMPARE(f.window.size(), QSize(742, 533));
        QTRY_COMPARE(f.window.btnStart->geometry(), QRect(561, 464, 75, 25));
        checkAll("restored");
        f.window.PageControl1->setCurrentIndex(2);
        QTRY_VERIFY(testing::layoutMismatch(*f.window.Tab3, kPackFolderTab, designPage).isEmpty());
    }

    void captionsTabsAndDesignTexts() {
        testing::MemoryFileSystem fs;
        // The registry of this Fixture holds no game, so the source field falls back to the start
        // folder "C:\\", which is checked below.
        Fixture f(fs, "C:\\");
        QCOMPARE(f.window.PageControl1->count(), 5);
        QCOMPARE(f.window.PageControl1->tabText(0), QStringLiteral("SMF -> WAV/MP3"));
        QCOMPARE(f.window.PageControl1->tabText(1), QStringLiteral("WAV -> BSC/SMF"));
        QCOMPARE(f.window.PageControl1->tabText(2), QStringLiteral("WAV/MP3 -> SMF/BSC"));
        QCOMPARE(f.window.PageControl1->tabText(3), QStringLiteral("Sounds"));
        QCOMPARE(f.window.PageControl1->tabText(4), QStringLiteral("Mod"));
        QCOMPARE(f.window.edtPackSourceFolder->text(), QStringLiteral("<select source folder>"));
        QCOMPARE(f.window.edtPackTargetFolder->text(), QStringLiteral("<select target folder>"));
        QVERIFY(f.window.Bar2->isHidden() && f.window.lblProgress2->isHidden());
        QCOMPARE(f.window.PageControl1->currentIndex(), 0);
        QCOMPARE(f.window.Label2->text(), QStringLiteral("Target folder"));
        QCOMPARE(f.window.edtSourceFolder->text(), QStringLiteral("C:\\"));
        QCOMPARE(f.window.edtTargetFolder->text(), QStringLiteral("<select target folder>"));
        QVERIFY2(!f.window.edtSourceFolder->isReadOnly() && !f.window.edtTargetFolder->isReadOnly(), "a path can be typed or pasted");
        QVERIFY(f.window.Bar->isHidden() && f.window.lblProgress->isHidden());
        QCOMPARE(f.window.Button1->geometry(), QRect(16, 16, 185, 25));
        // The lookup goes by object name, which is how other tests find their buttons as well.
        // Renaming a control means changing it here, in the layout tables and in kControlHints.
        for (const char* name : {"PageControl1", "Tab1", "Tab2", "Label1", "Label2", "SpeedButton1", "SpeedButton2", "Bar",
                                 "lblProgress", "edtSourceFolder", "edtTargetFolder", "Memo", "btnStart", "btnClose",
                                 "Button1", "OpenDialog", "SaveDialog", "Tab3", "Label3", "Label4", "edtPackSourceFolder",
                                 "edtPackTargetFolder", "SpeedButton3", "SpeedButton4", "Memo2", "Bar2", "lblProgress2",
                                 "btnPackStart", "btnPackClose"})
            QVERIFY2(f.window.findChild<QObject*>(QLatin1String(name)) != nullptr, name);
        // Every tooltip and grey hint of the shared table, on its control.
        for (const ControlHint& entry : kControlHints) {
            const QString name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
            auto* widget = f.window.findChild<QWidget*>(name);
            QVERIFY2(widget != nullptr, qPrintable(name));
            // A null tooltip or hint in an entry means there is nothing to compare. An entry with
            // a grey hint has to name a QLineEdit, since the cast below gives null for another
            // kind of widget and is used at once.
            if (entry.tooltip != nullptr) QCOMPARE(widget->toolTip(), QString::fromUtf8(entry.tooltip));
            if (entry.hint != nullptr) QCOMPARE(qobject_cast<QLineEdit*>(widget)->placeholderText(), QString::fromUtf8(entry.hint));
        }
    }

    void startWithoutTargetOnlyAsksForIt() {
        testing::MemoryFileSystem fs;
        Fixture f(fs, "C:\\");
        // The target field still shows its "<select target folder>" text, which counts as no
        // folder. The empty log and the enabled button show that no run was begun.
        f.window.btnStart->click();
        QCOMPARE(f.dialogs.boxes, (std::vector<std::pair<std::string, std::string>>{{"message Tamblet", "Select target folder first."}}));
        QCOMPARE(f.window.Memo->toPlainText(), QString());
        QCOMPARE(f.window.btnClose->text(), QStringLiteral("Close"));
        QVERIFY(f.window.btnStart->isEnabled());

        // A typed target that is not there is offered to be made: No leaves it as it was, Yes makes it and runs.
        fs.addFolder("C:\\sounds");
        f.window.edtSourceFolder->setText(QStringLiteral("C:\\sounds"));
        f.window.edtTargetFolder->setText(QStringLiteral("C:\\new"));
        // The list of boxes grows through the whole test and is compared whole, so the message of
        // the first click has to go first.
        f.dialogs.boxes.clear();
        f.window.btnStart->click();
        QCOMPARE(f.dialogs.boxes, (std::vector<std::pair<std::string, std::string>>{
                                      {"question Tamblet", "The folder C:\\new does not exist.\n\nMake it?"},
                                      {"message Tamblet", "Select target folder first."}}));
        QVERIFY(!fs.folderExists("C:\\new"));
        // Without a scripted answer the question counts as No, as the click before has shown. Now
        // it is answered Yes, so the folder is made and the run begins; "C:\\sounds" is empty,
        // hence the log line that nothing was found.
        f.dialogs.yesAnswers = {true};
        f.window.btnStart->click();
        QVERIFY(fs.folderExists("C:\\new"));
        QVERIFY2(f.window.Memo->toPlainText().contains(QStringLiteral("No .smf files found.")), qPrintable(f.window.Memo->toPlainText()));
    }

    void extractionThroughTheWindow() {
        testing::TempFolder tmp;
        tmp.write("game/speech/a.smf", smf::wrap(testing::riffFile("a")));
        tmp.write("game/b.smf", smf::wrap(testing::riffFile("b")));
        std::filesystem::create_directories(tmp / "out");
        PosixFileSystem fs;
        Fixture f(fs);
        // The answers are consumed in click order. The dialogs give the folders without a final
        // separator and the fields show them with one, which is what the comparisons below expect.
        f.dialogs.folderAnswers = {tmp / "game", tmp / "out"};
        f.window.SpeedButton1->click();
        f.window.SpeedButton2->click();
        QCOMPARE(f.window.edtSourceFolder->text().toStdString(), tmp / "game/");
        QCOMPARE(f.window.edtTargetFolder->text().toStdString(), tmp / "out/");
        QCOMPARE(f.window.edtPackSourceFolder->text().toStdString(), tmp / "out/");  // where edited sounds will be
        // Once a source for packing has been picked by hand, a new extraction target no longer
        // overwrites it: the field stays at "mine/" although the target moves to "out2/".
        f.dialogs.folderAnswers = {tmp / "mine", tmp / "out2"};
        f.window.SpeedButton3->click();
        f.window.SpeedButton2->click();
        QCOMPARE(f.window.edtPackSourceFolder->text().toStdString(), tmp / "mine/");  // a folder chosen stays chosen
        {
            // A target typed (or pasted, with quotes) is proposed as a browsed one is, once Start takes it.
            Fixture typed(fs);
            std::filesystem::create_directories(tmp / "typed");
            typed.window.edtSourceFolder->setText(QString::fromStdString(tmp / "game"));
            // This file lies where the run will write the extracted b.wav. The run replaces it but
            // keeps it first, in a folder that the log names.
            tmp.write("typed/b.wav", testing::riffFile("my edit"));
            typed.window.edtTargetFolder->setText(QString::fromStdString("\"" + tmp / "typed" + "\""));
            typed.window.btnStart->click();
            QTRY_VERIFY(!typed.window.jobRunning());
            QCOMPARE(typed.window.edtPackSourceFolder->text().toStdString(), tmp / "typed/");
            QCOMPARE(testing::readWholeFile(tmp / "typed/b.wav"), testing::riffFile("b"));
            // The edit it replaced is named with where it is kept.
            const QStringList log = memoLines(typed.window);
            // The folder for replaced files is not known beforehand, so it is read from the log:
            // what follows this text in the line is the path.
            const QString said = QStringLiteral("1 replaced, replaced files kept in ");
            const auto replaced = std::find_if(log.begin(), log.end(), [&](const QString& line) { return line.startsWith(said); });
            QVERIFY2(replaced != log.end(), qPrintable(log.join('|')));
            QCOMPARE(testing::readWholeFile(replaced->mid(said.size()).toStdString() + "/b.wav"), testing::riffFile("my edit"));
        }
        // The target was last set to "out2" to test the proposal, so the real one is picked again
        // before the run.
        f.dialogs.folderAnswers = {tmp / "out"};
        f.window.SpeedButton2->click();

        QStringList seenWhileRunning;
        // Records a single time, at the first pass that finds the job running. The middle value
        // adds up three enabled flags, so "0" means that the start button and both folder buttons
        // are locked; -1 as the last value would mean that no wait cursor was set.
        OnEveryPass watch([&] {
            if (!f.window.jobRunning() || !seenWhileRunning.isEmpty()) return;
            seenWhileRunning << f.window.btnClose->text()
                             << QString::number(f.window.btnStart->isEnabled() + f.window.SpeedButton1->isEnabled() +
                                                f.window.SpeedButton2->isEnabled())
                             << QString::number(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : -1);
        });
        f.window.btnStart->click();

        // The checks follow the click directly, without waiting, because click() returns when the
        // run is over. The job processes events itself while it works, which is how the watcher
        // above got its turn.
        QCOMPARE(seenWhileRunning, (QStringList{"Abort", "0", QString::number(Qt::WaitCursor)}));
        QCOMPARE(testing::readWholeFile(tmp / "out/speech/a.wav"), testing::riffFile("a"));
        QCOMPARE(testing::readWholeFile(tmp / "out/b.wav"), testing::riffFile("b"));
        // Logged names are relative to the target and carry the new ending. They come in sorted
        // order, "b.wav" before "speech/a.wav", although the files were made the other way round.
        QCOMPARE(memoLines(f.window), (QStringList{"Searching .smf files...", "", "Starting...", "", "b.wav", "speech/a.wav",
                                                  "", "Finished.", "", "2 extracted, 0 skipped", ""}));
        QCOMPARE(f.window.btnClose->text(), QStringLiteral("Close"));
        QVERIFY(f.window.btnStart->isEnabled() && f.window.SpeedButton1->isEnabled() && f.window.SpeedButton2->isEnabled());
        QVERIFY(f.window.Bar->isHidden() && f.window.lblProgress->isHidden());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // Hiding the bar does not reset it: after a run over two files it still holds position 1.
        QCOMPARE(f.window.Bar->state().position, 1);
    }

    void abortClickedWhileRunningStopsAfterTheCurrentFile() {
        TreeWindow t(10);
        TfrmMain& window = t.f.window;
        OnEveryPass clickAbort([&] {
            // The pump runs at its real interval: the third file written is what is seen at once.
            if (std::filesystem::exists(t.tmp / "out/f2.wav") && window.btnClose->text() == "Abort") window.btnClose->click();
        });
        // Ten files are there and the click on Abort comes once f2.wav exists. The run stops
        // before f3, so f0 to f2 are done and 10 - 3 = 7 are reported as not done. The watcher
        // asks for the caption "Abort" since the same button closes the window once it reads
        // "Close".
        window.btnStart->click();
        QVERIFY(std::filesystem::exists(t.tmp / "out/f2.wav"));
        QVERIFY(!std::filesystem::exists(t.tmp / "out/f3.wav"));
        QCOMPARE(memoLines(window).mid(memoLines(window).size() - 4),
                 (QStringList{"Finished.", "", "3 extracted, 0 skipped; aborted: 7 not done", ""}));
        QVERIFY2(window.isVisible(), "Abort does not close the window");
        window.btnClose->click();  // reads "Close" again: closes
        QVERIFY(!window.isVisible());
    }

    void packFolderTabPacksEverySoundAndHoldsTheFirstTab() {
        // Six sounds go to two folders by odd and even number: s0, s2 and s4 to d0, the others to
        // d1. The packed files must keep these folders, which the log lines below show.
        PackTabWindow t(6, "mod/d%2/s%.wav");
        testing::TempFolder& tmp = t.tmp;
        Fixture& f = t.f;
        TfrmMain& window = f.window;
        QCOMPARE(f.dialogs.prompts, (std::vector<std::string>{"Select folder for .wav and .mp3 files:", "Select folder for .smf files:"}));
        QCOMPARE(window.edtPackSourceFolder->text().toStdString(), tmp / "mod/");
        QCOMPARE(window.edtPackTargetFolder->text().toStdString(), tmp / "packed/");
        QCOMPARE(window.edtTargetFolder->text(), QStringLiteral("<select target folder>"));  // the first tab keeps its folders

        QString heldWhileRunning;
        // Looks once, while the third tab's own button reads "Abort". The first tab's button has
        // to read the same, and the three flags are 0 because buttons on both tabs are locked
        // during a run.
        OnEveryPass look([&] {
            if (heldWhileRunning.isEmpty() && window.btnPackClose->text() == "Abort")
                heldWhileRunning = QStringLiteral("%1 %2 %3 %4").arg(window.btnClose->text()).arg(window.btnStart->isEnabled())
                                       .arg(window.SpeedButton1->isEnabled()).arg(window.SpeedButton4->isEnabled());
        });
        window.btnPackStart->click();
        QCOMPARE(heldWhileRunning, QStringLiteral("Abort 0 0 0"));
        QCOMPARE(window.Memo2->toPlainText().split(QLatin1Char('\n')),
                 (QStringList{"Searching .wav and .mp3 files...", "", "Starting...", "", "d0/s0.smf", "d0/s2.smf", "d0/s4.smf",
                              "d1/s1.smf", "d1/s3.smf", "d1/s5.smf", "", "Finished.", "", "6 packed, 0 skipped", ""}));
        QCOMPARE(testing::readWholeFile(tmp / "packed/d1/s3.smf"), smf::wrap(soundFile(3)));
        // The descriptor is built from the bare name "s3", without the folder "d1" and without an
        // ending.
        QCOMPARE(testing::readWholeFile(tmp / "packed/d1/s3.bsc"), bsc::buildDescriptor("s3"));
        QVERIFY(window.btnStart->isEnabled() && window.SpeedButton1->isEnabled() && window.btnPackStart->isEnabled());
        QCOMPARE(window.btnClose->text(), QStringLiteral("Close"));
        QCOMPARE(window.btnPackClose->text(), QStringLiteral("Close"));
        QVERIFY2(window.Memo->toPlainText().isEmpty(), "the first tab's log is its own");
    }

    void eitherCloseButtonAbortsThePacking() {
        PackTabWindow t(10, "mod/s%.wav");
        testing::TempFolder& tmp = t.tmp;
        TfrmMain& window = t.f.window;
        // The two Close buttons belong to one running job, so the first tab's button may stop a
        // run started on the third. Checking the caption keeps the click from closing the window
        // once the run is over.
        OnEveryPass clickAbort([&] {
            if (std::filesystem::exists(tmp / "packed/s2.bsc") && window.btnClose->text() == "Abort")
                window.btnClose->click();  // the first tab's Close aborts the running job of the third
        });
        window.btnPackStart->click();
        QVERIFY(std::filesystem::exists(tmp / "packed/s2.bsc"));
        QVERIFY(!std::filesystem::exists(tmp / "packed/s3.smf"));
        QVERIFY2(window.isVisible(), "Abort does not close the window");
        window.btnPackClose->click();  // reads "Close" again: closes
        QVERIFY(!window.isVisible());
    }

    void packFolderTabPacksOnlyChangedSoundsAndKeepsWhatItReplaces() {
        PackTabWindow t(4, "mod/s%.wav");
        testing::TempFolder& tmp = t.tmp;
        TfrmMain& window = t.f.window;
        // The game's originals: s0 as it is, s1 another sound, s2 another format; s3 has none.
        tmp.write("game/s0.smf", smf::wrap(soundFile(0)));
        tmp.write("game/s1.smf", smf::wrap(soundFile(9)));
        std::vector<std::uint8_t> stereo = soundFile(7);
        // Two channels instead of one in the header, so the original of s2 is stereo while the
        // edit is mono. The log names this difference as the conversion made.
        stereo[22] = 2;
        tmp.write("game/s2.smf", smf::wrap(stereo));
        // The one file already standing in the target. It has to be kept before the new s1.smf
        // takes its place, and makes up the "1 replaced" of the log.
        tmp.write("packed/s1.smf", std::string("an older container"));
        t.f.dialogs.folderAnswers = {tmp / "game"};
        window.SpeedButton5->click();
        QCOMPARE(t.f.dialogs.prompts.back(), std::string("Select the folder of the original .smf files:"));
        QCOMPARE(window.edtPackOriginals->text().toStdString(), tmp / "game/");
        QVERIFY(window.chkPackConvert->isChecked());
        QVERIFY(!window.chkPackLoudness->isChecked());
        window.btnPackStart->click();
        const QStringList log = window.Memo2->toPlainText().split(QLatin1Char('\n'));
        // The edit in another format than its original is given the original's.
        QVERIFY2(log.contains(QStringLiteral("s2.smf  (8000 Hz 8 bit mono -> 8000 Hz 8 bit stereo)")), qPrintable(log.join('|')));
        QVERIFY2(log.contains(QStringLiteral("3 packed (1 new), 1 unchanged (not packed), 0 skipped")), qPrintable(log.join('|')));
        QVERIFY(!log.contains(QStringLiteral("s0.smf")));
        QVERIFY(!std::filesystem::exists(tmp / "packed/s0.smf"));
        QCOMPARE(testing::readWholeFile(tmp / "packed/s1.smf"), smf::wrap(soundFile(1)));
        const QString said = QStringLiteral("1 replaced, replaced files kept in ");
        const auto replaced = std::find_if(log.begin(), log.end(), [&](const QString& line) { return line.startsWith(said); });
        QVERIFY2(replaced != log.end(), qPrintable(log.join('|')));
        const std::string kept = replaced->mid(said.size()).toStdString();
        QCOMPARE(testing::readWholeFile(kept + "/s1.smf"), testing::bytesOf("an older container"));

        // Unchecked (by a click), the edit is packed as it is and its format named; checked, loudness is matched.
        window.PageControl1->setCurrentIndex(2);
        // The page is switched to first because the click needs a check box that is shown. The
        // point lies 8 pixels from the left, on the box itself: a click in the middle can miss
        // when the widget is wider than its caption.
        QTest::mouseClick(window.chkPackConvert, Qt::LeftButton, {}, QPoint(8, window.chkPackConvert->height() / 2));
        QVERIFY(!window.chkPackConvert->isChecked());
        window.btnPackStart->click();
        const QString asItIs = window.Memo2->toPlainText();
        QVERIFY2(asItIs.contains(QString::fromStdString("Warning: " + (tmp / "mod/s2.wav") +
                                                        ": PCM 8 bit, 8000 Hz, mono; the original: PCM 8 bit, 8000 Hz, stereo")),
                 qPrintable(asItIs));
        // Two clicks, one switching loudness on and one switching conversion back on, so the third
        // run does both and names both in one log line. The amount of the loudness change is left
        // open.
        QTest::mouseClick(window.chkPackLoudness, Qt::LeftButton, {}, QPoint(8, window.chkPackLoudness->height() / 2));
        QTest::mouseClick(window.chkPackConvert, Qt::LeftButton, {}, QPoint(8, window.chkPackConvert->height() / 2));
        window.btnPackStart->click();
        const QString louder = window.Memo2->toPlainText();
        QVERIFY2(louder.contains(QStringLiteral("s2.smf  (8000 Hz 8 bit mono -> 8000 Hz 8 bit stereo; loudness ")), qPrintable(louder));
        // Without the variable no picture is saved and the test checks the same things.
        if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {  // for the documentation: scripts/screenshots
            window.grab().save(QString::fromUtf8(folder) + "/window-pack-folder-originals.png");
        }
    }

    void firstTabExtractsAStockInstallFromTheGamesArchives() {
        // Every sound inside the game's archive; the first tab proposes the install folder, which holds no container.
        testing::TempFolder tmp;
        PosixFileSystem disk;
        writeStockInstall(tmp, {{"sound/wav/ui/click.smf", smf::wrap(soundFile(1))}, {"sound/wav/ui/door.smf", smf::wrap(soundFile(2))}});
        std::filesystem::create_directories(tmp / "out");
        std::filesystem::create_directories(tmp / "elsewhere");
        // The game is handed to the constructor since the window looks for it while it is being
        // made. The start folder is a different one, so a window that ignored the game would show
        // "start/" in place of the proposal.
        Fixture f(disk, tmp / "start/", tmp / "game");
        f.window.show();
        // The proposal is kept as the window shows it and serves twice: as the folder where the
        // browser must open, and as the text that the "game" button must bring back.
        const QString proposed = f.window.edtSourceFolder->text();
        // Another folder picked (its browser opened at the field's folder), then "game" again.
        f.dialogs.folderAnswers = {tmp / "out", tmp / "elsewhere"};
        f.window.SpeedButton2->click();
        f.window.SpeedButton1->click();
        QCOMPARE(f.dialogs.folderStarts.back(), proposed.toStdString());
        QCOMPARE(f.window.edtSourceFolder->text().toStdString(), tmp / "elsewhere/");
        QTest::mouseClick(f.window.btnSourceGame, Qt::LeftButton);
        QCOMPARE(f.window.edtSourceFolder->text(), proposed);
        QTest::mouseClick(f.window.btnStart, Qt::LeftButton);
        // The path inside the archive is repeated below the target, with .wav in place of .smf.
        QCOMPARE(testing::readWholeFile(tmp / "out/sound/wav/ui/click.wav"), soundFile(1));
        QCOMPARE(testing::readWholeFile(tmp / "out/sound/wav/ui/door.wav"), soundFile(2));
        QVERIFY2(f.window.Memo->toPlainText().contains(QStringLiteral("Finished.")), qPrintable(f.window.Memo->toPlainText()));
    }

    void packFolderTabComparesWithTheGameWhereItIsFound() {
        PackTabWindow t(2, "mod/s%.wav");
        testing::TempFolder& tmp = t.tmp;
        TfrmMain& window = t.f.window;
        writeStockInstall(tmp, {{"s0.smf", smf::wrap(soundFile(0))}, {"s1.smf", smf::wrap(soundFile(9))}});
        // Set after the window was made and still found: the originals are looked for when the
        // third tab is opened by the click below. The game's s0 equals the edit and its s1 has
        // other samples, so one sound is unchanged and one is packed.
        t.f.registry.value = tmp / "game";
        QTest::mouseClick(window.PageControl1->tabBar(), Qt::LeftButton, {}, window.PageControl1->tabBar()->tabRect(2).center());
        QCOMPARE(window.edtPackOriginals->text().toStdString(), tmp / "game/WW2.module");
        window.btnPackStart->click();
        const QString log = window.Memo2->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("1 unchanged (not packed)")), qPrintable(log));
        QVERIFY(!std::filesystem::exists(tmp / "packed/s0.smf"));
        QVERIFY(std::filesystem::exists(tmp / "packed/s1.smf"));

        // Emptied, the field would pack everything: asked first, and No packs nothing.
        window.edtPackOriginals->clear();
        // The s1.smf of the first run has to go, or its presence after the second run would say
        // nothing. No answer is scripted for the question, which counts as No.
        std::filesystem::remove(tmp / "packed/s1.smf");
        window.btnPackStart->click();
        QCOMPARE(t.f.dialogs.boxes.back().first, std::string("question Tamblet"));
        QVERIFY2(t.f.dialogs.boxes.back().second.starts_with("Pack all 2 sounds? None is compared with the game's."),
                 t.f.dialogs.boxes.back().second.c_str());
        QVERIFY(!std::filesystem::exists(tmp / "packed/s1.smf"));
        QTest::mouseClick(window.btnPackGame, Qt::LeftButton);
        QCOMPARE(window.edtPackOriginals->text().toStdString(), tmp / "game/WW2.module");
    }

    // Without the game, its buttons say why instead of changing a field.
    void gameButtonsSayWhyWhereTheGameIsNotFound() {
        testing::MemoryFileSystem fs;
        Fixture f(fs, "C:\\");
        QTest::mouseClick(f.window.btnSourceGame, Qt::LeftButton);
        QTest::mouseClick(f.window.btnPackGame, Qt::LeftButton);
        QCOMPARE(f.window.edtSourceFolder->text(), QStringLiteral("C:\\"));
        QCOMPARE(f.window.edtPackOriginals->text(), QString());
        // One box for each click, in click order, and both fields unchanged. The two texts differ
        // because the first button looks for the game's folder and the second for its module.
        QCOMPARE(f.dialogs.boxes.size(), std::size_t(2));
        QVERIFY2(f.dialogs.boxes[0].second.starts_with("The game was not found: "), f.dialogs.boxes[0].second.c_str());
        QVERIFY2(f.dialogs.boxes[1].second.starts_with("The game's module was not found: "), f.dialogs.boxes[1].second.c_str());
    }

    void packFolderTabTakesSeveralArchivesOfOriginals() {
        PackTabWindow t(2, "mod/s%.wav");
        testing::TempFolder& tmp = t.tmp;
        TfrmMain& window = t.f.window;
        const std::string one = tmp.write("game/One.sga", testing::makeArchive({{"s0.smf", smf::wrap(soundFile(0)), true}}));
        const std::string two = tmp.write("game/Two.sga", testing::makeArchive({{"s1.smf", smf::wrap(soundFile(1)), true}}));
        // One answer that holds two files, as from a dialog where several are picked. The field
        // joins them with "; ".
        t.f.dialogs.openManyAnswers = {{one, two}};
        window.SpeedButton6->click();
        QCOMPARE(t.f.dialogs.opened.back().first, std::string("*.sga"));
        QCOMPARE(window.edtPackOriginals->text().toStdString(), one + "; " + two);
        window.btnPackStart->click();
        const QString log = window.Memo2->toPlainText();
        // s0 has its original in the first archive and s1 in the second, so the count reaches 2
        // when both archives are read; with one alone, the other sound would count as new.
        QVERIFY2(log.contains(QStringLiteral("2 unchanged (not packed)")), qPrintable(log));
    }

    void soundsTabListsFiltersPlaysAndShowsTheWaveform() {
        testing::TempFolder tmp;
        PosixFileSystem fs;
        Fixture f(fs);
        const char* names[] = {"weapons/rifle/kar98_fire_01", "weapons/rifle/kar98_fire_02", "weapons/rifle/m1_garand_fire_01",
                               "weapons/rifle/m1_garand_ping", "weapons/mg/mg42_burst_01", "speech/allies/rifleman/move_01",
                               "speech/allies/rifleman/move_02", "ambience/rain_loop", "vehicles/sherman/engine_idle"};
        unsigned seed = 0;
        for (const char* name : names) {
            const bool shot = std::string(name).find("weapons") != std::string::npos;
            // The seed gives each sound its own length or pitch: the five weapon sounds last 0.8
            // to 1.2 s, and the four others 1.6 s at 380, 420, 460 and 500 Hz.
            tmp.write(std::string("sound/wav/") + name + ".smf", smf::wrap(shapedSound(shot ? 0.8 + 0.1 * seed : 1.6, shot, seed)));
            ++seed;
        }
        f.dialogs.folderAnswers = {tmp / "sound"};
        f.window.SpeedButton1->click();
        f.window.show();
        f.window.PageControl1->setCurrentIndex(3);
        SoundsPage& sounds = *f.window.Sounds;
        // The list is filled while events are processed, so the row count means something once the
        // catalog is ready. The source of this tab was taken over from the first tab's folder.
        QTRY_VERIFY(sounds.logic().catalogReady());
        QCOMPARE(sounds.lvSounds->model()->rowCount(), 9);
        QCOMPARE(sounds.lblSoundsStatus->text(), QStringLiteral("9 sounds"));
        QCOMPARE(sounds.edtSoundsSource->text().toStdString(), tmp / "sound/");

        // Both words must occur somewhere in the path. The two kar98_fire and the m1_garand_fire
        // sounds fit; m1_garand_ping has no "fire", and the rifleman speech has "rifle" but no
        // "fire" either.
        QTest::keyClicks(sounds.edtFilter, QStringLiteral("rifle fire"));
        QCOMPARE(sounds.lvSounds->model()->rowCount(), 3);
        QCOMPARE(sounds.lblSoundsStatus->text(), QStringLiteral("3 of 9 sounds"));
        QTest::keyClick(sounds.edtFilter, Qt::Key_Down);  // into the list, on its first row
        QVERIFY(sounds.lvSounds->hasFocus());
        QCOMPARE(sounds.lvSounds->model()->data(sounds.lvSounds->currentIndex()).toString(), QStringLiteral("kar98_fire_01.smf"));
        QTRY_VERIFY(sounds.logic().waveformColumns(10)[0].high > 0);

        QTest::keyClick(sounds.lvSounds, Qt::Key_Space);
        QCOMPARE(f.audio.starts, 1);
        QCOMPARE(f.audio.rate, 22050u);
        QCOMPARE(sounds.btnPlay->text(), QStringLiteral("Stop"));
        f.audio.play(8000);
        QTRY_VERIFY(sounds.lblPosition->text().startsWith(QStringLiteral("0:00.363 / 0:00.800")));
        if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {  // for the documentation: scripts/screenshots
            QCoreApplication::processEvents();  // grab() draws the widgets as they stand
            f.window.grab().save(QString::fromUtf8(folder) + "/window-sounds.png");
        }
        QTest::keyClick(sounds.lvSounds, Qt::Key_Down);  // while playing, the next row plays
        QCOMPARE(f.audio.starts, 2);
        // Far more samples than any sound here has; the longest has 1.6 x 22050 = 35280. So the
        // sound ends and the button goes back to "Play".
        f.audio.play(1000000);
        QTRY_COMPARE(sounds.btnPlay->text(), QStringLiteral("Play"));  // the end of the sound

        sounds.edtFilter->clear();
        QCOMPARE(sounds.lvSounds->model()->rowCount(), 9);
        sounds.lvSounds->horizontalHeader()->setSortIndicator(6, Qt::DescendingOrder);  // a click on Length
        // With the longest first, the top row is one of the four sounds of 1.6 s. Which of them
        // comes first is left open.
        QCOMPARE(sounds.lvSounds->model()->data(sounds.lvSounds->model()->index(0, 6)).toString(), QStringLiteral("0:01.600"));
        // Larger: the list and the strip grow with the window, the buttons keep to their edges.
        const QSize designPage = f.window.Tab4->size();
        f.window.resize(1024, 700);
        QTRY_COMPARE(f.window.Tab4->width(), designPage.width() + 1024 - kClientSize.width);
        QTRY_VERIFY2(testing::layoutMismatch(*f.window.Tab4, kSoundsTab, designPage).isEmpty(),
                     qPrintable(testing::layoutMismatch(*f.window.Tab4, kSoundsTab, designPage)));
        if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {
            // Sorting may have left another row selected, so the first is chosen and its waveform
            // waited for. Otherwise the picture could show an empty strip.
            sounds.lvSounds->setCurrentIndex(sounds.lvSounds->model()->index(0, 0));
            QTRY_VERIFY(sounds.logic().waveformColumns(10)[0].high > 0);
            QCoreApplication::processEvents();  // grab() draws the widgets as they stand
            f.window.grab().save(QString::fromUtf8(folder) + "/window-sounds-large.png");
        }
    }

    void closingTheWindowDuringARunWaitsForItsEnd() {
        TreeWindow t(5);
        TfrmMain& window = t.f.window;
        bool closedDuringRun = false;
        OnEveryPass closeIt([&] {
            // close() returns false when the window refuses, so the flag stays false and the call
            // is repeated at each pass from f1.wav on. It would turn true if the window closed in
            // the middle of the run.
            if (std::filesystem::exists(t.tmp / "out/f1.wav") && !closedDuringRun) closedDuringRun = window.close();
        });
        window.btnStart->click();
        QVERIFY(!closedDuringRun);
        // The request to close does not act as Abort: all five files are written first. The window
        // is then gone without a further click, so the request was remembered.
        for (int i = 0; i < 5; ++i) QVERIFY(std::filesystem::exists(t.tmp / ("out/f" + std::to_string(i) + ".wav")));
        QVERIFY(!window.isVisible());
    }

    void startFolderFromTheRegistry_data() {
        QTest::addColumn<QString>("value");  // "<none>": key absent, "<dword>": wrong kind
        QTest::addColumn<QString>("shown");
        QTest::newRow("sound folder present") << "C:\\Games\\Game\\" << "C:\\Games\\Game\\ww2\\data\\sound\\wav\\";
        QTest::newRow("no final separator, sound folder present") << "C:\\Games\\Game" << "C:\\Games\\Game\\ww2\\data\\sound\\wav\\";
        // The rows with and without a final separator show two rules. A path extended to the sound
        // folder ends in a separator in either case, while an install folder without a sound
        // folder is shown just as the registry gives it.
        QTest::newRow("install folder only") << "C:\\Games\\Other\\" << "C:\\Games\\Other\\";
        QTest::newRow("install folder only, no final separator") << "C:\\Games\\Other" << "C:\\Games\\Other";
        // Nothing usable in the registry leads to the start folder, here "C:\\". That holds for a
        // folder that does not exist, an empty value, a missing key and a value of the wrong kind.
        QTest::newRow("names no folder") << "C:\\Nowhere\\" << "C:\\";
        QTest::newRow("empty value") << "" << "C:\\";
        QTest::newRow("key absent") << "<none>" << "C:\\";
        QTest::newRow("wrong kind") << "<dword>" << "C:\\";
    }

    void startFolderFromTheRegistry() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        testing::MemoryFileSystem fs;
        fs.addFolder("C:\\Games\\Game\\ww2\\data\\sound\\wav");
        fs.addFolder("C:\\Games\\Other");
        // The registry is read while the window is made, so it is set up first.
        testing::ScriptedRegistry registry;
        // The window is built by hand here, since a Fixture can pass a game's folder or none to
        // its registry but cannot mark the value as the wrong kind.
        testing::ScriptedDialogs dialogs;
        if (value == "<dword>") registry.wrongKind = true;
        else if (value != "<none>") registry.value = value.toStdString();
        TfrmMain window({fs, registry, &dialogs, "C:\\"});
        QCOMPARE(window.edtSourceFolder->text(), shown);
        QCOMPARE(window.PageControl1->currentIndex(), 0);
        // A value of the wrong kind is the one case that is reported. In the others the window
        // opens without a box.
        if (value == "<dword>")
            QCOMPARE(dialogs.boxes, (std::vector<std::pair<std::string, std::string>>{{"error Tamblet", "Invalid data type for 'InstallDir'"}}));
        else
            QVERIFY(dialogs.boxes.empty());
    }

    void opensOnTheGamesSoundFolderFoundInAWinePrefix() {
        testing::TempFolder home;
        const std::string prefix =
            testing::makePrefix(home, ".wine", testing::systemRegWith(R"("InstallDir"="C:\\Games\\CoH")"));
        // The folder is spelled in mixed case, as on a disk where case matters, and the proposal
        // must use this spelling. The registry gives a Windows path, so "C:\\Games\\CoH" has to be
        // turned into the place below drive_c first.
        std::filesystem::create_directories(prefix + "/drive_c/Games/CoH/WW2/Data/Sound/WAV");
        PosixFileSystem fs;
        wine::WineRegistry registry(home.path(), std::nullopt);
        testing::ScriptedDialogs dialogs;
        TfrmMain window({fs, registry, &dialogs, "/home/me/"});
        // The expected path starts from the canonical form of drive_c, so links on the way to it
        // are resolved before comparing.
        QCOMPARE(window.edtSourceFolder->text().toStdString(),
                 std::filesystem::canonical(prefix + "/drive_c").string() + "/Games/CoH/WW2/Data/Sound/WAV/");
        QVERIFY(window.edtSourceFolder->toolTip().contains(QString::fromStdString(prefix)));
        QVERIFY(dialogs.boxes.empty());
    }

    void folderButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer");  // "<cancel>"
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("source") << "SpeedButton1" << "D:\\snd" << "D:\\snd\\" << "<select target folder>";
        QTest::newRow("target") << "SpeedButton2" << "D:\\out" << "C:\\" << "D:\\out\\";
        // A drive root already ends in a separator and must not get a second one; "D:\\out" in the
        // row above does get one.
        QTest::newRow("drive root") << "SpeedButton2" << "C:\\" << "C:\\" << "C:\\";
        QTest::newRow("cancel source") << "SpeedButton1" << "<cancel>" << "C:\\" << "<select target folder>";
        QTest::newRow("cancel target") << "SpeedButton2" << "<cancel>" << "C:\\" << "<select target folder>";
    }

    void folderButtons() {
        QFETCH(QString, button);
        QFETCH(QString, answer);
        QFETCH(QString, source);
        QFETCH(QString, target);
        testing::MemoryFileSystem fs;
        Fixture f(fs, "C:\\");
        // A cancelled dialog is an empty optional, not an empty string. Both fields must then keep
        // the text they had.
        f.dialogs.folderAnswers.push_back(answer == "<cancel>" ? std::nullopt : std::optional(answer.toStdString()));
        // The lookup gives null for a name that is not a QToolButton of the window, so the names
        // in the rows must match the controls.
        f.window.findChild<QToolButton*>(button)->click();
        QCOMPARE(f.dialogs.prompts, (std::vector<std::string>{button == "SpeedButton1" ? "Select folder for .smf files:"
                                                                                       : "Select folder for .wav and .mp3 files:"}));
        QCOMPARE(f.window.edtSourceFolder->text(), source);
        QCOMPARE(f.window.edtTargetFolder->text(), target);
    }

    void fileDialogsOpenWhereTheyAreToldAndOpenAddsWav() {
        testing::TempFolder tmp;
        std::filesystem::create_directories(tmp / "sounds");
        std::filesystem::create_directories(tmp / "mod");
        testing::MemoryFileSystem fs;
        Fixture f(fs);
        QCOMPARE(f.window.OpenDialog->defaultSuffix(), QStringLiteral("wav"));
        QCOMPARE(f.window.SaveDialog->defaultSuffix(), QString());
        // The real dialogs are used here in place of the scripted ones. They look at the real
        // disk, which is why the folders are made in a temp folder although the window itself
        // works on files in memory.
        QtDialogs dialogs(&f.window, f.window.OpenDialog, f.window.SaveDialog);
        const QString startFolder = QDir::currentPath();

        // Each dialog is looked at once it shows, then answered with a name typed without extension.
        QString openedIn;
        // Queued before the dialog opens, because openFile does not return until the dialog is
        // answered. The timer fires inside the dialog's own event loop and answers it there.
        QTimer::singleShot(0, [&] {
            openedIn = f.window.OpenDialog->directory().absolutePath();
            f.window.OpenDialog->selectFile(QStringLiteral("door"));
            // accept() is protected in QFileDialog and public in QDialog, so the call goes through
            // the base class. Being virtual, it still runs the file dialog's version.
            static_cast<QDialog*>(f.window.OpenDialog)->accept();  // as the Open button does
        });
        const auto wav = dialogs.openFile("*.wav", "", tmp / "sounds/");
        QCOMPARE(openedIn, QString::fromStdString(tmp / "sounds"));
        // "door" comes back as "door.wav" through the default suffix. The save dialog has none, as
        // checked above.
        QCOMPARE(QString::fromStdString(wav.value_or("")), QString::fromStdString(tmp / "sounds/door.wav"));

        QString savedIn;
        QTimer::singleShot(0, [&] {
            savedIn = f.window.SaveDialog->directory().absolutePath();
            f.window.SaveDialog->reject();
        });
        QVERIFY(!dialogs.saveFile("*.bsc", "door.bsc", tmp / "mod/"));
        QCOMPARE(savedIn, QString::fromStdString(tmp / "mod"));
        // Opening a dialog in a given folder must not move the working folder of the process, on
        // which relative paths depend.
        QCOMPARE(QDir::currentPath(), startFolder);
    }

    void modTabBuildsTheModAndStartsTheGameThroughWine() {
        // A game inside a Wine prefix: its archive, its module, its program; and a folder of packed sounds.
        testing::TempFolder tmp;
        const std::string game = tmp / "prefix/drive_c/Games/CoH";
        // Original and packed sound have the same path and different content, 300 against 310, so
        // the mod has one sound to replace the game's with.
        tmp.write("originals/sound/wav/weapons/rifle.smf", testing::toneContainer(300));
        tmp.write("prefix/drive_c/Games/CoH/WW2.module",
                  "[global]\r\nModFolder = WW2\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n");
        tmp.write("prefix/drive_c/Games/CoH/RelicCoH.exe", "program");
        PosixFileSystem disk;
        AbortFlag never;
        makeFoldersFor(disk, game + "/WW2/Archives/WW2Sound.sga");
        writeArchive(disk, game + "/WW2/Archives/WW2Sound.sga", filesBelow(disk, tmp / "originals"), {}, never);
        tmp.write("packed/sound/wav/weapons/rifle.smf", testing::toneContainer(310));
        // The stand-in for wine records its folder, its prefix and its arguments.
        const std::string record = tmp / "started.txt";
        // The script writes one line for its folder, one for WINEPREFIX and one for each argument,
        // so an argument that was split or joined would show in the record.
        tmp.write("bin/wine", "#!/bin/sh\n{ pwd; echo \"$WINEPREFIX\"; for a; do echo \"$a\"; done; } > '" + record + "'\n");
        std::filesystem::permissions(tmp / "bin/wine", std::filesystem::perms::owner_all);
        // The folder of the script goes in front, so that "wine" is found there first. The change
        // stays in force for the tests that follow in this process.
        qputenv("PATH", QByteArray::fromStdString(tmp / "bin") + ":" + qgetenv("PATH"));

        Fixture f(disk, tmp.path());
        f.registry.value = game;
        f.window.edtPackTargetFolder->setText(QString::fromStdString(tmp / "packed"));
        f.window.show();
        f.window.PageControl1->setCurrentIndex(4);
        ModPage& mod = *f.window.Mod;
        QCOMPARE(mod.edtModGame->text().toStdString(), game);
        QCOMPARE(mod.edtModSource->text(), QString());  // the third tab's target is proposed only after a run that ended
        mod.edtModSource->setText(QString::fromStdString(tmp / "packed"));
        // The start button stays locked until a mod has been built, and unlocks after the build
        // below.
        QVERIFY(!mod.btnModStart->isEnabled());
        QTest::keyClicks(mod.edtModName, QStringLiteral("MyMod"));
        QTest::mouseClick(mod.btnBuildMod, Qt::LeftButton);
        QTRY_VERIFY(mod.btnModStart->isEnabled());
        QVERIFY2(mod.memModLog->toPlainText().contains(QStringLiteral("checked: 1 file found through MyMod.module in the mod's copies")),
                 qPrintable(mod.memModLog->toPlainText()));
        // The prefix is the folder that holds drive_c, and the program is given by its Windows
        // path, in single quotes so that a shell leaves the backslashes alone. The field, the
        // copied text and the line after reinstalling are all compared with this one string.
        const QString line = QStringLiteral("WINEPREFIX=") + QString::fromStdString(tmp / "prefix") +
                             QStringLiteral(" wine 'C:\\Games\\CoH\\RelicCoH.exe' -dev -mod MyMod");
        QCOMPARE(mod.edtModStart->text(), line);
        QTest::mouseClick(mod.btnModCopy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), line);
        if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {  // for the documentation: scripts/screenshots
            QCoreApplication::processEvents();  // grab() draws the widgets as they stand
            f.window.grab().save(QString::fromUtf8(folder) + "/window-mod.png");
        }

        QTest::mouseClick(mod.btnModStart, Qt::LeftButton);
        // The shell creates the record before the script writes to it, and the game runs as a
        // process of its own. So the test waits first for a file that is not empty and then,
        // below, for the complete text.
        QTRY_VERIFY(std::filesystem::exists(record) && std::filesystem::file_size(record) > 0);
        QTRY_COMPARE(QString::fromStdString(textOf(record)),
                     QString::fromStdString(game + "\n" + tmp / "prefix" + "\nC:\\Games\\CoH\\RelicCoH.exe\n-dev\n-mod\nMyMod\n"));
        // Handed out, removed and installed again, with clicks: the mod chosen in the list.
        QCOMPARE(mod.lvMods->topLevelItemCount(), 1);
        // Export and removal act on the mod chosen in the list, so its row is clicked first. The
        // click goes to the viewport because visualItemRect counts from there.
        QTest::mouseClick(mod.lvMods->viewport(), Qt::LeftButton, {}, mod.lvMods->visualItemRect(mod.lvMods->topLevelItem(0)).center());
        f.dialogs.saveAnswers = {tmp / "MyMod.zip"};
        QTest::mouseClick(mod.btnModExport, Qt::LeftButton);
        // The export runs on after the click, so both the unlocked button and the log line are
        // waited for before the mod is removed.
        QTRY_VERIFY(mod.btnModExport->isEnabled() && mod.memModLog->toPlainText().contains(QStringLiteral("Mod MyMod exported: 4 files")));
        f.dialogs.yesAnswers = {true};
        QTest::mouseClick(mod.btnModRemove, Qt::LeftButton);
        QTRY_COMPARE(mod.lvMods->topLevelItemCount(), 0);
        QVERIFY(!std::filesystem::exists(game + "/MyMod.module"));
        // The mod was removed from the game, so the zip is what it is installed from. Getting the
        // same start line and one row in the list shows that the exported file was enough to bring
        // it back.
        f.dialogs.openAnswers = {tmp / "MyMod.zip"};
        f.dialogs.yesAnswers = {true};
        QTest::mouseClick(mod.btnModInstall, Qt::LeftButton);
        QTRY_COMPARE(mod.lvMods->topLevelItemCount(), 1);
        QTRY_COMPARE(mod.edtModStart->text(), line);
        QCOMPARE(mod.lvMods->topLevelItem(0)->text(1), QStringLiteral("common 1"));
    }

    void packagingButtonWritesBothFiles() {
        testing::MemoryFileSystem fs;
        fs.addFile("C:\\snd\\door.wav", testing::riffFile("door"));
        fs.addFolder("D:\\mod");
        Fixture f(fs, "C:\\");
        f.dialogs.openAnswers = {"C:\\snd\\door.wav"};
        // The dialog is answered with the .bsc path alone. The .smf is written next to it under
        // the same name, and the descriptor is built from the bare name "door".
        f.dialogs.saveAnswers = {"D:\\mod\\door.bsc"};
        f.window.Button1->click();
        QCOMPARE(fs.fileBytes("D:\\mod\\door.smf"), smf::wrap(testing::riffFile("door")));
        QCOMPARE(fs.fileBytes("D:\\mod\\door.bsc"), bsc::buildDescriptor("door"));
        QCOMPARE(f.dialogs.boxes, (std::vector<std::pair<std::string, std::string>>{{"information Information", "Files saved."}}));
    }
};

// Makes main() with a QApplication and runs the slots of the class. The .moc include below is
// needed because a class with Q_OBJECT is declared in a .cpp file: without it the meta-object code
// would be missing when linking.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
