/*
 * Declares the dialogs a job can ask for, on top of an owner window and two file dialogs handed in
 * from outside. Paths and texts cross this interface as std::string, so its callers need no Qt
 * types.
 */
#pragma once
// The dialogs seam with Qt's file dialogs and message boxes.
#include <QFileDialog>

#include "jobs/seams/dialogs.h"

namespace tamblet::ui {

class QtDialogs final : public Dialogs {
public:
    // The three pointers are kept but not deleted here, so they must outlive the calls made
    // through this object.
    QtDialogs(QWidget* owner, QFileDialog* openDialog, QFileDialog* saveDialog)
        : owner_(owner), openDialog_(openDialog), saveDialog_(saveDialog) {}

    std::optional<std::string> browseForFolder(const std::string& prompt, const std::string& startFolder) override;
    std::optional<std::string> openFile(const std::string& filter, const std::string& proposedPath,
                                        const std::string& folder) override;
    std::vector<std::string> openFiles(const std::string& filter, const std::string& folder) override;
    std::optional<std::string> saveFile(const std::string& filter, const std::string& proposedName,
                                        const std::string& folder) override;
    std::optional<int> chooseItem(const std::string& title, const std::string& prompt, const std::vector<std::string>& items,
                                  int current) override;
    void showMessage(const std::string& title, const std::string& text) override;
    void showInformation(const std::string& title, const std::string& text) override;
    void showError(const std::string& title, const std::string& text) override;
    bool askYesNo(const std::string& title, const std::string& message) override;

private:
    // Shared by openFile and saveFile. It sets neither file mode nor accept mode: those stay as
    // the dialog passed in has them.
    std::optional<std::string> run(QFileDialog* dialog, const std::string& filter, const std::string& proposed,
                                   const std::string& folder);

    QWidget* owner_;
    QFileDialog* openDialog_;
    QFileDialog* saveDialog_;
};

}  // namespace tamblet::ui
