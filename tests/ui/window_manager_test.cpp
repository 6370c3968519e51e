// Facts about the Qt window under a real X11 window manager: maximize and
// restore asked of the window manager (as the title bar's buttons do), not
// set by the program itself. Run by tests/ui/under_window_manager.sh, which
// starts a virtual X server and openbox.
#include <QApplication>
#include <QProcess>
#include <QtTest>

#include "support/memory_file_system.h"
#include "support/recording_view.h"
#include "ui/qt/Main.h"
#include "layout_check.h"

using namespace tamblet;
using namespace tamblet::ui;

namespace {

// Asks the window manager, as wmctrl does, to change the window's maximized state.
bool askWindowManager(const QString& title, const char* action) {
    return QProcess::execute(QStringLiteral("wmctrl"),
                             {QStringLiteral("-r"), title, QStringLiteral("-b"),
                              QLatin1String(action) + QStringLiteral(",maximized_vert,maximized_horz")}) == 0;
}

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
};

QTEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
