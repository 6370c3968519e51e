#pragma once
// The window's dialogs and message boxes, as the jobs and handlers use them.
#include <optional>
#include <string>
#include <vector>

namespace tamblet {

// The extension a filter such as "*.sga" names, without its dot ("sga"); "" for none.
inline std::string filterExtension(const std::string& filter) {
    const std::size_t dot = filter.rfind("*.");
    if (dot == std::string::npos) return {};
    std::string extension = filter.substr(dot + 2);
    return extension.find_first_of("*?;") == std::string::npos ? extension : std::string();
}

class Dialogs {
public:
    virtual ~Dialogs() = default;

    /// A modal folder browser showing prompt above its tree, opened at
    /// startFolder where it exists ("" or a missing folder: the platform's
    /// default place), with a box to type or paste a path into and a way to
    /// make a new folder; the chosen folder's path, or nothing when cancelled.
    virtual std::optional<std::string> browseForFolder(const std::string& prompt, const std::string& startFolder) = 0;

    /// The file-open dialog for names matching filter ("*.wav"), proposing
    /// proposedPath, opening in folder ("" for the platform's default place).
    /// A name typed without an extension gets the filter's (".wav" for
    /// "*.wav"). The chosen path (which
    /// need not exist), or nothing when cancelled. The process's current
    /// folder is left as it is.
    virtual std::optional<std::string> openFile(const std::string& filter, const std::string& proposedPath,
                                                const std::string& folder) = 0;

    /// The file-open dialog for several existing files matching filter
    /// ("*.sga"), opening in folder ("" for the platform's default place); a
    /// name typed without an extension gets the filter's. The chosen paths,
    /// none when cancelled.
    virtual std::vector<std::string> openFiles(const std::string& filter, const std::string& folder) = 0;

    /// The file-save dialog for filter ("*.bsc") proposing proposedName,
    /// opening in folder ("" for the platform's default place). A name typed
    /// without an extension is returned without one; replacing an existing
    /// file is not asked about. Nothing when cancelled.
    virtual std::optional<std::string> saveFile(const std::string& filter, const std::string& proposedName,
                                                const std::string& folder) = 0;

    /// A list to choose one line of, under prompt, with current chosen at
    /// first (the keys move, Enter or OK takes it). The line's position, or
    /// nothing when cancelled.
    virtual std::optional<int> chooseItem(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& items, int current) = 0;

    /// A plain message box (no icon, one OK button).
    virtual void showMessage(const std::string& title, const std::string& text) = 0;

    /// An information box (information icon, one OK button).
    virtual void showInformation(const std::string& title, const std::string& text) = 0;

    /// An error box (error icon, one OK button).
    virtual void showError(const std::string& title, const std::string& text) = 0;

    /// A question (question icon, Yes and No, No the default): true for Yes.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
};

}  // namespace tamblet
