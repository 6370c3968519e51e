// Benchmark harness (not a product option): the window extracts SOURCE into
// TARGET offscreen, as a user's click on Start would, and prints the seconds
// from the click until the job has finished.
//   usage: QT_QPA_PLATFORM=offscreen tamblet-window-bench SOURCE TARGET
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "platform/posix_file_system.h"
#include "ui/qt/Main.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tamblet-window-bench SOURCE TARGET\n");
        return 2;
    }
    tamblet::PosixFileSystem fileSystem;
    tamblet::NoRegistry registry;
    tamblet::ui::TfrmMain window({fileSystem, registry, nullptr, argv[1]});
    window.edtTargetFolder->setText(QString::fromLocal8Bit(argv[2]));
    window.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    window.btnStart->click();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%.3f\n", seconds);
    return window.Memo->toPlainText().contains(QStringLiteral("Files skipped")) ? 1 : 0;
}
