// The window's scenarios, written once and run on both windows (the Qt one
// under a virtual X server, the Windows one under wine) through each
// toolkit's WindowDriver: what a keyboard user meets.
#include <algorithm>
#include <string>
#include <thread>

#include "support/sga_writer.h"
#include "support/sound_containers.h"
#include "support/wait_until.h"
#include "support/window_driver.h"
#include "ui/main_form.h"
#include "ui/window_tabs.h"

namespace tamblet::testing {

bool waitFor(WindowDriver& window, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return waitUntil(done, [&] { window.pump(); }, limit);
}

namespace {

using ui::kTabCount;
using ui::kTabs;
using ui::TabKind;
using ui::tabIndex;

constexpr std::chrono::seconds kKeyTaken{5};  // a key the window does not act on within this is lost

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// A key, then the wait for what it does.
bool pressAndSee(WindowDriver& w, Key key, const std::function<bool()>& done) {
    w.press(key);
    return waitFor(w, done, kKeyTaken);
}

// The keyboard put into field, and Enter pressed there.
void enterIn(WindowDriver& w, const std::string& field) {
    w.focusOn(field);
    waitFor(w, [&] { return w.focus() == field; });
    w.press(Key::Enter);
}

// The job whose log is log has said "Finished.".
bool finished(WindowDriver& w, const std::string& log) {
    return waitFor(w, [&] { return w.text(log).find("Finished.") != std::string::npos; });
}

// The stops a user can use on page now: a disabled control is passed over,
// and of two radio buttons Tab reaches the one chosen.
std::vector<std::string> stopsOf(WindowDriver& w, int page) {
    std::vector<std::string> stops;
    for (const std::string_view name : ui::tabStops(kTabs[page].layout))
        if (w.enabled(std::string(name)) && w.chosenIfRadio(std::string(name))) stops.emplace_back(name);
    return stops;
}

// Ctrl+Tab goes from tab to tab; on each, Tab walks every control a user
// works with in the design's order and round to the first again (no log
// keeps it), two Tabs typed at once go two stops on, and Shift+Tab walks
// back. Then the Sounds tab's keys (Down from the filter into the list,
// Ctrl+A, Enter plays) and Enter in a folder field, which starts its tab's job.
void everyControlIsReachedByTheKeyboard(WindowDriver& w, MemoryFileSystem&, Findings& found) {
    w.setText("edtSourceFolder", "C:\\sound\\");
    w.focusOn("edtSourceFolder");
    found.expect(waitFor(w, [&] { return w.focus() == "edtSourceFolder"; }), "the source field takes the keyboard");
    for (int page = 0; page < kTabCount; ++page) {
        const std::string where = std::string("on ") + kTabs[page].caption + ": ";
        if (page > 0) found.expect(pressAndSee(w, Key::CtrlTab, [&] { return w.currentTab() == page; }), where + "Ctrl+Tab opens it");
        if (w.currentTab() != page) return;
        if (kTabs[page].kind == TabKind::Sounds) found.expect(waitFor(w, [&] { return w.soundsTab().catalogReady(); }), "the sounds are found");
        const std::vector<std::string> stops = stopsOf(w, page);
        w.focusOn(stops.front());
        found.expect(waitFor(w, [&] { return w.focus() == stops.front(); }), where + stops.front() + " takes the keyboard");
        std::vector<std::string> expected(stops.begin() + 1, stops.end());
        if (w.tabBarIsAStop()) expected.push_back(WindowDriver::kTabBar);
        expected.push_back(stops.front());
        std::vector<std::string> walked;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // (A page of one stop keeps it.)
            const std::string before = w.focus();
            if (!pressAndSee(w, Key::Tab, [&] { return w.focus() != before || w.focus() == expected[i]; })) {
                found.wrong.push_back(where + "Tab stays in " + before + " after " + joined(walked));
                break;
            }
            walked.push_back(w.focus());
        }
        found.expect(walked == expected, where + "Tab walked " + joined(walked) + "; the design's order is " + joined(expected));
        if (w.tabBarIsAStop()) pressAndSee(w, Key::ShiftTab, [&] { return w.focus() == WindowDriver::kTabBar; });
        found.expect(pressAndSee(w, Key::ShiftTab, [&] { return w.focus() == stops.back(); }), where + "Shift+Tab walks back, to " + w.focus());
        if (stops.size() >= 3) {
            w.focusOn(stops.front());
            waitFor(w, [&] { return w.focus() == stops.front(); });
            w.press(Key::Tab, 2);
            found.expect(waitFor(w, [&] { return w.focus() == stops[2]; }, kKeyTaken), where + "two quick Tabs went to " + w.focus());
        }
    }

    const int sounds = tabIndex(TabKind::Sounds);
    found.expect(pressAndSee(w, Key::CtrlShiftTab, [&] { return w.currentTab() == sounds; }), "Ctrl+Shift+Tab goes back a tab");
    found.expect(waitFor(w, [&] { return w.focus() == "edtFilter"; }), "the Sounds tab opens with the keyboard in its filter");
    found.expect(pressAndSee(w, Key::Down, [&] { return w.focus() == "lvSounds"; }), "Down goes from the filter into the list");
    found.expect(pressAndSee(w, Key::CtrlA, [&] { return w.selectedSounds() == 3; }), "Ctrl+A selects every sound");
    w.focusOn("edtFilter");
    waitFor(w, [&] { return w.focus() == "edtFilter"; });
    found.expect(pressAndSee(w, Key::Enter, [&] { return w.audio().starts == 1; }), "Enter in the filter plays");

    // Past the last tab to the first.
    w.press(Key::CtrlTab, 2);
    found.expect(waitFor(w, [&] { return w.currentTab() == 0; }, kKeyTaken), "Ctrl+Tab goes round to the first tab");
    w.focusOn("edtSourceFolder");
    waitFor(w, [&] { return w.focus() == "edtSourceFolder"; });
    found.expect(pressAndSee(w, Key::Enter, [&] { return !w.dialogs().boxes.empty(); }), "Enter in a folder field presses Start");
    found.expect(w.dialogs().boxes == std::vector<std::pair<std::string, std::string>>{{"message Tamblet", "Select target folder first."}},
                 "Start without a target only asks for one");
}

// A job started with Enter: when it ends the keyboard is where the user left
// it, and Tab, Shift+Tab and Ctrl+Tab go on from there. Esc while a job runs
// is Abort: Enter and Esc typed at once, the run stops in its search or
// after a file or two, and the keyboard stays.
void theKeyboardGoesOnAfterAJobAndEscAborts(WindowDriver& w, MemoryFileSystem& fs, Findings& found) {
    w.setText("edtSourceFolder", "C:\\sound\\");
    w.setText("edtTargetFolder", "C:\\out\\");
    enterIn(w, "edtTargetFolder");
    if (!finished(w, "Memo")) {
        found.wrong.push_back("Enter in the target field did not run the extraction: " + w.text("Memo"));
        return;
    }
    found.expect(waitFor(w, [&] { return w.enabled("btnStart"); }), "Start is enabled again");
    found.expect(w.focus() == "edtTargetFolder", "after the job the keyboard is in " + w.focus() + ", not where the user left it");
    found.expect(pressAndSee(w, Key::Tab, [&] { return w.focus() != "edtTargetFolder" && !w.focus().empty(); }), "Tab goes on after a job");
    found.expect(pressAndSee(w, Key::ShiftTab, [&] { return w.focus() == "edtTargetFolder"; }), "and Shift+Tab back");
    found.expect(pressAndSee(w, Key::CtrlTab, [&] { return w.currentTab() == 1; }), "Ctrl+Tab switches tabs after a job");
    found.expect(pressAndSee(w, Key::CtrlShiftTab, [&] { return w.currentTab() == 0; }), "and Ctrl+Shift+Tab back");

    for (int i = 0; i < 300; ++i) fs.addFile("C:\\sound\\many\\s" + std::to_string(i) + ".smf", toneContainer(440, 22050, 1, 0.01));
    w.setText("Memo", "");
    enterIn(w, "edtTargetFolder");
    w.press(Key::Escape);
    const auto ended = [&] {
        const std::string log = w.text("Memo");
        return w.text("btnClose") == "Close" && (log.find("No .smf files found.") != std::string::npos || log.find(" skipped") != std::string::npos);
    };
    const bool done = waitFor(w, ended);
    const std::string log = w.text("Memo");
    found.expect(done, "the aborted run ended: " + log);
    found.expect(log.find("300 extracted") == std::string::npos, "Esc did not abort: " + log);
    if (log.find(" skipped") != std::string::npos) found.expect(log.find("; aborted: ") != std::string::npos, "the log says it was aborted: " + log);
    found.expect(waitFor(w, [&] { return w.focus() == "edtTargetFolder"; }), "after Abort the keyboard is in " + w.focus());
}

// A path pasted with quotes around it (Explorer's "Copy as path") is taken
// without them in every folder field: the first and third tabs' jobs run,
// and the Sounds tab opens its sounds and reads its edits.
void aQuotedPathIsTakenInEveryField(WindowDriver& w, MemoryFileSystem& fs, Findings& found) {
    w.setText("edtSourceFolder", "\"C:\\sound\"");
    w.setText("edtTargetFolder", "\"C:\\out\"");
    enterIn(w, "edtTargetFolder");
    found.expect(finished(w, "Memo"), "the first tab ran: " + w.text("Memo"));
    found.expect(fs.fileExists("C:\\out\\a.wav"), "the first tab extracted into the quoted target: " + w.text("Memo"));
    found.expect(w.text("edtSourceFolder") == "C:\\sound" && w.text("edtTargetFolder") == "C:\\out",
                 "the fields show the paths without quotes: " + w.text("edtSourceFolder") + " and " + w.text("edtTargetFolder"));

    const int third = tabIndex(TabKind::PackFolder);
    w.press(Key::CtrlTab, third);
    found.expect(waitFor(w, [&] { return w.currentTab() == third; }, kKeyTaken), "Ctrl+Tab reaches the third tab");
    w.setText("edtPackSourceFolder", "\"C:\\out\"");
    w.setText("edtPackTargetFolder", "  \"C:\\packed\"  ");
    enterIn(w, "edtPackTargetFolder");
    found.expect(finished(w, "Memo2"), "the third tab ran: " + w.text("Memo2"));
    found.expect(fs.fileExists("C:\\packed\\a.smf"), "the third tab packed into the quoted target: " + w.text("Memo2"));

    const int sounds = tabIndex(TabKind::Sounds);
    w.press(Key::CtrlTab, sounds - third);
    found.expect(waitFor(w, [&] { return w.currentTab() == sounds; }, kKeyTaken), "Ctrl+Tab reaches the Sounds tab");
    waitFor(w, [&] { return w.soundsTab().catalogReady(); });
    w.setText("edtSoundsSource", "\"C:\\packed\"");
    enterIn(w, "edtSoundsSource");
    found.expect(waitFor(w, [&] { return w.soundsTab().catalogReady() && w.soundsTab().rowCount() == 1 && w.soundsTab().cell(0, 0) == "a.smf"; }),
                 "the Sounds tab opened the quoted folder: " + w.text("lblSoundsStatus"));
    w.setText("edtEdits", "\"C:\\out\"");
    enterIn(w, "edtEdits");
    found.expect(waitFor(w, [&] { return w.text("edtEdits") == "C:\\out"; }), "the Sounds tab read the quoted edits folder: " + w.text("edtEdits"));
}

// What one tab made is proposed where the next step needs it: the first
// tab's typed target as the third tab's source, the third tab's finished
// target as the Mod tab's sounds, the third tab's source as the Sounds tab's
// edits; and a folder button's browser opens at its field's folder.
void eachTabProposesWhatTheLastOneMade(WindowDriver& w, MemoryFileSystem&, Findings& found) {
    w.setText("edtSourceFolder", "C:\\sound\\");
    w.setText("edtTargetFolder", "C:\\out");
    w.dialogs().folderAnswers = {std::nullopt};  // the browser is closed without a choice
    w.click("SpeedButton2");
    found.expect(waitFor(w, [&] { return !w.dialogs().folderStarts.empty(); }), "the target's folder button opens the browser");
    found.expect(!w.dialogs().folderStarts.empty() && w.dialogs().folderStarts.back().starts_with("C:\\out"),
                 "the browser opens at its field's folder, not at " + (w.dialogs().folderStarts.empty() ? std::string() : w.dialogs().folderStarts.back()));
    enterIn(w, "edtTargetFolder");
    found.expect(finished(w, "Memo"), "the first tab ran: " + w.text("Memo"));

    const int third = tabIndex(TabKind::PackFolder);
    w.press(Key::CtrlTab, third);
    found.expect(waitFor(w, [&] { return w.currentTab() == third; }, kKeyTaken), "Ctrl+Tab reaches the third tab");
    found.expect(w.text("edtPackSourceFolder").starts_with("C:\\out"), "the third tab's source is the first tab's target, not " + w.text("edtPackSourceFolder"));
    w.setText("edtPackTargetFolder", "C:\\packed");
    enterIn(w, "edtPackTargetFolder");
    found.expect(finished(w, "Memo2"), "the third tab ran: " + w.text("Memo2"));

    const int sounds = tabIndex(TabKind::Sounds), mod = tabIndex(TabKind::Mod);
    w.press(Key::CtrlTab, sounds - third);
    found.expect(waitFor(w, [&] { return w.currentTab() == sounds; }, kKeyTaken), "Ctrl+Tab reaches the Sounds tab");
    found.expect(waitFor(w, [&] { return w.text("edtEdits").starts_with("C:\\out"); }),
                 "the Sounds tab's edits are the third tab's source, not " + w.text("edtEdits"));
    w.press(Key::CtrlTab, mod - sounds);
    found.expect(waitFor(w, [&] { return w.currentTab() == mod; }, kKeyTaken), "Ctrl+Tab reaches the Mod tab");
    found.expect(waitFor(w, [&] { return w.text("edtModSource").starts_with("C:\\packed"); }),
                 "the Mod tab's sounds are what the third tab packed, not " + w.text("edtModSource"));
}

// A target folder typed that is not there is offered to be made, as the
// folder browser's "Make New Folder" would: No leaves it be (the job asks
// for a target), Yes makes it and the job runs; in the first and third tabs.
void aTypedMissingTargetIsOfferedToBeMade(WindowDriver& w, MemoryFileSystem& fs, Findings& found) {
    using Boxes = std::vector<std::pair<std::string, std::string>>;
    w.setText("edtSourceFolder", "C:\\sound\\");
    w.setText("edtTargetFolder", "C:\\new");
    w.dialogs().yesAnswers = {false};
    enterIn(w, "edtTargetFolder");
    found.expect(waitFor(w, [&] { return w.dialogs().boxes.size() == 2; }), "No: the question, then the target asked for");
    found.expect(w.dialogs().boxes == Boxes{{"question Tamblet", "The folder C:\\new does not exist.\n\nMake it?"},
                                            {"message Tamblet", "Select target folder first."}},
                 "the boxes after No: " + (w.dialogs().boxes.empty() ? std::string() : w.dialogs().boxes.back().second));
    found.expect(!fs.folderExists("C:\\new"), "No makes nothing");

    w.dialogs().boxes.clear();
    w.dialogs().yesAnswers = {true};
    enterIn(w, "edtTargetFolder");
    found.expect(finished(w, "Memo"), "Yes: the first tab ran: " + w.text("Memo"));
    found.expect(fs.fileExists("C:\\new\\a.wav"), "Yes made the folder and the job wrote into it: " + w.text("Memo"));

    const int third = tabIndex(TabKind::PackFolder);
    w.press(Key::CtrlTab, third);
    found.expect(waitFor(w, [&] { return w.currentTab() == third; }, kKeyTaken), "Ctrl+Tab reaches the third tab");
    w.setText("edtPackSourceFolder", "C:\\new\\");
    w.setText("edtPackTargetFolder", "C:\\packed\\new");
    w.dialogs().boxes.clear();
    w.dialogs().yesAnswers = {true};
    enterIn(w, "edtPackTargetFolder");
    found.expect(finished(w, "Memo2"), "Yes: the third tab ran: " + w.text("Memo2"));
    found.expect(!w.dialogs().boxes.empty() && w.dialogs().boxes.front().second == "The folder C:\\packed\\new does not exist.\n\nMake it?",
                 "the third tab asked too");
    found.expect(fs.fileExists("C:\\packed\\new\\a.smf"), "and packed into the folder it made: " + w.text("Memo2"));
}

// The window closed during a first-tab run: the run goes on to its end (its
// files are all written), the log says the window closes then, and it does.
void closingDuringARunWaitsForItsEndAndSaysSo(WindowDriver& w, MemoryFileSystem& fs, Findings& found) {
    w.setText("edtSourceFolder", "C:\\sound\\");
    w.setText("edtTargetFolder", "C:\\out\\");
    int written = 0;
    bool openAfterClose = false;
    std::string logAfterClose;
    // A disk's pace: the log, shown a few times a second, shows lines written after the close before the run ends.
    fs.slowWrites(std::chrono::milliseconds(50));
    fs.afterEachWrite([&](const std::string&) {
        ++written;
        if (written == 2) {
            w.requestClose();  // arrives while the job lets the window's events run
            openAfterClose = !w.closed();
        } else if (written > 2) {
            logAfterClose = w.text("Memo");
        }
    });
    enterIn(w, "edtTargetFolder");
    found.expect(waitFor(w, [&] { return w.closed(); }), "the window closed after the run");
    found.expect(openAfterClose, "the window stayed open while the run went on");
    found.expect(written == 5 && fs.fileExists("C:\\out\\s4.wav"), "the run went on to its end: " + std::to_string(written) + " written");
    found.expect(logAfterClose.find(ui::kClosesAfterTheRun) != std::string::npos, "the log says when the window closes: " + logAfterClose);
}

// The Mod tab reads folders pasted with quotes as the other tabs do: Enter
// in the name builds the mod from a quoted sounds folder into a quoted game
// folder, and the fields show both without their quotes. Then the keyboard
// chooses an installed mod.
void theModTabTakesQuotedFolders(WindowDriver& w, MemoryFileSystem& fs, Findings& found) {
    const int mod = tabIndex(TabKind::Mod);
    w.press(Key::CtrlTab, mod);
    found.expect(waitFor(w, [&] { return w.currentTab() == mod; }, kKeyTaken), "Ctrl+Tab reaches the Mod tab");
    w.setText("edtModGame", "\"C:\\Games\\CoH\"");
    w.setText("edtModSource", " \"C:\\packed\" ");
    w.setText("edtModName", "MyMod");
    enterIn(w, "edtModName");
    found.expect(waitFor(w, [&] { return fs.fileExists("C:\\Games\\CoH\\MyMod.module") && w.enabled("btnBuildMod"); }),
                 "the mod was built into the quoted game folder: " + w.text("memModLog") + " [focus " + w.focus() + ", tab " + std::to_string(w.currentTab()) + "]");
    found.expect(w.text("edtModGame") == "C:\\Games\\CoH" && w.text("edtModSource") == "C:\\packed",
                 "the fields show the folders without quotes: " + w.text("edtModGame") + " and " + w.text("edtModSource"));
    found.expect(w.text("memModLog").find("does not exist") == std::string::npos, "no folder was missed: " + w.text("memModLog"));

    // Down in the installed mods, none chosen yet, chooses the first, which Export takes (its Save As is offered).
    w.focusOn("lvMods");
    waitFor(w, [&] { return w.focus() == "lvMods"; });
    w.press(Key::Down);
    w.dialogs().boxes.clear();
    w.click("btnModExport");
    found.expect(waitFor(w, [&] { return !w.dialogs().saved.empty() || !w.dialogs().boxes.empty(); }), "Export answers");
    found.expect(!w.dialogs().saved.empty(), "Down chose a mod for Export: " + (w.dialogs().boxes.empty() ? std::string() : w.dialogs().boxes.back().second));
}

// A game with its sounds' archive and module, and a folder of packed sounds.
void aGameAndPackedSounds(MemoryFileSystem& fs) {
    fs.addFile("C:\\Games\\CoH\\RelicCoH.exe", std::vector<std::uint8_t>{'M', 'Z'});
    fs.addFile("C:\\Games\\CoH\\WW2\\Archives\\WW2Sound.sga",
               makeArchive({{"sound\\wav\\weapons\\rifle.smf", toneContainer(300, 22050, 1, 0.1), true}}));
    const std::string module = "[global]\r\nModFolder = WW2\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n";
    fs.addFile("C:\\Games\\CoH\\WW2.module", std::vector<std::uint8_t>(module.begin(), module.end()));
    fs.addFile("C:\\packed\\sound\\wav\\weapons\\rifle.smf", toneContainer(310, 22050, 1, 0.1));
}

// One sound to extract, and the folders a run writes to.
void oneSoundAndItsFolders(MemoryFileSystem& fs) {
    fs.addFile("C:\\sound\\a.smf", toneContainer(440, 22050, 1, 0.1));
    fs.addFolder("C:\\out");
    fs.addFolder("C:\\packed");
}

}  // namespace

const std::vector<Scenario>& windowScenarios() {
    static const std::vector<Scenario> scenarios = {
        {"EveryControlIsReachedByTheKeyboard",
         [](MemoryFileSystem& fs) {
             for (const char* name : {"weapons\\kar98_fire", "ambience\\rain_loop", "speech\\move"})
                 fs.addFile(std::string("C:\\sound\\") + name + ".smf", toneContainer(440, 22050, 1, 0.1));
         },
         everyControlIsReachedByTheKeyboard},
        {"TheKeyboardGoesOnAfterAJobAndEscAborts", oneSoundAndItsFolders, theKeyboardGoesOnAfterAJobAndEscAborts},
        {"AQuotedPathIsTakenInEveryField", oneSoundAndItsFolders, aQuotedPathIsTakenInEveryField},
        {"EachTabProposesWhatTheLastOneMade", oneSoundAndItsFolders, eachTabProposesWhatTheLastOneMade},
        {"ATypedMissingTargetIsOfferedToBeMade", oneSoundAndItsFolders, aTypedMissingTargetIsOfferedToBeMade},
        {"ClosingDuringARunWaitsForItsEndAndSaysSo",
         [](MemoryFileSystem& fs) {
             for (int i = 0; i < 5; ++i) fs.addFile("C:\\sound\\s" + std::to_string(i) + ".smf", toneContainer(440, 22050, 1, 0.01));
             fs.addFolder("C:\\out");
         },
         closingDuringARunWaitsForItsEndAndSaysSo},
        {"TheModTabTakesQuotedFolders", aGameAndPackedSounds, theModTabTakesQuotedFolders},
    };
    return scenarios;
}

}  // namespace tamblet::testing
