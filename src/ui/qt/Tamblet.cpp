// Program start of the window: application title "Tamblet", the main window,
// the event loop until it closes.
#include <QApplication>

#include <cstdio>

#include "ui/qt/display_check.h"

#include "platform/native.h"
#include "ui/qt/Main.h"

int main(int argc, char** argv) {
    if (!tamblet::displayAvailable()) {
        std::fputs("Tamblet needs a display; tamblet-cli does the same jobs in a terminal (tamblet-cli --help)\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamblet"));
    QApplication::setApplicationVersion(QStringLiteral(TAMBLET_VERSION));

    const auto fileSystem = tamblet::makeNativeFileSystem();
    const auto registry = tamblet::makeNativeRegistry();
    tamblet::ui::TfrmMain frmMain({*fileSystem, *registry, nullptr, tamblet::startFolder()});
    frmMain.show();
    return QApplication::exec();
}
