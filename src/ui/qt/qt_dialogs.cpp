/*
 * Asks the user for folders, files, list entries and answers through modal Qt dialogs, each call
 * returning after its dialog is closed. Opening or saving one file goes through run(), which sets
 * up a dialog that lives on between calls; choosing several files or a list entry builds a dialog
 * for that call alone. A cancelled choice comes back as nullopt or an empty list.
 */
#include "ui/qt/qt_dialogs.h"

#include <QInputDialog>
#include <QMessageBox>

#include "ui/qt/widget_text.h"

namespace tamblet::ui {
std::optional<std::string> QtDialogs::browseForFolder(const std::string& prompt, const std::string& startFolder) {
    // The prompt is the dialog's title, the one line of its own it shows above the folders.
    const QString folder = QFileDialog::getExistingDirectory(owner_, text(prompt), text(startFolder), QFileDialog::ShowDirsOnly);
    // Qt reports a cancelled dialog as an empty string.
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

// Filter, folder and proposed name are set anew at each call, since the dialog still holds those
// of the call before.
std::optional<std::string> QtDialogs::run(QFileDialog* dialog, const std::string& filter, const std::string& proposed,
                                          const std::string& folder) {
    dialog->setNameFilter(text(filter));
    // The dialog remembers where it was last; the job says where it opens.
    dialog->setDirectory(folder.empty() ? QDir::currentPath() : text(folder));
    // This comes after the folder: a proposed full path may take the dialog to its own folder,
    // which setting the directory later would undo.
    dialog->selectFile(text(proposed));
    // The second test guards constFirst(), which needs a list with at least one entry.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    return dialog->selectedFiles().constFirst().toStdString();
}

std::optional<std::string> QtDialogs::openFile(const std::string& filter, const std::string& proposedPath,
                                               const std::string& folder) {
    openDialog_->setDefaultSuffix(text(filterExtension(filter)));  // a name typed without extension opens NAME.wav
    return run(openDialog_, filter, proposedPath, folder);
}

std::vector<std::string> QtDialogs::openFiles(const std::string& filter, const std::string& folder) {
    // A dialog of its own, so that choosing several files does not change the mode of openDialog_.
    QFileDialog dialog(owner_);
    dialog.setObjectName(QStringLiteral("OpenFilesDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(text(filterExtension(filter)));
    dialog.setNameFilter(text(filter));
    dialog.setDirectory(folder.empty() ? QDir::currentPath() : text(folder));
    std::vector<std::string> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& path : dialog.selectedFiles()) chosen.push_back(path.toStdString());
    return chosen;
}

std::optional<std::string> QtDialogs::saveFile(const std::string& filter, const std::string& proposedName,
                                               const std::string& folder) {
    return run(saveDialog_, filter, proposedName, folder);
}

std::optional<int> QtDialogs::chooseItem(const std::string& title, const std::string& prompt, const std::vector<std::string>& items,
                                         int current) {
    QStringList lines;
    for (const std::string& item : items) lines << text(item);
    QInputDialog dialog(owner_);
    dialog.setObjectName(QStringLiteral("ChooseDialog"));
    dialog.setWindowTitle(text(title));
    dialog.setLabelText(text(prompt));
    dialog.setComboBoxItems(lines);
    dialog.setComboBoxEditable(false);
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    // With three items, 0 to 2 preselect a line; -1 or 3 leaves the dialog's own choice and keeps
    // the index inside the list.
    if (current >= 0 && current < lines.size()) dialog.setTextValue(lines[current]);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The dialog answers with a text, so its position is looked up: "b" among "a", "b", "c" gives
    // 1.
    const qsizetype chosen = lines.indexOf(dialog.textValue());
    if (chosen < 0) return std::nullopt;
    return static_cast<int>(chosen);
}

void QtDialogs::showMessage(const std::string& title, const std::string& message) {
    QMessageBox box(QMessageBox::NoIcon, text(title), text(message), QMessageBox::Ok, owner_);
    box.exec();
}

void QtDialogs::showInformation(const std::string& title, const std::string& message) {
    QMessageBox::information(owner_, text(title), text(message));
}

void QtDialogs::showError(const std::string& title, const std::string& message) {
    QMessageBox::critical(owner_, text(title), text(message));
}

bool QtDialogs::askYesNo(const std::string& title, const std::string& message) {
    // No is the default button, so Enter pressed at once does not confirm. Just an explicit Yes
    // gives true.
    return QMessageBox::question(owner_, text(title), text(message), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace tamblet::ui
