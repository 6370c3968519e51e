#pragma once
// Test doubles of the window seams: a view that records every operation the
// batch job performs (and keeps the state a window would show), a pump
// that runs a script at chosen turns, and dialogs that answer from a script.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jobs/seams/dialogs.h"
#include "jobs/seams/event_pump.h"
#include "jobs/seams/batch_view.h"
#include "platform/registry.h"

namespace tamblet::testing {

class RecordingView final : public BatchView {
public:
    // Every operation in order, e.g. "caption Abort", "disable btnStart", "bar advance".
    std::vector<std::string> calls;
    // The state a window would show afterwards.
    std::string memoText;  // each entry followed by CR LF, like a memo's text
    std::string closeCaption = "Close";
    bool busy = false;
    int barPosition = 0, barMinimum = 0, barMaximum = 100;
    bool barVisible = false, progressVisible = false;
    std::string progressText;
    std::map<JobButton, bool> enabled{{JobButton::SpeedButton1, true}, {JobButton::SpeedButton2, true}, {JobButton::btnStart, true}};
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> skipped;  // path, reason
    std::vector<std::string> warnings;                          // "path: problems"

    // The memo's lines (split at CR LF).
    std::vector<std::string> logLines() const;
    // Only the calls that start with prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;

    void showMessage(const std::string& text) override;
    void setBusyCursor(bool value) override;
    void setCloseCaption(const std::string& caption) override;
    void setButtonEnabled(JobButton button, bool value) override;
    void clearLog() override;
    void appendLog(const std::string& entry) override;
    void setProgressText(const std::string& text) override;
    void setProgressVisible(bool visible) override;
    void setBarPosition(int position) override;
    void setBarMinimum(int minimum) override;
    void setBarMaximum(int maximum) override;
    void advanceBar() override;
    void setBarVisible(bool visible) override;
    void fileSkipped(const std::string& path, const std::string& reason) override;
    void fileWarning(const std::string& path, const std::string& problems) override { warnings.push_back(path + ": " + problems); }
};

// Counts its turns and runs an action at the turns it was given.
class ScriptedPump final : public EventPump {
public:
    int turns = 0;
    std::map<int, std::function<void()>> at;  // 1-based turn -> action
    std::function<void(int)> everyTurn;       // runs at every turn, with its number
    void letEventsRun() override {
        ++turns;
        if (everyTurn) everyTurn(turns);
        if (auto it = at.find(turns); it != at.end()) it->second();
    }
};

// Answers dialogs from queues (nothing queued means the user cancels) and records what was shown.
class ScriptedDialogs final : public Dialogs {
public:
    std::deque<std::optional<std::string>> folderAnswers, openAnswers, saveAnswers;
    std::deque<std::vector<std::string>> openManyAnswers;
    std::deque<std::optional<int>> chooseAnswers;
    std::vector<std::vector<std::string>> choices;  // the lines offered, the prompt first
    std::vector<std::string> prompts;                          // folder browser prompts
    std::vector<std::string> folderStarts;                     // the folder each folder browser opened at
    std::vector<std::pair<std::string, std::string>> opened;   // filter, proposed path
    std::vector<std::pair<std::string, std::string>> saved;    // filter, proposed name
    std::vector<std::string> openedIn, savedIn;                // the folder each file dialog opened in
    std::vector<std::pair<std::string, std::string>> boxes;    // "message"/"information"/"error"/"question" + title, text
    std::deque<bool> yesAnswers;                                // askYesNo's, in turn; No when none is left

    std::optional<std::string> browseForFolder(const std::string& prompt, const std::string& startFolder) override {
        prompts.push_back(prompt);
        folderStarts.push_back(startFolder);
        return next(folderAnswers);
    }
    std::optional<std::string> openFile(const std::string& filter, const std::string& proposed,
                                        const std::string& folder) override {
        opened.emplace_back(filter, proposed);
        openedIn.push_back(folder);
        return next(openAnswers);
    }
    std::vector<std::string> openFiles(const std::string& filter, const std::string& folder) override {
        opened.emplace_back(filter, "");
        openedIn.push_back(folder);
        if (openManyAnswers.empty()) return {};
        std::vector<std::string> answer = openManyAnswers.front();
        openManyAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> saveFile(const std::string& filter, const std::string& proposed,
                                        const std::string& folder) override {
        saved.emplace_back(filter, proposed);
        savedIn.push_back(folder);
        return next(saveAnswers);
    }
    std::optional<int> chooseItem(const std::string&, const std::string& prompt, const std::vector<std::string>& items,
                                  int current) override {
        choices.push_back({prompt});
        choices.back().insert(choices.back().end(), items.begin(), items.end());
        choices.back().push_back("current " + std::to_string(current));
        if (chooseAnswers.empty()) return std::nullopt;
        const std::optional<int> answer = chooseAnswers.front();
        chooseAnswers.pop_front();
        return answer;
    }
    void showMessage(const std::string& title, const std::string& text) override {
        boxes.emplace_back("message " + title, text);
    }
    void showInformation(const std::string& title, const std::string& text) override {
        boxes.emplace_back("information " + title, text);
    }
    void showError(const std::string& title, const std::string& text) override {
        boxes.emplace_back("error " + title, text);
    }
    bool askYesNo(const std::string& title, const std::string& text) override {
        boxes.emplace_back("question " + title, text);
        const bool yes = yesAnswers.empty() ? false : yesAnswers.front();
        if (!yesAnswers.empty()) yesAnswers.pop_front();
        return yes;
    }

private:
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Answers "InstallDir" from a script: a value, nothing (key absent), or a value of the wrong kind.
class ScriptedRegistry final : public Registry {
public:
    std::optional<std::string> value;
    bool wrongKind = false;
    std::optional<std::string> readInstallDir() override {
        if (wrongKind) throw InvalidRegistryData(kInstallDirValue);
        return value;
    }
};

}  // namespace tamblet::testing
