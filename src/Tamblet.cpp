// Program start of the window: application title "Tamblet", the main window,
// the event loop until it closes.
#include <QApplication>

#include "platform/native.h"
#include "ui/qt/Main.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamblet"));
    QApplication::setApplicationVersion(QStringLiteral(TAMBLET_VERSION));

    const auto fileSystem = tamblet::makeNativeFileSystem();
    const auto registry = tamblet::makeNativeRegistry();
    tamblet::ui::TfrmMain frmMain({*fileSystem, *registry, nullptr, tamblet::startFolder()});
    frmMain.show();
    return QApplication::exec();
}
