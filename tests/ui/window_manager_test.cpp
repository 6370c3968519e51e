// Facts about the Qt window under a real X11 window manager: maximize and
// restore asked of the window manager (as the title bar's buttons do), not
// set by the program itself. Run by tests/ui/under_window_manager.sh, which
// starts a virtual X server and openbox.
#include <QApplication>
#include <QHeaderView>
#include <QRadioButton>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/ioctl.h>
#include <xcb/xcb.h>

#include <QGuiApplication>

#include "formats/smf.h"
#include "support/hooked_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_audio_out.h"
#include "support/recording_view.h"
#include "support/sga_writer.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"
#include "support/wave_fixture.h"
#include "support/window_driver.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/Main.h"
#include "ui/sounds_tab.h"
#include "layout_check.h"
#include "ui/form_layout.h"

using namespace tamblet;
using namespace tamblet::ui;

namespace {

// Asks the window manager, as wmctrl does, to change the window's maximized state.
bool askWindowManager(const QString& title, const char* action) {
    return QProcess::execute(QStringLiteral("wmctrl"),
                             {QStringLiteral("-r"), title, QStringLiteral("-b"),
                              QLatin1String(action) + QStringLiteral(",maximized_vert,maximized_horz")}) == 0;
}

// Clicks the middle of widget as the X server delivers a user's click: a
// press and a release queued for the window, after which the server has
// handed them on (and Qt's reader has had a moment to take them in).
void clickThroughTheServer(QWidget& window, QWidget& widget) {
    xcb_connection_t* server = xcb_connect(nullptr, nullptr);
    const QPoint at = widget.mapTo(&window, widget.rect().center());
    for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        xcb_button_press_event_t event{};
        event.response_type = type;
        event.detail = 1;  // the left button
        event.event = static_cast<xcb_window_t>(window.winId());
        event.root = xcb_setup_roots_iterator(xcb_get_setup(server)).data->root;
        event.event_x = static_cast<std::int16_t>(at.x());
        event.event_y = static_cast<std::int16_t>(at.y());
        event.same_screen = 1;
        event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        xcb_send_event(server, 0, event.event, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                       reinterpret_cast<const char*>(&event));
    }
    free(xcb_get_input_focus_reply(server, xcb_get_input_focus(server), nullptr));  // the server has them
    xcb_disconnect(server);
    // Until the program's own connection has read them (Qt reads it on a thread of its own); what
    // they do, the caller waits for.
    const int ours = xcb_get_file_descriptor(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
    testing::waitUntil([ours] {
        int pending = 0;
        return ::ioctl(ours, FIONREAD, &pending) != 0 || pending == 0;
    }, {}, std::chrono::milliseconds(500));
}

// The same at a point of the window.
void clickThroughTheServerAt(QWidget& window, QPoint at) {
    QWidget* target = window.childAt(at);
    if (target == nullptr) return;
    QWidget spot;  // a stand-in of no size: clickThroughTheServer clicks the middle of the widget given
    const QPoint inTarget = target->mapFrom(&window, at);
    spot.setParent(target);
    spot.setGeometry(inTarget.x(), inTarget.y(), 1, 1);
    clickThroughTheServer(window, spot);
    spot.setParent(nullptr);
}

// Keys pressed as the keyboard sends them ("Tab", "ctrl+Tab", "shift+Tab", "Return", "ctrl+a").
void pressKeys(const QString& keys) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20"), keys});
}

QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return QStringLiteral("<none>");
    return focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className()) : focus->objectName();
}


// The Qt window as the shared scenarios drive it: keys through the X server
// (xdotool), as the keyboard sends them, and Qt's own event loop.
class QtDriver final : public testing::WindowDriver {
public:
    QtDriver(TfrmMain& window, testing::ScriptedDialogs& dialogs, testing::RecordingAudioOut& audio)
        : window_(window), dialogs_(dialogs), audio_(audio) {}
    testing::ScriptedDialogs& dialogs() override { return dialogs_; }
    testing::RecordingAudioOut& audio() override { return audio_; }
    void press(testing::Key key, int times) override {
        const char* names[] = {"Tab", "shift+Tab", "ctrl+Tab", "ctrl+shift+Tab", "Return", "Escape", "Down", "ctrl+a"};
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")};
        for (int i = 0; i < times; ++i) arguments << QLatin1String(names[static_cast<int>(key)]);
        QProcess::execute(QStringLiteral("xdotool"), arguments);
    }
    void click(const std::string& control) override { clickThroughTheServer(window_, *widget(control)); }
    void focusOn(const std::string& control) override { widget(control)->setFocus(Qt::MouseFocusReason); }
    void setText(const std::string& control, const std::string& text) override {
        if (auto* field = qobject_cast<QLineEdit*>(widget(control))) field->setText(QString::fromStdString(text));
        else if (auto* log = qobject_cast<QPlainTextEdit*>(widget(control))) log->setPlainText(QString::fromStdString(text));
    }
    std::string text(const std::string& control) override {
        QWidget* shown = widget(control);
        if (auto* field = qobject_cast<QLineEdit*>(shown)) return field->text().toStdString();
        if (auto* log = qobject_cast<QPlainTextEdit*>(shown)) return log->toPlainText().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(shown)) return button->text().toStdString();
        if (auto* label = qobject_cast<QLabel*>(shown)) return label->text().toStdString();
        return {};
    }
    bool enabled(const std::string& control) override { return widget(control)->isEnabled(); }
    bool chosenIfRadio(const std::string& control) override {
        const auto* radio = qobject_cast<QRadioButton*>(widget(control));
        return radio == nullptr || radio->isChecked();
    }
    std::string focus() override {
        const QString name = focusName();
        if (name == QStringLiteral("qt_tabwidget_tabbar")) return kTabBar;
        return name == QStringLiteral("<none>") ? std::string() : name.toStdString();
    }
    int currentTab() override { return window_.PageControl1->currentIndex(); }
    int selectedSounds() override { return static_cast<int>(window_.Sounds->lvSounds->selectionModel()->selectedRows().size()); }
    SoundsTab& soundsTab() override { return window_.Sounds->logic(); }
    bool tabBarIsAStop() const override { return true; }
    void requestClose() override { window_.close(); }
    bool closed() override { return !window_.isVisible(); }
    void pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

private:
    QWidget* widget(const std::string& control) {
        QWidget* found = window_.findChild<QWidget*>(QString::fromStdString(control));
        if (found == nullptr) throw std::runtime_error("no control called " + control);
        return found;
    }
    TfrmMain& window_;
    testing::ScriptedDialogs& dialogs_;
    testing::RecordingAudioOut& audio_;
};
}  // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

private slots:
    void maximizeAndRestoreThroughTheWindowManager() {
        testing::MemoryFileSystem fs;
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs dialogs;
        TfrmMain window({fs, registry, &dialogs, "/home/me/"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window manager has taken the window when wmctrl can find it.
        QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute(QStringLiteral("wmctrl"), {QStringLiteral("-l")}) == 0 &&
                                     askWindowManager(window.windowTitle(), "remove"),
                                 10000);
        QTRY_COMPARE(window.size(), QSize(742, 533));
        const QSize designPage = window.Tab1->size();
        for (const auto& [page, table] : {std::pair<QWidget*, std::span<const ControlLayout>>{window.Tab1, kExtractionTab},
                                          {window.Tab2, kPackagingTab}})
            QVERIFY2(testing::layoutMismatch(*page, table, designPage).isEmpty(),
                     qPrintable(testing::layoutMismatch(*page, table, designPage)));

        QVERIFY(askWindowManager(window.windowTitle(), "add"));
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized() && window.width() > 742 && window.height() > 533, 10000);
        QTRY_VERIFY(window.Tab1->width() > designPage.width() && window.Tab1->height() > designPage.height());
        QCOMPARE(window.PageControl1->geometry(), window.rect());
        QTRY_VERIFY2(testing::layoutMismatch(*window.Tab1, kExtractionTab, designPage).isEmpty(),
                     qPrintable(testing::layoutMismatch(*window.Tab1, kExtractionTab, designPage)));
        window.PageControl1->setCurrentIndex(2);
        QTRY_VERIFY2(testing::layoutMismatch(*window.Tab3, kPackFolderTab, designPage).isEmpty(),
                     qPrintable(testing::layoutMismatch(*window.Tab3, kPackFolderTab, designPage)));
        window.PageControl1->setCurrentIndex(0);

        QVERIFY(askWindowManager(window.windowTitle(), "remove"));
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(742, 533), 10000);
        QTRY_COMPARE(window.Tab1->size(), designPage);
        QVERIFY2(testing::layoutMismatch(*window.Tab1, kExtractionTab, designPage).isEmpty(),
                 qPrintable(testing::layoutMismatch(*window.Tab1, kExtractionTab, designPage)));
        QCOMPARE(window.btnStart->geometry(), QRect(561, 464, 75, 25));
    }

    // With the pump's real interval: an Abort clicked while a file is written
    // is taken in right after that file, and never after the run, when the
    // button would read "Close" again and close the window.
    void theSoundsTabTakesTypingAtOnceWhenItOpens() {
        testing::MemoryFileSystem fs;
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs dialogs;
        testing::RecordingAudioOut audio;
        for (const char* name : {"weapons\\kar98_fire", "ambience\\rain_loop", "speech\\move"})
            fs.addFile(std::string("C:\\sound\\") + name + ".smf", smf::wrap(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}));
        TfrmMain window({fs, registry, &dialogs, "/home/me/", &audio});
        window.edtSourceFolder->setText(QStringLiteral("C:\\sound\\"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // A click on the tab's header, through the server; then keys typed as the keyboard sends them.
        QTabBar* bar = window.PageControl1->tabBar();
        const QPoint header = bar->mapTo(&window, bar->tabRect(3).center());
        clickThroughTheServerAt(window, header);
        QTRY_VERIFY(window.Sounds->logic().catalogReady());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.Sounds->edtFilter));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                                              QStringLiteral("rain")}),
                 0);
        QTRY_COMPARE(window.Sounds->edtFilter->text(), QStringLiteral("rain"));
        QTRY_COMPARE(window.Sounds->lvSounds->model()->rowCount(), 1);
    }

    void theSoundsTabShowsWhileTheGameIsOpenedAndExtractsWithACountAndAbort() {
        testing::MemoryFileSystem disk;
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs dialogs;
        testing::RecordingAudioOut audio;
        std::vector<testing::ArchiveMember> members;
        for (int i = 0; i < 3000; ++i)
            members.push_back({"sound\\s" + std::to_string(10000 + i) + ".smf", smf::wrap(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}), false});
        disk.addFile("C:\\Game\\WW2\\Archives\\Sound.sga", testing::makeArchive(members));
        disk.addFolder("D:\\out");
        registry.value = "C:\\Game";
        // The game's archive is held shut until the test has looked at the window.
        testing::HookedFileSystem fs(disk);
        std::atomic<bool> held{true}, waiting{false}, onTheWindowsThread{false};
        const std::thread::id windowThread = std::this_thread::get_id();
        fs.beforeEachOpen = [&](const std::string& path) {
            if (path.find("Sound.sga") == std::string::npos) return;
            waiting = true;
            if (std::this_thread::get_id() == windowThread) onTheWindowsThread = true;
            testing::waitUntil([&] { return !held; }, {}, std::chrono::seconds(5));
        };
        TfrmMain window({fs, registry, &dialogs, "/home/me/", &audio});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());  // placed by the window manager: the click lands on it
        QTabBar* bar = window.PageControl1->tabBar();
        const QPoint header = bar->mapToGlobal(bar->tabRect(3).center());
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(header.x()),
                                                              QString::number(header.y()), QStringLiteral("click"), QStringLiteral("1")}),
                 0);
        QTRY_VERIFY2(waiting, qPrintable(QString("tab %1, status %2, source %3").arg(window.PageControl1->currentIndex()).arg(window.Sounds->lblSoundsStatus->fullText(), window.Sounds->edtSoundsSource->text())));
        QVERIFY2(held && !onTheWindowsThread, "the archive is opened on the catalog's thread");
        QTRY_VERIFY(window.Sounds->lvSounds->isVisible());
        QCOMPARE(window.Sounds->lblSoundsStatus->fullText(), QStringLiteral("Searching sounds..."));
        held = false;
        SoundsTab& logic = window.Sounds->logic();
        QTRY_VERIFY(logic.catalogReady());

        // All 3000 selected, extracted, and aborted with the same button.
        window.Sounds->lvSounds->selectAll();
        int written = 0;
        bool seenCounting = false;
        std::atomic<bool> countShown{false};
        fs.afterEachWrite = [&](const std::string&) {
            if (++written != 200) return;
            // The click once the window has shown the count, and until the window's thread has taken it in.
            testing::waitUntil([&] { return countShown.load(); }, {}, std::chrono::seconds(10));
            seenCounting = window.Sounds->btnExtractSelected->text() == QStringLiteral("Abort");
            clickThroughTheServer(window, *window.Sounds->btnExtractSelected);
            testing::waitUntil([&] { return logic.extractionAborting(); }, {}, std::chrono::seconds(10));
        };
        dialogs.folderAnswers = {"D:\\out"};
        clickThroughTheServer(window, *window.Sounds->btnExtractSelected);
        QString status;
        testing::waitUntil([&] {
            if (logic.extracting() && !logic.extractionAborting()) {
                status = window.Sounds->lblSoundsStatus->fullText();
                countShown = status.startsWith(QStringLiteral("Extracting "));
            }
            return !dialogs.boxes.empty();
        }, [] { QCoreApplication::processEvents(); }, std::chrono::seconds(30));
        QVERIFY(seenCounting);
        QVERIFY2(status.startsWith("Extracting ") && status.endsWith(" of 3000..."), qPrintable(status));
        QCOMPARE(dialogs.boxes.size(), std::size_t(1));
        const std::string& box = dialogs.boxes[0].second;
        QVERIFY2(box.find("; aborted: ") != std::string::npos, box.c_str());
        QVERIFY2(std::count(box.begin(), box.end(), '\n') <= 30, "a screenful");
        QVERIFY(written < 3000);
        QCOMPARE(window.Sounds->btnExtractSelected->text(), QStringLiteral("Extract selected..."));
    }

    // Types into the dialog that opens next, as the keyboard does, once it has
    // the focus: typed (xdotool type), or keys (xdotool key), then Return.
    static void answerTheNextFileDialog(const QString& typed, const QStringList& keys = {}) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, typed, keys] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || !dialog->isActiveWindow() || QApplication::focusWidget() == nullptr) return;
            poll->stop();
            poll->deleteLater();
            // Keys typed while the dialog still lists its folder are overwritten by its completion.
            const auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            testing::waitUntil([list] { return list == nullptr || list->model()->rowCount(list->rootIndex()) > 0; },
                               [] { QCoreApplication::processEvents(); }, std::chrono::seconds(3));
            if (!typed.isEmpty())
                QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), typed});
            QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys + QStringList{QStringLiteral("Return")});
        });
        poll->start(50);
    }

    void restorePutsBackTheRunChosenFromAListOfRuns() {
        testing::MemoryFileSystem fs;
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs scripted;
        fs.addFile("C:\\out\\a.wav", std::vector<std::uint8_t>{3});
        fs.addFile("C:\\out\\.tamblet-backup\\20261201-100000\\a.wav", std::vector<std::uint8_t>{1});
        fs.addFile("C:\\out\\.tamblet-backup\\20261202-100000\\a.wav", std::vector<std::uint8_t>{2});
        TfrmMain window({fs, registry, &scripted, "/home/me/"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());

        // The list of runs itself, answered with the keys: up from the last, Enter.
        QtDialogs dialogs(&window, window.OpenDialog, window.SaveDialog);
        answerTheNextFileDialog(QString(), {QStringLiteral("Up")});
        const std::optional<int> chosen = dialogs.chooseItem("Restore", "Put back the files replaced by the run of:",
                                                             {"20261201-100000  1 file", "20261202-100000  1 file", "20261203-100000  1 file"}, 2);
        QCOMPARE(chosen, std::optional<int>(1));

        // The button, clicked as a user does.
        window.PageControl1->setCurrentIndex(3);
        QTRY_VERIFY(window.Sounds->btnRestore->isVisible());
        scripted.folderAnswers = {"C:\\out"};
        scripted.chooseAnswers = {0};
        clickThroughTheServer(window, *window.Sounds->btnRestore);
        QTRY_COMPARE(scripted.boxes.size(), std::size_t(1));
        QCOMPARE(fs.fileBytes("C:\\out\\a.wav"), std::vector<std::uint8_t>{1});
        QCOMPARE(scripted.boxes[0].first, std::string("information Restore"));
    }

    void theArchivePickersAddSgaAndTakeSeveral() {
        testing::TempFolder tmp;
        for (const char* name : {"Stored.sga", "One.sga", "Two.sga", "Stored.wav"}) tmp.write(name, std::vector<std::uint8_t>{1});
        testing::MemoryFileSystem fs;
        testing::ScriptedRegistry registry;
        TfrmMain window({fs, registry, nullptr, "/home/me/"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtDialogs dialogs(&window, window.OpenDialog, window.SaveDialog);
        answerTheNextFileDialog(QStringLiteral("Stored"));
        QCOMPARE(dialogs.openFiles("*.sga", tmp.path()), (std::vector<std::string>{tmp / "Stored.sga"}));
        answerTheNextFileDialog(QStringLiteral("\"One.sga\" \"Two.sga\""));
        QCOMPARE(dialogs.openFiles("*.sga", tmp.path()), (std::vector<std::string>{tmp / "One.sga", tmp / "Two.sga"}));
        answerTheNextFileDialog(QStringLiteral("Stored"));
        QCOMPARE(dialogs.openFile("*.sga", "", tmp.path()).value_or(""), tmp / "Stored.sga");
    }

    void editsAreKeptAndTheThirdTabFollowsWhatTheUserDoes() {
        testing::MemoryFileSystem fs;
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs dialogs;
        const auto sound = [](std::uint8_t value) { return std::vector<std::uint8_t>{'R', 'I', 'F', 'F', value}; };
        fs.addFile("C:\\game\\a.smf", smf::wrap(sound(1)));
        fs.addFile("D:\\out\\a.wav", sound(9));  // the user's edit
        fs.addFolder("D:\\other");
        fs.addFolder("D:\\mine");
        fs.addFolder("D:\\empty");
        fs.addFolder("D:\\packed");
        TfrmMain window({fs, registry, &dialogs, "/home/me/"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // The third tab's source follows the first tab's target until a source of its own is picked.
        // (Each click has been taken in once its folder browser has had its answer.)
        dialogs.folderAnswers = {"C:\\game\\", "D:\\other\\", "D:\\out\\", "D:\\mine\\", "D:\\out\\"};
        for (QWidget* button : {window.SpeedButton1, window.SpeedButton2, window.SpeedButton2}) {
            const std::size_t left = dialogs.folderAnswers.size();
            clickThroughTheServer(window, *button);
            QTRY_COMPARE(dialogs.folderAnswers.size(), left - 1);
        }
        QCOMPARE(window.edtPackSourceFolder->text(), QStringLiteral("D:\\out\\"));
        window.PageControl1->setCurrentIndex(2);
        clickThroughTheServer(window, *window.SpeedButton3);
        QTRY_COMPARE(dialogs.folderAnswers.size(), std::size_t(1));
        window.PageControl1->setCurrentIndex(0);
        clickThroughTheServer(window, *window.SpeedButton2);
        QTRY_COMPARE(dialogs.folderAnswers.size(), std::size_t(0));
        QCOMPARE(window.edtPackSourceFolder->text(), QStringLiteral("D:\\mine\\"));

        // Extracting again over an edit keeps it.
        clickThroughTheServer(window, *window.btnStart);
        QTRY_VERIFY(window.Memo->toPlainText().contains("Finished."));
        QCOMPARE(fs.fileBytes("D:\\out\\a.wav"), sound(1));
        bool kept = false;
        for (const std::string& file : fs.allFiles())  // as the file system keeps them: upper case
            kept |= file.find(".TAMBLET-BACKUP") != std::string::npos && fs.fileBytes(file) == sound(9);
        std::string files;
        for (const std::string& file : fs.allFiles()) files += file + " ";
        QVERIFY2(kept, qPrintable(QString::fromStdString("the edit is in the backup folder: " + files)));

        // Originals pasted with quotes, as Explorer copies a path; an empty folder of them is said to be empty.
        window.PageControl1->setCurrentIndex(2);
        dialogs.folderAnswers = {"D:\\packed\\"};
        clickThroughTheServer(window, *window.SpeedButton4);
        QTRY_COMPARE(dialogs.folderAnswers.size(), std::size_t(0));
        clickThroughTheServer(window, *window.edtPackOriginals);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.edtPackOriginals));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                                                              QStringLiteral("\"D:\\empty\\\"")}),
                 0);
        QTRY_COMPARE(window.edtPackOriginals->text(), QStringLiteral("\"D:\\empty\\\""));
        fs.addFile("D:\\mine\\b.wav", std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
        clickThroughTheServer(window, *window.btnPackStart);
        QTRY_VERIFY(window.Memo2->toPlainText().contains("Finished."));
        QCOMPARE(window.edtPackOriginals->text(), QStringLiteral("D:\\empty\\"));
        QVERIFY2(window.Memo2->toPlainText().contains("The originals hold no .smf, .wav or .mp3 file: every sound counts as new."),
                 qPrintable(window.Memo2->toPlainText()));
    }

    void aLongStatusEndsInAnEllipsisAndShowsWholeAsItsTooltip() {
        testing::MemoryFileSystem fs;
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs dialogs;
        testing::RecordingAudioOut audio;
        audio.deviceReason = "no sound output device was found; the sound server at unix:/run/user/1000/pulse/native "
                             "refused the connection, and no other device is configured on this machine";
        fs.addFile("C:\\sound\\a.smf", smf::wrap(testing::pcmWave(2205, 22050, [](std::uint32_t i) { return static_cast<std::int16_t>(i * 7); })));
        TfrmMain window({fs, registry, &dialogs, "/home/me/", &audio});
        window.edtSourceFolder->setText(QStringLiteral("C:\\sound\\"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.PageControl1->setCurrentIndex(3);
        QTRY_VERIFY(window.Sounds->logic().catalogReady());
        window.Sounds->lvSounds->selectRow(0);
        clickThroughTheServer(window, *window.Sounds->btnPlay);
        ElidedLabel* status = window.Sounds->lblSoundsStatus;
        QTRY_VERIFY2(status->toolTip().contains("no other device is configured on this machine"), qPrintable(status->text()));
        QVERIFY2(status->text().endsWith(QChar(0x2026)), qPrintable(status->text()));
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->contentsRect().width());
    }

    void theSelectionFollowsItsSoundThroughASortAndAFilter() {
        testing::MemoryFileSystem fs;
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs dialogs;
        testing::RecordingAudioOut audio;
        int length = 1;
        for (const char* name : {"weapons\\kar98_fire", "ambience\\rain_loop", "speech\\move"})
            fs.addFile(std::string("C:\\sound\\") + name + ".smf",
                       smf::wrap(testing::pcmWave(2205 * (length++ % 3 + 1), 22050, [](std::uint32_t i) { return static_cast<std::int16_t>(i * 31); })));
        TfrmMain window({fs, registry, &dialogs, "/home/me/", &audio});
        window.edtSourceFolder->setText(QStringLiteral("C:\\sound\\"));
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.PageControl1->setCurrentIndex(3);
        QTRY_VERIFY(window.Sounds->logic().catalogReady());
        QTableView* list = window.Sounds->lvSounds;
        SoundsTab& logic = window.Sounds->logic();
        const auto selectedName = [&] {
            const QModelIndexList rows = list->selectionModel()->selectedRows();
            return rows.size() == 1 ? list->model()->index(rows[0].row(), 0).data().toString() : QString();
        };
        // A click on rain_loop's row, then on the Length column's header: the selection stays on rain_loop.
        const int rain = [&] {
            for (int row = 0; row < list->model()->rowCount(); ++row)
                if (list->model()->index(row, 0).data().toString() == "rain_loop.smf") return row;
            return -1;
        }();
        QVERIFY(rain >= 0);
        const QRect cell = list->visualRect(list->model()->index(rain, 0));
        clickThroughTheServerAt(window, list->viewport()->mapTo(&window, cell.center()));
        QTRY_COMPARE(selectedName(), QStringLiteral("rain_loop.smf"));
        QTRY_VERIFY(!logic.waveformColumns(10).empty() && logic.waveformColumns(10)[0].high > 0);
        QHeaderView* header = list->horizontalHeader();
        list->scrollTo(list->model()->index(0, 6));
        const QPoint lengthHeader = header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(6) + 10, header->height() / 2));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(lengthHeader.x()),
                                                              QString::number(lengthHeader.y()), QStringLiteral("click"), QStringLiteral("1")}),
                 0);
        QTRY_COMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("move.smf"));  // the shortest first
        QCOMPARE(selectedName(), QStringLiteral("rain_loop.smf"));
        QCOMPARE(list->model()->index(2, 0).data().toString(), QStringLiteral("rain_loop.smf"));
        QVERIFY(window.Sounds->btnPlay->isEnabled());
        QVERIFY(logic.waveformColumns(10)[0].high > 0);

        // Filtered out: nothing of it stays; the first sound found is the current one, so that Space plays it.
        clickThroughTheServer(window, *window.Sounds->edtFilter);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                                                              QStringLiteral("fire")}),
                 0);
        QTRY_COMPARE(list->model()->rowCount(), 1);
        const QString found = list->model()->index(0, 0).data().toString();
        QVERIFY2(found != QStringLiteral("rain_loop.smf"), qPrintable(found));
        QTRY_COMPARE(selectedName(), found);
        QVERIFY(window.Sounds->btnPlay->isEnabled());
        QTRY_VERIFY2(window.Sounds->lblPosition->text().startsWith(QStringLiteral("0:00.000 / ")),
                     qPrintable(window.Sounds->lblPosition->text()));  // its own length, nothing played
    }

    // The third tab's source holds an edit of one sound: the Sounds tab marks
    // it, B in the list and the A/B button switch what is heard on one
    // device, a click in the lower strip plays the edit from there, and
    // "edited only" keeps its row alone.
    void anEditIsHeardInTurnWithItsOriginalThroughKeysAndClicks() {
        testing::MemoryFileSystem fs;
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs dialogs;
        testing::RecordingAudioOut audio;
        // Shots that die away; the edit louder, longer and cut off before its end (a click).
        const auto shot = [](double level, double seconds, double cutAt) {
            const auto frames = static_cast<std::uint32_t>(22050 * seconds);
            return testing::pcmWave(frames, 22050, [=](std::uint32_t i) {
                const double left = 1.0 - static_cast<double>(i) / (22050 * cutAt);
                return static_cast<std::int16_t>(level * left * std::sin(i * 2 * M_PI * 220 / 22050));
            });
        };
        fs.addFile("C:\\sound\\weapons\\rifle.smf", smf::wrap(shot(12000, 0.5, 0.5)));
        fs.addFile("C:\\sound\\weapons\\mg42.smf", smf::wrap(shot(12000, 0.5, 0.5)));
        fs.addFile("C:\\edits\\weapons\\rifle.wav", shot(30000, 0.652, 1.0));
        TfrmMain window({fs, registry, &dialogs, "/home/me/", &audio});
        window.edtSourceFolder->setText(QStringLiteral("C:\\sound\\"));
        window.edtPackSourceFolder->setText(QStringLiteral("C:\\edits"));
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.PageControl1->setCurrentIndex(3);
        SoundsTab& logic = window.Sounds->logic();
        QTRY_VERIFY_WITH_TIMEOUT(logic.catalogReady() && !logic.checkingEdits() && logic.cell(1, kChecksColumn) != "", 20000);
        QCOMPARE(window.Sounds->edtEdits->text(), QStringLiteral("C:\\edits"));
        QTableView* list = window.Sounds->lvSounds;
        QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("rifle.smf"));
        QCOMPARE(list->model()->index(1, kEditColumn).data().toString(), QStringLiteral("same"));
        QCOMPARE(list->model()->index(1, kChecksColumn).data().toString(), QStringLiteral("click end, longer"));
        QCOMPARE(list->model()->index(0, kEditColumn).data().toString(), QString());

        const QRect cell = list->visualRect(list->model()->index(1, 0));
        clickThroughTheServerAt(window, list->viewport()->mapTo(&window, cell.center()));
        QTRY_VERIFY(!logic.editWaveformColumns(10).empty());
        QVERIFY(window.Sounds->btnAB->isEnabled());
        QTRY_VERIFY(window.Sounds->lblCompare->fullText().startsWith(QStringLiteral("A (original): ")));
        // The original's figures, the edit's, and the checks, each on a line of its own, whole at the window's first size.
        QCOMPARE(window.Sounds->lblCompare->fullText().count(QLatin1Char('\n')), 2);
        QVERIFY2(window.Sounds->lblCompare->text() == window.Sounds->lblCompare->fullText(), qPrintable(window.Sounds->lblCompare->text()));
        // B: the pair starts with the edit heard; B again: the original, on the same device.
        pressKeys(QStringLiteral("b"));
        QTRY_VERIFY(logic.hearingEdit() && audio.starts == 1);
        QCOMPARE(window.Sounds->lblSoundsStatus->fullText(), QStringLiteral("Playing B, the edit: C:\\edits\\weapons\\rifle.wav"));
        audio.play(2205);
        pressKeys(QStringLiteral("b"));
        QTRY_VERIFY(!logic.hearingEdit());
        QCOMPARE(audio.starts, 1);
        QCOMPARE(window.Sounds->lblSoundsStatus->fullText(), QStringLiteral("Playing A, the original"));
        clickThroughTheServer(window, *window.Sounds->btnAB);
        QTRY_VERIFY(logic.hearingEdit());
        QCOMPARE(audio.starts, 1);
        // A click in the upper strip plays the original from there, in the lower one the edit.
        WaveformStrip* strip = window.Sounds->pbWaveform;
        clickThroughTheServerAt(window, strip->mapTo(&window, QPoint(strip->width() / 2, 6)));
        QTRY_VERIFY(!logic.hearingEdit() && audio.starts == 2);
        clickThroughTheServerAt(window, strip->mapTo(&window, QPoint(strip->width() / 2, strip->height() - 6)));
        QTRY_VERIFY(logic.hearingEdit() && audio.starts == 3);
        QVERIFY(std::abs(logic.playedFraction() - 0.5) < 0.05);
        if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {  // for the documentation: scripts/screenshots
            audio.play(3000);
            QCoreApplication::processEvents();  // grab() draws the widgets as they stand
            window.grab().save(QString::fromUtf8(folder) + QStringLiteral("/window-ab.png"));
        }
        logic.stop();
        clickThroughTheServer(window, *window.Sounds->chkEditedOnly);
        QTRY_COMPARE(list->model()->rowCount(), 1);
    }

    // Keyboard alone: Ctrl+Tab goes from tab to tab; on each, Tab walks every
    // control a user works with in the design's order, past the page's tab
    // header and round to the first again (no list or log keeps it), and
    // Shift+Tab walks back. Enter in a field presses the tab's main button.
    // The scenarios both windows share, through the X server.
    void sharedScenario_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < testing::windowScenarios().size(); ++i)
            QTest::newRow(testing::windowScenarios()[i].name) << static_cast<int>(i);
    }
    void sharedScenario() {
        QFETCH(int, index);
        const testing::Scenario& scenario = testing::windowScenarios()[static_cast<std::size_t>(index)];
        testing::MemoryFileSystem fs;
        scenario.files(fs);
        testing::ScriptedRegistry registry;
        testing::ScriptedDialogs dialogs;
        testing::RecordingAudioOut audio;
        TfrmMain window({fs, registry, &dialogs, "/home/me/", &audio});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
        QtDriver driver(window, dialogs, audio);
        testing::Findings found;
        scenario.run(driver, fs, found);
        QString wrong;
        for (const std::string& what : found.wrong) wrong += QStringLiteral("\n  ") + QString::fromStdString(what);
        QVERIFY2(found.wrong.empty(), qPrintable(wrong));
    }

    // Closing the window while "Extract selected" runs, or just after it ended:
    // the extraction is aborted and waited for, and the window closes.
    void closingDuringOrRightAfterExtractSelectedAbortsItAndCloses() {
        for (const bool duringIt : {true, false}) {
            testing::MemoryFileSystem disk;
            const int total = duringIt ? 3000 : 3;
            for (int i = 0; i < total; ++i)
                disk.addFile("C:\\sound\\s" + std::to_string(10000 + i) + ".smf", smf::wrap(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}));
            disk.addFolder("D:\\out");
            testing::HookedFileSystem fs(disk);
            std::atomic<int> written{0};
            {
                testing::ScriptedRegistry registry;
                testing::ScriptedDialogs dialogs;
                testing::RecordingAudioOut audio;
                TfrmMain window({fs, registry, &dialogs, "/home/me/", &audio});
                window.edtSourceFolder->setText(QStringLiteral("C:\\sound\\"));
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                window.PageControl1->setCurrentIndex(3);
                QTRY_VERIFY(window.Sounds->logic().catalogReady());
                window.Sounds->lvSounds->selectAll();
                const QString title = window.windowTitle();
                fs.afterEachWrite = [&written, title, duringIt, total](const std::string&) {
                    // The title bar's close, asked of the window manager as its button does.
                    if (++written == (duringIt ? 200 : total))
                        QProcess::startDetached(QStringLiteral("wmctrl"), {QStringLiteral("-c"), title});
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a disk's pace
                };
                dialogs.folderAnswers = {"D:\\out"};
                window.Sounds->btnExtractSelected->click();
                QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
                if (duringIt) QVERIFY2(written < total, "aborted");
                QVERIFY(!window.Sounds->logic().extracting());
            }
            const int settled = written;
            QTest::qWait(100);
            QCOMPARE(int(written), settled);
        }
    }

    void abortClickedDuringAFileIsTakenInAfterIt() {
        for (const int files : {3000, 4}) {
            testing::MemoryFileSystem fs;
            testing::ScriptedRegistry registry;
            testing::ScriptedDialogs dialogs;
            for (int i = 0; i < files; ++i)
                fs.addFile("C:\\game\\f" + std::to_string(10000 + i) + ".smf", smf::wrap(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}));
            fs.addFolder("D:\\out");
            TfrmMain window({fs, registry, &dialogs, "/home/me/"});
            window.edtSourceFolder->setText(QStringLiteral("C:\\game\\"));
            window.edtTargetFolder->setText(QStringLiteral("D:\\out\\"));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            int written = 0;
            fs.afterEachWrite([&](const std::string&) {
                if (++written == 2) clickThroughTheServer(window, *window.btnClose);
            });
            window.btnStart->click();
            QVERIFY2(written == 2 || written == 3,
                     qPrintable(QString("clicked during file 2 of %1, %2 written").arg(files).arg(written)));
            QVERIFY2(window.isVisible(), "the click was Abort, not Close");
            QCOMPARE(window.btnClose->text(), QStringLiteral("Close"));
            QVERIFY(window.Memo->toPlainText().contains("Finished."));
        }
    }
};

QTEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
