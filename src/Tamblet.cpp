// Program start of the window: application title "Tamblet", the main window,
// the event loop until it closes.
#include <QApplication>
#include <QDir>

#include "platform/posix_file_system.h"
#include "platform/wine_registry.h"
#include "ui/qt/Main.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamblet"));
    QApplication::setApplicationVersion(QStringLiteral(TAMBLET_VERSION));

    tamblet::PosixFileSystem fileSystem;
    // The game runs under Wine or Proton here: its key is in a prefix.
    tamblet::wine::WineRegistry registry = tamblet::wine::WineRegistry::fromEnvironment();
    // Where "C:\" would be on Windows: the user's home folder.
    tamblet::ui::TfrmMain frmMain({fileSystem, registry, nullptr, QDir::homePath().toStdString() + "/"});
    frmMain.show();
    return QApplication::exec();
}
