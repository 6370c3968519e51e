#pragma once
// What a batch job does to its window, one operation per control
// action. The window, the command line and the tests' recording fake
// implement it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tamblet {

// The controls the job enables and disables while it runs.
enum class JobButton { SpeedButton1, SpeedButton2, btnStart };

class BatchView {
public:
    virtual ~BatchView() = default;

    /// A plain message box with one OK button, titled with the application's title.
    virtual void showMessage(const std::string& text) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void setCloseCaption(const std::string& caption) = 0;
    virtual void setButtonEnabled(JobButton button, bool enabled) = 0;

    virtual void clearLog() = 0;
    /// Appends entry followed by a line break; line breaks inside it (CR LF) stand as written.
    virtual void appendLog(const std::string& entry) = 0;

    virtual void setProgressText(const std::string& text) = 0;
    virtual void setProgressVisible(bool visible) = 0;

    virtual void setBarPosition(int position) = 0;
    virtual void setBarMinimum(int minimum) = 0;
    virtual void setBarMaximum(int maximum) = 0;
    /// Moves the gauge one step on, never past its maximum.
    virtual void advanceBar() = 0;
    virtual void setBarVisible(bool visible) = 0;

    /// A file could not be converted; reason says why. The window only lists the
    /// path at the end of its log; a terminal shows the reason too.
    virtual void fileSkipped(const std::string& path, const std::string& reason) = 0;

    // What only the command line shows; the window ignores them.
    /// The container was converted into outputPath, bytes long.
    virtual void fileConverted(const std::string& /*path*/, const std::string& /*outputPath*/, std::uint64_t /*bytes*/) {}
    /// The output existed and was left as it was.
    virtual void fileKept(const std::string& /*path*/, const std::string& /*outputPath*/) {}
    /// The search could not list folder (its files, if any, are left out).
    virtual void folderUnlisted(const std::string& /*folder*/, const std::string& /*reason*/) {}
    /// The container looks damaged; it is converted all the same.
    virtual void fileWarning(const std::string& /*path*/, const std::string& /*problems*/) {}
    /// More about a file for a report: "replaced" (detail: where the replaced
    /// file is kept), "upToDate" (its outputs held these bytes already),
    /// "new" (a sound without an original), "sameAsOriginal" (passed over).
    virtual void fileNoted(const std::string& /*path*/, const std::string& /*what*/, const std::string& /*detail*/) {}
    /// What the checks of an edit found: each check's word and its words for a person.
    virtual void fileChecked(const std::string& /*path*/, const std::vector<std::pair<std::string, std::string>>& /*findings*/) {}
};

}  // namespace tamblet
