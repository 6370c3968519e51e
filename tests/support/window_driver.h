#pragma once
// A main window as the shared scenarios (tests/window_scenarios.cpp) drive
// it: keys and clicks through the toolkit's real input (the X server for
// the Qt window, SendInput for the Windows one), controls named as the
// design names them. Each toolkit's window tests supply one and run every
// scenario of windowScenarios() through it.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/recording_audio_out.h"
#include "support/recording_view.h"
#include "ui/sounds_tab.h"

namespace tamblet::testing {

enum class Key { Tab, ShiftTab, CtrlTab, CtrlShiftTab, Enter, Escape, Down, CtrlA };

class WindowDriver {
public:
    virtual ~WindowDriver() = default;
    virtual ScriptedDialogs& dialogs() = 0;
    virtual RecordingAudioOut& audio() = 0;

    /// key pressed and let go; times over, all queued before the window takes the first (a fast typist).
    virtual void press(Key key, int times = 1) = 0;
    /// A click in the middle of control, as the mouse gives it.
    virtual void click(const std::string& control) = 0;
    /// The keyboard put into control, as a click there would.
    virtual void focusOn(const std::string& control) = 0;
    virtual void setText(const std::string& control, const std::string& text) = 0;

    virtual std::string text(const std::string& control) = 0;
    virtual bool enabled(const std::string& control) = 0;
    /// False only for a radio button not chosen (Tab reaches the chosen one of a group).
    virtual bool chosenIfRadio(const std::string& control) = 0;
    /// The design name of the control with the keyboard: kTabBar for the
    /// tabs' headers, "" for none of the window's.
    virtual std::string focus() = 0;
    virtual int currentTab() = 0;
    virtual int selectedSounds() = 0;
    /// The Sounds tab's logic, shared by both windows.
    virtual ui::SoundsTab& soundsTab() = 0;
    /// Whether Tab stops at the tabs' headers after a page's last control (Qt's tab widget does).
    virtual bool tabBarIsAStop() const = 0;
    /// The title bar's close button, as the window manager passes it on.
    virtual void requestClose() = 0;
    virtual bool closed() = 0;
    /// One pass of the window's events, as its loop makes.
    virtual void pump() = 0;

    static constexpr const char* kTabBar = "<tab bar>";
};

// What a scenario found wrong, in words, for the toolkit's test to report.
struct Findings {
    std::vector<std::string> wrong;
    void expect(bool holds, const std::string& what) {
        if (!holds) wrong.push_back(what);
    }
};

struct Scenario {
    const char* name;  // letters and digits: a test's name
    std::function<void(MemoryFileSystem&)> files;  // what the disk holds before the window opens
    std::function<void(WindowDriver&, MemoryFileSystem&, Findings&)> run;
};

const std::vector<Scenario>& windowScenarios();

/// Waits for done while the window runs its events; false after limit.
bool waitFor(WindowDriver& window, const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace tamblet::testing
