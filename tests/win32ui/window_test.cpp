// Facts about the Win32 window, driven with messages as a user's clicks
// would be (under wine and a virtual X server in CI).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "formats/bsc.h"
#include "formats/smf.h"
#include "platform/win32_file_system.h"
#include "platform/win32_text.h"
#include "support/sound_bytes.h"
#include "support/sound_containers.h"
#include "support/hooked_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_audio_out.h"
#include "support/recorded_plays.h"
#include "support/recording_view.h"
#include "support/sga_writer.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"
#include "support/window_driver.h"
#include "support/wave_fixture.h"
#include "ui/control_hints.h"
#include "ui/form_layout.h"
#include "ui/window_tabs.h"
#include "ui/win32/tool_tips.h"
#include "ui/win32/Main.h"
#include "ui/sound_player.h"
#include "ui/win32/mod_page.h"
#include "ui/win32/sounds_page.h"
#include "jobs/archives/archive_packing.h"
#include "jobs/files/make_folders.h"
#include "ui/win32/waveout_audio_out.h"
#include "ui/win32/win32_seams.h"

namespace tamblet::ui::win32 {
namespace {

using Boxes = std::vector<std::pair<std::string, std::string>>;

struct Window {
    explicit Window(FileSystem& fs) : frmMain({fs, registry, &dialogs, "C:\\", false, &audio, nullptr}) {
        if (frmMain.handle() == nullptr) throw std::runtime_error("the window could not be created (no display?)");
    }
    testing::ScriptedRegistry registry;
    testing::ScriptedDialogs dialogs;
    testing::RecordingAudioOut audio;
    TfrmMain frmMain;

    void click(const char* name) { SendMessageW(frmMain.control(name), BM_CLICK, 0, 0); }
    // A control's rectangle in its page's coordinates.
    RECT rectOf(const std::string& name) {
        RECT r;
        GetWindowRect(frmMain.control(name), &r);
        MapWindowPoints(nullptr, GetParent(frmMain.control(name)), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    Size pageSize() {
        RECT r;
        GetClientRect(frmMain.control("Tab1"), &r);
        return {r.right, r.bottom};
    }
    void pumpMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};


TEST(Win32Window, ControlsStandWhereTheDesignSaysAndFollowTheirAnchors) {
    testing::MemoryFileSystem fs;
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    w.pumpMessages();
    RECT client;
    GetClientRect(w.frmMain.handle(), &client);
    const auto scaled = [&](int pixels) { return MulDiv(pixels, static_cast<int>(w.frmMain.scale() * 960), 960); };
    EXPECT_EQ(client.right, scaled(742));
    EXPECT_EQ(client.bottom, scaled(533));
    const Size designPage = w.pageSize();

    const auto check = [&](const char* when) {
        for (const auto& tab : {std::span<const ControlLayout>(kExtractionTab), std::span<const ControlLayout>(kPackFolderTab),
                                std::span<const ControlLayout>(kSoundsTab), std::span<const ControlLayout>(kModTab)})
        for (const ControlLayout& control : tab) {
            const Rect design{scaled(control.rect.left), scaled(control.rect.top), scaled(control.rect.width), scaled(control.rect.height)};
            const Rect expected = anchoredRect(design, control.anchors, designPage, w.pageSize());
            const RECT actual = w.rectOf(std::string(control.name));
            EXPECT_EQ(actual.left, expected.left) << control.name << " " << when;
            EXPECT_EQ(actual.top, expected.top) << control.name << " " << when;
            if (!control.autoSize) {
                EXPECT_EQ(actual.right - actual.left, expected.width) << control.name << " " << when;
            }
            EXPECT_EQ(actual.bottom - actual.top, expected.height) << control.name << " " << when;
        }
    };
    check("at design size");
    const RECT start = w.rectOf("btnStart");
    EXPECT_EQ(start.left, scaled(561));
    EXPECT_EQ(start.top, scaled(464));

    EXPECT_NE(GetWindowLongW(w.frmMain.handle(), GWL_STYLE) & WS_THICKFRAME, 0) << "a border the user can drag";
    ShowWindow(w.frmMain.handle(), SW_MAXIMIZE);
    w.pumpMessages();
    GetClientRect(w.frmMain.handle(), &client);
    if (client.right > scaled(742)) {
        EXPECT_GT(w.pageSize().width, designPage.width);
        check("maximized");
    } else {
        ADD_FAILURE() << "the window did not grow when maximized";
    }
    ShowWindow(w.frmMain.handle(), SW_RESTORE);
    w.pumpMessages();
    check("restored");
    EXPECT_EQ(w.rectOf("btnStart").left, scaled(561));
}

TEST(Win32Window, CaptionsAndDesignTexts) {
    testing::MemoryFileSystem fs;
    Window w(fs);
    wchar_t caption[64];
    GetWindowTextW(w.frmMain.handle(), caption, 64);
    EXPECT_EQ(std::wstring(caption).rfind(L"Tamblet 2", 0), 0u);
    EXPECT_EQ(w.frmMain.text("Label1"), "Source folder");
    EXPECT_EQ(w.frmMain.text("Label2"), "Target folder");
    EXPECT_EQ(w.frmMain.text("edtSourceFolder"), "C:\\");
    EXPECT_EQ(w.frmMain.text("edtTargetFolder"), "<select target folder>");
    EXPECT_EQ(w.frmMain.text("btnClose"), "Close");
    EXPECT_EQ(w.frmMain.text("Button1"), "WAV -> BSC/SMF");
    EXPECT_EQ(SendMessageW(w.frmMain.control("PageControl1"), TCM_GETITEMCOUNT, 0, 0), 5);
    wchar_t tab[64];
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = tab;
    item.cchTextMax = 64;
    SendMessageW(w.frmMain.control("PageControl1"), TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(tab), L"WAV/MP3 -> SMF/BSC");
    SendMessageW(w.frmMain.control("PageControl1"), TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(tab), L"Sounds");
    SendMessageW(w.frmMain.control("PageControl1"), TCM_GETITEMW, 4, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(tab), L"Mod");
    EXPECT_EQ(w.frmMain.text("edtPackSourceFolder"), "<select source folder>");
    EXPECT_EQ(w.frmMain.text("edtPackTargetFolder"), "<select target folder>");
    EXPECT_EQ(w.frmMain.text("btnPackClose"), "Close");
    EXPECT_EQ(SendMessageW(w.frmMain.control("PageControl1"), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(IsWindowVisible(w.frmMain.control("Bar")));
    EXPECT_FALSE(IsWindowVisible(w.frmMain.control("lblProgress")));
    for (const char* field : {"edtSourceFolder", "edtTargetFolder", "edtPackSourceFolder", "edtPackTargetFolder"})
        EXPECT_EQ(GetWindowLongW(w.frmMain.control(field), GWL_STYLE) & ES_READONLY, 0) << field << ": a path can be typed or pasted";
    // Every tooltip and grey hint of the shared table, on its control.
    for (const ControlHint& entry : kControlHints) {
        HWND control = w.frmMain.control(std::string(entry.name));
        ASSERT_NE(control, nullptr) << entry.name;
        if (entry.tooltip != nullptr) EXPECT_EQ(toolTipText(w.frmMain.tooltips(), control), entry.tooltip) << entry.name;
        if (entry.hint != nullptr) {
            wchar_t shown[256] = L"";
            SendMessageW(control, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(shown), 256);
            EXPECT_EQ(tamblet::win32::narrow(shown), entry.hint) << entry.name;
        }
    }
}

TEST(Win32Window, StartWithoutTargetOnlyAsksForIt) {
    testing::MemoryFileSystem fs;
    Window w(fs);
    w.click("btnStart");
    EXPECT_EQ(w.dialogs.boxes, (Boxes{{"message Tamblet", "Select target folder first."}}));
    EXPECT_EQ(w.frmMain.text("Memo"), "");
    EXPECT_TRUE(IsWindowEnabled(w.frmMain.control("btnStart")));
}

struct Tree {
    testing::TempFolder tmp;
    explicit Tree(int files) {
        for (int i = 0; i < files; ++i) tmp.write("game/f" + std::to_string(i) + ".smf", smf::wrap(testing::riffFile(std::to_string(i))));
        std::filesystem::create_directories(std::filesystem::path(reinterpret_cast<const char8_t*>((tmp / "out").c_str())));
    }
    bool exists(const std::string& relative) {
        return std::filesystem::exists(std::filesystem::path(reinterpret_cast<const char8_t*>((tmp / relative).c_str())));
    }
};

TEST(Win32Window, ExtractionThroughTheWindow) {
    Tree tree(2);
    tree.tmp.write("game/speech/a.smf", smf::wrap(testing::riffFile("a")));
    Win32FileSystem fs;
    Window w(fs);
    w.dialogs.folderAnswers = {tree.tmp / "game", tree.tmp / "out"};
    w.click("SpeedButton1");
    w.click("SpeedButton2");
    EXPECT_EQ(w.dialogs.prompts, (std::vector<std::string>{"Select folder for .smf files:", "Select folder for .wav and .mp3 files:"}));
    w.dialogs.prompts.clear();
    EXPECT_EQ(w.frmMain.text("edtSourceFolder"), tree.tmp / "game/");
    EXPECT_EQ(w.frmMain.text("edtTargetFolder"), tree.tmp / "out/");
    EXPECT_EQ(w.frmMain.text("edtPackSourceFolder"), tree.tmp / "out/") << "where edited sounds will be";
    w.dialogs.folderAnswers = {tree.tmp / "mine", tree.tmp / "out"};
    w.click("SpeedButton3");
    w.click("SpeedButton2");
    EXPECT_EQ(w.frmMain.text("edtPackSourceFolder"), tree.tmp / "mine/") << "a folder chosen stays chosen";

    std::string seenWhileRunning;
    w.frmMain.eventPump().setPassHook([&] {
        if (seenWhileRunning.empty())
            seenWhileRunning = w.frmMain.text("btnClose") + " " + std::to_string(IsWindowEnabled(w.frmMain.control("btnStart")));
    });
    w.click("btnStart");
    EXPECT_EQ(seenWhileRunning, "Abort 0");
    EXPECT_EQ(testing::readWholeFile(tree.tmp / "out/speech/a.wav"), testing::riffFile("a"));
    EXPECT_EQ(w.frmMain.text("Memo"), "Searching .smf files...\r\n\r\nStarting...\r\n\r\nf0.wav\r\nf1.wav\r\nspeech\\a.wav\r\n\r\nFinished.\r\n"
                                      "\r\n3 extracted, 0 skipped\r\n");
    EXPECT_EQ(w.frmMain.text("btnClose"), "Close");
    EXPECT_TRUE(IsWindowEnabled(w.frmMain.control("btnStart")) && IsWindowEnabled(w.frmMain.control("SpeedButton1")));
    EXPECT_FALSE(IsWindowVisible(w.frmMain.control("Bar")));
    EXPECT_EQ(w.frmMain.gauge().position, 2);
}

// A window over a tree whose folders were chosen through the folder buttons;
// its pump runs at its real interval.
struct TreeWindow {
    explicit TreeWindow(int files) : tree(files), w(fs) {
        w.dialogs.folderAnswers = {tree.tmp / "game", tree.tmp / "out"};
        w.click("SpeedButton1");
        w.click("SpeedButton2");
    }
    Tree tree;
    Win32FileSystem fs;
    Window w;
};

// What window shows now in area (its client coordinates), 32-bit pixels from the top row down.
struct Capture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

Capture capture(HWND window, const RECT& area) {
    Capture shot{area.right - area.left, area.bottom - area.top, {}};
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, shot.width, shot.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    GetDIBits(memory, bitmap, 0, shot.height, shot.pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return shot;
}

// The pixels of a control's rectangle as its parent shows them now.
std::vector<std::uint32_t> pixelsOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    HWND parent = GetParent(control);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return capture(parent, r).pixels;
}

// Saves a capture as a BMP file (32 bits, top row first).
void saveBitmap(const Capture& shot, const std::string& path) {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // GDI leaves the fourth byte 0, which viewers take for "transparent".
    std::vector<std::uint32_t> opaque = shot.pixels;
    for (std::uint32_t& pixel : opaque) pixel |= 0xFF000000u;
    const DWORD bytes = static_cast<DWORD>(opaque.size() * sizeof(std::uint32_t));
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    BITMAPFILEHEADER file{0x4D42, offset + bytes, 0, 0, offset};
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(opaque.data(), 1, bytes, out);
    std::fclose(out);
}

// The number in "File 238/400".
int fileNumberOf(const std::string& progress) { return progress.rfind("File ", 0) == 0 ? std::atoi(progress.c_str() + 5) : 0; }

TEST(Win32Window, ProgressTextLeavesNoOldDigitsOverTheGauge) {
    TreeWindow t(400);
    Window& w = t.w;
    ShowWindow(w.frmMain.handle(), SW_SHOW);
    std::vector<std::uint32_t> asDrawn, drawnAfresh;
    w.frmMain.eventPump().setPassHook([&] {
        w.pumpMessages();
        if (!asDrawn.empty() || fileNumberOf(w.frmMain.text("lblProgress")) < 200) return;
        asDrawn = pixelsOf(w.frmMain.control("lblProgress"));
        // Drawn afresh: the gauge, which draws the text over itself.
        RedrawWindow(w.frmMain.control("Bar"), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        drawnAfresh = pixelsOf(w.frmMain.control("lblProgress"));
    });
    w.click("btnStart");
    ASSERT_FALSE(asDrawn.empty());
    EXPECT_TRUE(asDrawn == drawnAfresh) << "the label as updated differs from the label drawn afresh";
}

TEST(Win32Window, TheProgressTextShowsAtEveryTurn) {
    // The gauge is painted while the messages of a turn run, after the label:
    // it must not cover the text. Dark pixels are the text's: the gauge is
    // white, grey and a dark grey border that the label does not reach.
    TreeWindow t(400);
    Window& w = t.w;
    ShowWindow(w.frmMain.handle(), SW_SHOW);
    std::vector<int> darkPixels;
    w.frmMain.eventPump().setPassHook([&] {
        if (fileNumberOf(w.frmMain.text("lblProgress")) == 0) return;
        w.pumpMessages();  // the turn's messages, paint among them
        int dark = 0;
        for (std::uint32_t pixel : pixelsOf(w.frmMain.control("lblProgress")))
            dark += ((pixel >> 16) & 0xFF) < 0x30 && ((pixel >> 8) & 0xFF) < 0x30 && (pixel & 0xFF) < 0x30;
        darkPixels.push_back(dark);
    });
    w.click("btnStart");
    ASSERT_FALSE(darkPixels.empty());
    EXPECT_EQ(std::count(darkPixels.begin(), darkPixels.end(), 0), 0)
        << "turns without text: " << std::count(darkPixels.begin(), darkPixels.end(), 0) << " of " << darkPixels.size();
}

TEST(Win32Window, TheProgressTextIsOnTheScreenInEveryFrameOfARun) {
    // Frames are taken from the screen by a thread of their own, at any
    // moment of the window's painting, as a screen recording would.
    TreeWindow t(1500);
    Window& w = t.w;
    HWND window = w.frmMain.handle();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    w.pumpMessages();
    std::atomic<bool> textShown{false}, done{false};
    RECT label;
    GetWindowRect(w.frmMain.control("lblProgress"), &label);
    std::vector<int> darkPixels;
    std::thread sampler([&] {
        while (!done) {
            if (textShown) {
                HDC screen = GetDC(nullptr);
                HDC memory = CreateCompatibleDC(screen);
                const int width = label.right - label.left, height = label.bottom - label.top;
                HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
                HGDIOBJ old = SelectObject(memory, bitmap);
                BitBlt(memory, 0, 0, width, height, screen, label.left, label.top, SRCCOPY);
                SelectObject(memory, old);
                BITMAPINFO info{};
                info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
                std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
                GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
                DeleteObject(bitmap);
                DeleteDC(memory);
                ReleaseDC(nullptr, screen);
                if (textShown) {
                    int dark = 0;
                    for (std::uint32_t pixel : pixels)
                        dark += ((pixel >> 16) & 0xFF) < 0x30 && ((pixel >> 8) & 0xFF) < 0x30 && (pixel & 0xFF) < 0x30;
                    darkPixels.push_back(dark);
                }
            }
            Sleep(3);
        }
    });
    w.frmMain.eventPump().setPassHook([&] {
        const int file = fileNumberOf(w.frmMain.text("lblProgress"));
        textShown = file > 20 && file < 1450;  // shown for a while, and not yet ending
    });
    w.click("btnStart");
    done = true;
    sampler.join();
    ASSERT_GT(darkPixels.size(), 10u);
    EXPECT_EQ(std::count(darkPixels.begin(), darkPixels.end(), 0), 0)
        << "frames without text: " << std::count(darkPixels.begin(), darkPixels.end(), 0) << " of " << darkPixels.size();
}

// Clicks a point of the screen as the mouse does: input into the queue of the window under it.
void clickScreenAt(POINT at) {
    SetCursorPos(at.x, at.y);
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// Clicks the middle of a control as a user does.
void clickAsUser(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    clickScreenAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// A window over containers C:\game\f10000.smf ... in memory.
struct MemoryTreeWindow {
    explicit MemoryTreeWindow(int files) : w(fs) {
        for (int i = 0; i < files; ++i) fs.addFile("C:\\game\\f" + std::to_string(10000 + i) + ".smf", smf::wrap(testing::riffFile("x")));
        fs.addFolder("D:\\out");
        w.dialogs.folderAnswers = {"C:\\game\\", "D:\\out\\"};
        w.click("SpeedButton1");
        w.click("SpeedButton2");
    }
    testing::MemoryFileSystem fs;
    Window w;
};

// Shows a page as a click on its tab does.
void showTab(Window& w, int index) {
    SendMessageW(w.frmMain.control("PageControl1"), TCM_SETCURSEL, index, 0);
    NMHDR change{w.frmMain.control("PageControl1"), 0, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(w.frmMain.handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
}

TEST(Win32Window, TheLogOfALongRunIsShownWholeInBothTabs) {
    // 3000 files with one damaged: far beyond what an edit control holds unless it is told to hold more.
    constexpr int kFiles = 3000;
    testing::MemoryFileSystem fs;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(10000 + i);
        fs.addFile("C:\\game\\" + name + ".smf", smf::wrap(testing::riffFile(name)));
        fs.addFile("C:\\edits\\" + name + ".wav", testing::pcmWave(4, 22050, [i](std::uint32_t) { return static_cast<std::int16_t>(i); }));
    }
    fs.failRead("C:\\game\\f12999.smf");
    fs.failRead("C:\\edits\\f12999.wav");
    fs.addFolder("D:\\out");
    fs.addFolder("D:\\packed");
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOW);
    w.dialogs.folderAnswers = {"C:\\game\\", "D:\\out\\", "C:\\edits\\", "D:\\packed\\"};
    w.click("SpeedButton1");
    w.click("SpeedButton2");
    w.click("SpeedButton3");
    w.click("SpeedButton4");
    for (const auto& [tab, start, memo] : {std::tuple{0, "btnStart", "Memo"}, std::tuple{2, "btnPackStart", "Memo2"}}) {
        SCOPED_TRACE(memo);
        showTab(w, tab);
        w.pumpMessages();
        clickAsUser(w.frmMain.control(start));
        w.pumpMessages();
        const std::string log = w.frmMain.text(memo);
        const std::string last = tab == 0 ? "f12998.wav\r\n" : "f12998.smf\r\n";
        EXPECT_NE(log.find(last + "\r\nFinished."), std::string::npos) << log.size() << " characters, ending " << log.substr(log.size() - 200);
        EXPECT_NE(log.find("Files skipped: \r\n"), std::string::npos);
        EXPECT_NE(log.find(tab == 0 ? "C:\\game\\f12999.smf" : "C:\\edits\\f12999.wav", log.find("Files skipped")), std::string::npos)
            << log.substr(log.size() - 300);
    }
}

TEST(Win32Window, AbortClickedDuringAFileIsTakenInAfterIt) {
    // With the pump's real interval; also in a short run, where the click
    // must not wait until the button reads "Close" again.
    for (const int files : {3000, 4}) {
        MemoryTreeWindow t(files);
        Window& w = t.w;
        ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
        SetForegroundWindow(w.frmMain.handle());
        w.pumpMessages();
        int written = 0;
        t.fs.afterEachWrite([&](const std::string&) {
            if (++written == 2) clickAsUser(w.frmMain.control("btnClose"));
        });
        w.click("btnStart");
        EXPECT_TRUE(written == 2 || written == 3) << "clicked during file 2 of " << files << ", " << written << " written";
        EXPECT_FALSE(w.frmMain.closed()) << files << " files: the click was Abort, not Close";
        EXPECT_EQ(w.frmMain.text("btnClose"), "Close");
        w.pumpMessages();
        EXPECT_FALSE(w.frmMain.closed()) << files << " files: no click left over for Close";
    }
}

TEST(Win32Window, AbortStopsAfterTheCurrentFile) {
    MemoryTreeWindow t(10);
    Window& w = t.w;
    int written = 0;
    t.fs.afterEachWrite([&](const std::string&) {
        if (++written == 3) w.click("btnClose");  // while the third file is written
    });
    w.click("btnStart");
    EXPECT_TRUE(t.fs.fileExists("D:\\out\\f10002.wav"));
    EXPECT_FALSE(t.fs.fileExists("D:\\out\\f10003.wav"));
    EXPECT_FALSE(w.frmMain.closed()) << "Abort does not close the window";
    w.click("btnClose");
    EXPECT_TRUE(w.frmMain.closed());
}

TEST(Win32Window, CloseDuringARunWaitsForItsEnd) {
    MemoryTreeWindow t(5);
    Window& w = t.w;
    bool stillOpenAfterClose = false;
    int written = 0;
    t.fs.afterEachWrite([&](const std::string&) {
        if (++written != 2) return;
        SendMessageW(w.frmMain.handle(), WM_CLOSE, 0, 0);
        stillOpenAfterClose = !w.frmMain.closed();
    });
    w.click("btnStart");
    EXPECT_TRUE(stillOpenAfterClose);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.fs.fileExists("D:\\out\\f1000" + std::to_string(i) + ".wav")) << i;
    EXPECT_TRUE(w.frmMain.closed());
}

TEST(Win32Window, StartFolderFromTheRegistry) {
    struct Case {
        std::optional<std::string> value;
        bool wrongKind;
        std::string shown;
    };
    const Case cases[] = {
        {"C:\\Games\\Game\\", false, "C:\\Games\\Game\\ww2\\data\\sound\\wav\\"},
        {"C:\\Games\\Other", false, "C:\\Games\\Other"},
        {"C:\\Nowhere", false, "C:\\"},
        {std::nullopt, false, "C:\\"},
        {std::nullopt, true, "C:\\"},
    };
    for (const Case& c : cases) {
        testing::MemoryFileSystem fs;
        fs.addFolder("C:\\Games\\Game\\ww2\\data\\sound\\wav");
        fs.addFolder("C:\\Games\\Other");
        testing::ScriptedRegistry registry;
        registry.value = c.value;
        registry.wrongKind = c.wrongKind;
        testing::ScriptedDialogs dialogs;
        TfrmMain frmMain({fs, registry, &dialogs, "C:\\"});
        EXPECT_EQ(frmMain.text("edtSourceFolder"), c.shown) << c.value.value_or("<none>");
        if (c.wrongKind) {
            EXPECT_EQ(dialogs.boxes, (Boxes{{"error Tamblet", "Invalid data type for 'InstallDir'"}}));
        }
    }
}

TEST(Win32Window, FolderButtonsAndPackaging) {
    testing::MemoryFileSystem fs;
    fs.addFile("C:\\snd\\door.wav", testing::riffFile("door"));
    fs.addFolder("D:\\mod");
    Window w(fs);
    w.dialogs.folderAnswers = {std::nullopt, "D:\\"};
    w.click("SpeedButton1");
    EXPECT_EQ(w.frmMain.text("edtSourceFolder"), "C:\\") << "cancel changes nothing";
    w.click("SpeedButton2");
    EXPECT_EQ(w.frmMain.text("edtTargetFolder"), "D:\\") << "a drive root keeps its one separator";

    w.dialogs.openAnswers = {"C:\\snd\\door.wav"};
    w.dialogs.saveAnswers = {"D:\\mod\\door.bsc"};
    w.click("Button1");
    EXPECT_EQ(fs.fileBytes("D:\\mod\\door.smf"), smf::wrap(testing::riffFile("door")));
    EXPECT_EQ(fs.fileBytes("D:\\mod\\door.bsc"), bsc::buildDescriptor("door"));
    EXPECT_EQ(w.dialogs.boxes, (Boxes{{"information Information", "Files saved."}}));
}


// A WAVE file of n samples of value.
void pumpAsTheWindow();

// A 22050 Hz mono 16-bit WAVE file of a shot: noise that dies away.
std::vector<std::uint8_t> shot(double seconds, unsigned seed) {
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * 22050);
    std::uint32_t noise = seed * 2654435761u + 1;
    return testing::pcmWave(frames, 22050, [&](std::uint32_t i) {
        noise = noise * 1664525u + 1013904223u;
        const double fade = 1.0 - static_cast<double>(i) / frames;
        return static_cast<std::int16_t>((static_cast<int>(noise >> 16) - 32768) * fade * fade * 0.9);
    });
}

std::vector<std::uint8_t> soundFile(std::size_t n, std::uint8_t value) {
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                   0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a'};
    for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<std::uint8_t>(n >> shift));
    b.resize(b.size() + n, value);
    return b;
}

TEST(Win32Window, ThirdTabPacksEverySoundAndEitherCloseAborts) {
    testing::TempFolder tmp;
    for (int i = 0; i < 10; ++i) tmp.write("mod/d" + std::to_string(i % 2) + "/s" + std::to_string(i) + ".wav", soundFile(30, std::uint8_t(i)));
    std::filesystem::create_directories(std::filesystem::path(reinterpret_cast<const char8_t*>((tmp / "packed").c_str())));
    Win32FileSystem disk;
    testing::HookedFileSystem fs(disk);
    Window w(fs);
    w.dialogs.folderAnswers = {tmp / "mod", tmp / "packed"};
    w.click("SpeedButton3");
    w.click("SpeedButton4");
    EXPECT_EQ(w.dialogs.prompts, (std::vector<std::string>{"Select folder for .wav and .mp3 files:", "Select folder for .smf files:"}));
    EXPECT_EQ(w.frmMain.text("edtPackSourceFolder"), tmp / "mod/");
    EXPECT_EQ(w.frmMain.text("edtTargetFolder"), "<select target folder>") << "the first tab keeps its folders";

    std::string heldWhileRunning;
    w.frmMain.eventPump().setPassHook([&] {
        if (heldWhileRunning.empty() && w.frmMain.text("btnPackClose") == "Abort")
            heldWhileRunning = w.frmMain.text("btnClose") + " " + std::to_string(IsWindowEnabled(w.frmMain.control("btnStart"))) +
                               std::to_string(IsWindowEnabled(w.frmMain.control("SpeedButton2")));
    });
    // The first tab's Close aborts the third tab's job: clicked while the seventh sound is packed.
    fs.afterEachWrite = [&](const std::string& path) {
        if (path == tmp / "packed/d1/s3.bsc") w.click("btnClose");
    };
    w.click("btnPackStart");
    EXPECT_EQ(heldWhileRunning, "Abort 00");
    const std::string packed = "Searching .wav and .mp3 files...\r\n\r\nStarting...\r\n\r\nd0\\s0.smf\r\nd0\\s2.smf\r\nd0\\s4.smf\r\n"
                               "d0\\s6.smf\r\nd0\\s8.smf\r\nd1\\s1.smf\r\nd1\\s3.smf\r\n\r\nFinished.\r\n\r\n7 packed, 0 skipped; aborted: ";
    EXPECT_EQ(w.frmMain.text("Memo2").substr(0, packed.size()), packed);
    EXPECT_EQ(testing::readWholeFile(tmp / "packed/d1/s3.smf"), smf::wrap(soundFile(30, 3)));
    EXPECT_EQ(testing::readWholeFile(tmp / "packed/d1/s3.bsc"), bsc::buildDescriptor("s3"));
    EXPECT_TRUE(IsWindowEnabled(w.frmMain.control("btnStart")) && IsWindowEnabled(w.frmMain.control("SpeedButton4")));
    EXPECT_EQ(w.frmMain.text("btnClose"), "Close");
    EXPECT_EQ(w.frmMain.text("btnPackClose"), "Close");
    EXPECT_EQ(w.frmMain.text("Memo"), "");

    if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {  // for the documentation: scripts/screenshots
        SendMessageW(w.frmMain.control("PageControl1"), TCM_SETCURSEL, 2, 0);
        NMHDR change{w.frmMain.control("PageControl1"), 0, static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(w.frmMain.handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
        ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
        UpdateWindow(w.frmMain.handle());
        w.pumpMessages();
        RedrawWindow(w.frmMain.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT area;
        GetClientRect(w.frmMain.handle(), &area);
        saveBitmap(capture(w.frmMain.handle(), area), std::string(folder) + "/window-windows-pack-folder.bmp");
    }
}

TEST(Win32Window, ThirdTabPacksOnlyChangedSoundsAndKeepsWhatItReplaces) {
    testing::TempFolder tmp;
    for (int i = 0; i < 3; ++i) tmp.write("mod/s" + std::to_string(i) + ".wav", soundFile(30, std::uint8_t(i)));
    tmp.write("game/s0.smf", smf::wrap(soundFile(30, 0)));  // as it is: not packed
    tmp.write("game/s1.smf", smf::wrap(soundFile(30, 9)));  // edited; s2 is new
    tmp.write("packed/s1.smf", std::string("an older container"));
    Win32FileSystem fs;
    Window w(fs);
    w.dialogs.folderAnswers = {tmp / "mod", tmp / "packed", tmp / "game"};
    w.click("SpeedButton3");
    w.click("SpeedButton4");
    w.click("SpeedButton5");
    EXPECT_EQ(w.dialogs.prompts.back(), "Select the folder of the original .smf files:");
    EXPECT_EQ(w.frmMain.text("edtPackOriginals"), tmp / "game\\");
    w.click("btnPackStart");
    const std::string log = w.frmMain.text("Memo2");
    // Each sound's line, after what the checks of its edit found (these are made, not sounds of a game: they clip).
    EXPECT_NE(log.find("\r\ns2.smf\r\n"), std::string::npos) << log;
    EXPECT_LT(log.find("\r\ns1.smf\r\n"), log.find("\r\ns2.smf\r\n")) << log;
    EXPECT_NE(log.find("Check: " + tmp / "mod\\s2.wav: clipping: "), std::string::npos) << log;
    EXPECT_NE(log.find("(1 new), 1 unchanged (not packed)"), std::string::npos) << log;
    EXPECT_NE(log.find("1 replaced, replaced files kept in " + tmp / "packed\\.tamblet-backup\\"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(reinterpret_cast<const char8_t*>((tmp / "packed/s0.smf").c_str()))));
    EXPECT_EQ(testing::readWholeFile(tmp / "packed/s1.smf"), smf::wrap(soundFile(30, 1)));
    EXPECT_EQ(SendMessageW(w.frmMain.control("chkPackConvert"), BM_GETCHECK, 0, 0), BST_CHECKED);

    // "Match the original's loudness", clicked as a user clicks it: a shot that dies away
    // sooner than its original is made as loud as it, and the log says by how much.
    tmp.write("mod/s1.wav", shot(0.3, 1));
    tmp.write("game/s1.smf", smf::wrap(shot(1.0, 9)));
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    // Input goes through the X server: the window's turns come until what it does is seen.
    showTab(w, 2);
    clickAsUser(w.frmMain.control("chkPackLoudness"));
    EXPECT_TRUE(testing::waitUntil([&] { return SendMessageW(w.frmMain.control("chkPackLoudness"), BM_GETCHECK, 0, 0) == BST_CHECKED; },
                                   pumpAsTheWindow, std::chrono::seconds(5)));
    const std::string before = w.frmMain.text("Memo2");
    clickAsUser(w.frmMain.control("btnPackStart"));
    testing::waitUntil([&] { const std::string log = w.frmMain.text("Memo2"); return log != before && log.find("Finished.") != std::string::npos; },
                       pumpAsTheWindow, std::chrono::seconds(20));
    const std::string louder = w.frmMain.text("Memo2");
    EXPECT_NE(louder.find("s1.smf  (22050 Hz 16 bit mono -> 22050 Hz 16 bit mono; loudness "), std::string::npos) << louder;
}

std::string listText(HWND list, int row, int column) {
    wchar_t text[260] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return tamblet::win32::narrow(text);
}

// Runs the queued messages as the window's own loop does: dialog keys (Tab, Enter) first.
void pumpAsTheWindow() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (takeWindowKey(message)) continue;
        HWND top = GetAncestor(message.hwnd, GA_ROOT);
        if (top != nullptr && IsDialogMessageW(top, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A key pressed and let go, as the keyboard sends it; times over, all
// queued before the window takes the first (a fast typist's keys).
void pressKey(WORD key, bool extended = false, int times = 1) {
    std::vector<INPUT> inputs(2 * static_cast<std::size_t>(times));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = key;
        inputs[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        inputs[i].ki.dwFlags = (i % 2 == 1 ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void typeText(const std::wstring& text) {
    for (const wchar_t c : text) {
        INPUT inputs[2]{};
        inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
        inputs[0].ki.wScan = inputs[1].ki.wScan = c;
        inputs[0].ki.dwFlags = KEYEVENTF_UNICODE;
        inputs[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, inputs, sizeof(INPUT));
    }
}

// The system's dialog or box (window class #32770) of that title, or of any
// where none is given, once it shows; nullptr when none shows within limit.
HWND shownDialog(const wchar_t* title = nullptr, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    HWND dialog = nullptr;
    testing::waitUntil(
        [&] {
            HWND found = FindWindowW(L"#32770", title);
            if (found != nullptr && IsWindowVisible(found)) dialog = found;
            return dialog != nullptr;
        },
        {}, limit);
    return dialog;
}

// The control of dialog that has its thread's keyboard; nullptr before one has.
HWND keyboardIn(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
    return info.hwndFocus != nullptr && IsChild(dialog, info.hwndFocus) ? info.hwndFocus : nullptr;
}

// Whether the dialog has set itself up for the user: a control of its own
// has the keyboard, and a list of files in it, if it has one, is filled
// (keys typed before are lost or overwritten).
bool readyForKeys(HWND dialog) {
    if (keyboardIn(dialog) == nullptr) return false;
    struct Lists {
        bool empty = false;
    } lists;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM found) -> BOOL {
            wchar_t kind[32] = {};
            GetClassNameW(child, kind, 32);
            if (std::wstring(kind) == L"SysListView32" && IsWindowVisible(child) && SendMessageW(child, LVM_GETITEMCOUNT, 0, 0) == 0)
                reinterpret_cast<Lists*>(found)->empty = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&lists));
    return !lists.empty;
}

std::wstring textOf(HWND control) {
    wchar_t text[1024] = {};
    GetWindowTextW(control, text, 1024);
    return text;
}

TEST(Win32Window, TheSoundsTabTakesKeysAsTypedAndEnterPlays) {
    testing::MemoryFileSystem fs;
    for (const char* name : {"weapons\\kar98_fire", "ambience\\rain_loop", "speech\\move"})
        fs.addFile(std::string("C:\\sound\\") + name + ".smf", smf::wrap(shot(0.2, 1)));
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    w.dialogs.folderAnswers = {"C:\\sound"};
    w.click("SpeedButton1");
    // A click on the tab's header opens it.
    HWND tabs = w.frmMain.control("PageControl1");
    RECT header{};
    SendMessageW(tabs, TCM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&header));
    MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&header), 2);
    clickScreenAt({(header.left + header.right) / 2, (header.top + header.bottom) / 2});
    SoundsTab& logic = w.frmMain.sounds().logic();
    testing::waitUntil([&] { return logic.catalogReady(); }, pumpAsTheWindow);
    ASSERT_TRUE(logic.catalogReady());
    EXPECT_EQ(GetFocus(), w.frmMain.control("edtFilter")) << "typing finds sounds at once";

    HWND list = w.frmMain.control("lvSounds");
    typeText(L"rain");
    EXPECT_TRUE(testing::waitUntil([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }, pumpAsTheWindow));
    // Enter in the filter plays what it found.
    pressKey(VK_RETURN);
    EXPECT_TRUE(testing::waitUntil([&] { return w.audio.starts == 1; }, pumpAsTheWindow, std::chrono::seconds(5)));
    logic.stop();
    // Down goes into the list, at the sound found; Enter there plays it.
    pressKey(VK_DOWN);
    EXPECT_TRUE(testing::waitUntil([&] { return GetFocus() == list; }, pumpAsTheWindow, std::chrono::seconds(5)));
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 0);
    for (const bool keypad : {false, true}) {
        const int before = w.audio.starts;
        pressKey(VK_RETURN, keypad);
        EXPECT_TRUE(testing::waitUntil([&] { return w.audio.starts == before + 1; }, pumpAsTheWindow, std::chrono::seconds(5)))
            << (keypad ? "keypad Enter" : "Enter");
        logic.stop();
    }
}

// Keys held together and let go in turn, as the keyboard sends them.
void pressChord(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        down.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        inputs.push_back(down);
    }
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *key;
        up.ki.wScan = static_cast<WORD>(MapVirtualKeyW(*key, MAPVK_VK_TO_VSC));
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The Windows window as the shared scenarios drive it: keys through
// SendInput, as the keyboard sends them, and the window's own message loop.
class Win32Driver final : public testing::WindowDriver {
public:
    explicit Win32Driver(Window& w) : w_(w) {}
    testing::ScriptedDialogs& dialogs() override { return w_.dialogs; }
    testing::RecordingAudioOut& audio() override { return w_.audio; }
    void press(testing::Key key, int times) override {
        for (int i = 0; i < times; ++i) switch (key) {
                case testing::Key::Tab: pressKey(VK_TAB); break;
                case testing::Key::ShiftTab: pressChord({VK_SHIFT, VK_TAB}); break;
                case testing::Key::CtrlTab: pressChord({VK_CONTROL, VK_TAB}); break;
                case testing::Key::CtrlShiftTab: pressChord({VK_CONTROL, VK_SHIFT, VK_TAB}); break;
                case testing::Key::Enter: pressKey(VK_RETURN); break;
                case testing::Key::Escape: pressKey(VK_ESCAPE); break;
                case testing::Key::Down: pressKey(VK_DOWN); break;
                case testing::Key::CtrlA: pressChord({VK_CONTROL, 'A'}); break;
            }
    }
    void click(const std::string& control) override { clickAsUser(w_.frmMain.control(control)); }
    void focusOn(const std::string& control) override { SetFocus(w_.frmMain.control(control)); }
    void setText(const std::string& control, const std::string& text) override {
        SetWindowTextW(w_.frmMain.control(control), tamblet::win32::widen(text).c_str());
    }
    std::string text(const std::string& control) override { return w_.frmMain.text(control); }
    bool enabled(const std::string& control) override { return IsWindowEnabled(w_.frmMain.control(control)) != FALSE; }
    bool chosenIfRadio(const std::string& control) override {
        HWND window = w_.frmMain.control(control);
        wchar_t kind[16] = {};
        GetClassNameW(window, kind, 16);
        const bool radio = lstrcmpiW(kind, L"Button") == 0 && (GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
        return !radio || SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    std::string focus() override {
        HWND focus = GetFocus();
        if (focus == nullptr) return "";
        if (focus == w_.frmMain.control("PageControl1")) return kTabBar;
        for (const TabDesign& tab : kTabs)
            for (const ControlLayout& control : tab.layout)
                if (w_.frmMain.control(std::string(control.name)) == focus) return std::string(control.name);
        return IsChild(w_.frmMain.handle(), focus) ? "<a window of no design name>" : "";
    }
    int currentTab() override { return static_cast<int>(SendMessageW(w_.frmMain.control("PageControl1"), TCM_GETCURSEL, 0, 0)); }
    int selectedSounds() override { return static_cast<int>(ListView_GetSelectedCount(w_.frmMain.control("lvSounds"))); }
    SoundsTab& soundsTab() override { return w_.frmMain.sounds().logic(); }
    bool tabBarIsAStop() const override { return false; }
    void requestClose() override { SendMessageW(w_.frmMain.handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }
    bool closed() override { return w_.frmMain.closed(); }
    void pump() override { pumpAsTheWindow(); }

private:
    Window& w_;
};

class SharedScenario : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SharedScenario, OnTheWindowsWindow) {
    const testing::Scenario& scenario = testing::windowScenarios()[GetParam()];
    testing::MemoryFileSystem fs;
    scenario.files(fs);
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    Win32Driver driver(w);
    testing::Findings found;
    scenario.run(driver, fs, found);
    for (const std::string& wrong : found.wrong) ADD_FAILURE() << wrong;
}

INSTANTIATE_TEST_SUITE_P(Window, SharedScenario, ::testing::Range<std::size_t>(0, testing::windowScenarios().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return std::string(testing::windowScenarios()[info.param].name); });

TEST(Win32Window, ExtractingAgainKeepsEditsAndAPastedQuotedPathIsTaken) {
    Tree tree(0);
    tree.tmp.write("game/speech/a.smf", smf::wrap(soundFile(20, 1)));
    tree.tmp.write("game/speech/b.smf", smf::wrap(soundFile(20, 2)));
    tree.tmp.write("out/speech/a.wav", soundFile(20, 9));  // the user's edit
    tree.tmp.write("out/speech/b.wav", soundFile(20, 2));
    tree.tmp.write("packed/.keep", "");
    Win32FileSystem fs;
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    // Input goes through the X server: the window's turns come until what it does is seen.
    const auto logEnded = [&](const char* log) {
        return [&w, log] { return w.frmMain.text(log).find("Finished.\r\n") != std::string::npos && !w.frmMain.jobRunning(); };
    };
    w.dialogs.folderAnswers = {tree.tmp / "game", tree.tmp / "out", tree.tmp / "out", tree.tmp / "packed"};
    w.click("SpeedButton1");
    w.click("SpeedButton2");
    clickAsUser(w.frmMain.control("btnStart"));
    testing::waitUntil(logEnded("Memo"), pumpAsTheWindow, std::chrono::seconds(20));
    const std::string log = w.frmMain.text("Memo");
    const std::string designed = "Searching .smf files...\r\n\r\nStarting...\r\n\r\nspeech\\a.wav\r\nspeech\\b.wav\r\n\r\nFinished.\r\n";
    EXPECT_EQ(log.substr(0, designed.size()), designed) << "the log as designed";
    EXPECT_NE(log.find("\r\n1 replaced, replaced files kept in " + tree.tmp / "out\\.tamblet-backup\\"), std::string::npos)
        << log << ": the edit it replaced, and where it is kept";
    const std::string counts = "\r\n1 extracted, 1 already up to date, 0 skipped\r\n";
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), counts.size())), counts) << log << ": and its counts";
    EXPECT_EQ(testing::readWholeFile(tree.tmp / "out/speech/a.wav"), soundFile(20, 1));
    // The edit is kept, not lost; the sound that was the same is left alone.
    std::vector<std::string> kept;
    std::error_code missing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(
             reinterpret_cast<const char8_t*>((tree.tmp / "out/.tamblet-backup").c_str())), missing))
        if (entry.is_regular_file() && entry.path().filename() != ".tamblet-run") kept.push_back(tamblet::win32::narrow(entry.path().filename().wstring()));
    EXPECT_EQ(kept, std::vector<std::string>{"a.wav"});

    // The third tab's originals as Explorer's "Copy as path" gives them, typed into the field.
    showTab(w, 2);
    w.click("SpeedButton3");
    w.click("SpeedButton4");
    clickAsUser(w.frmMain.control("edtPackOriginals"));
    testing::waitUntil([&] { return GetFocus() == w.frmMain.control("edtPackOriginals"); }, pumpAsTheWindow, std::chrono::seconds(5));
    std::string quoted = "\"" + tree.tmp / "game" + "\"";
    std::replace(quoted.begin(), quoted.end(), '/', '\\');
    typeText(tamblet::win32::widen(quoted));
    testing::waitUntil([&] { return w.frmMain.text("edtPackOriginals") == quoted; }, pumpAsTheWindow, std::chrono::seconds(5));
    clickAsUser(w.frmMain.control("btnPackStart"));
    testing::waitUntil(logEnded("Memo2"), pumpAsTheWindow, std::chrono::seconds(20));
    EXPECT_EQ(w.frmMain.text("edtPackOriginals"), quoted.substr(1, quoted.size() - 2));
    EXPECT_NE(w.frmMain.text("Memo2").find("0 packed (0 new), 2 unchanged (not packed)"), std::string::npos)
        << w.frmMain.text("Memo2") << (w.dialogs.boxes.empty() ? "" : w.dialogs.boxes.back().second);
}

// Answers the dialog that the window's thread opens, as a user would, once
// it shows: keys, then Enter.
std::thread answerDialog(const std::function<void()>& keys) {
    return std::thread([keys] {
        HWND dialog = shownDialog();
        if (dialog == nullptr) return;
        testing::waitUntil([&] { return readyForKeys(dialog); }, {}, std::chrono::seconds(10));
        SetForegroundWindow(dialog);
        keys();
        pressKey(VK_RETURN);
        // Not taken (a box says why): closed, so the test fails rather than waits.
        if (testing::waitUntil([&] { return !IsWindowVisible(dialog); }, {}, std::chrono::seconds(2))) return;
        if (HWND open = FindWindowW(L"#32770", nullptr); open != nullptr) PostMessageW(open, WM_CLOSE, 0, 0);
        testing::waitUntil([&] { return !IsWindowVisible(dialog); }, {}, std::chrono::seconds(1));
    });
}

TEST(Win32Window, TheArchivePickerAddsSgaAndTakesSeveral) {
    testing::TempFolder tmp;
    for (const char* name : {"Stored.sga", "One.sga", "Two.sga", "Stored.wav"}) tmp.write(name, std::vector<std::uint8_t>{1});
    testing::MemoryFileSystem fs;
    Window w(fs);
    Win32Dialogs dialogs(w.frmMain.handle());
    const std::string folder = tmp / "";

    std::thread user = answerDialog([] { typeText(L"Stored"); });
    const std::vector<std::string> typedName = dialogs.openFiles("*.sga", folder);
    user.join();
    EXPECT_EQ(typedName, (std::vector<std::string>{tmp / "Stored.sga"}));

    user = answerDialog([] { typeText(L"\"One.sga\" \"Two.sga\""); });
    const std::vector<std::string> two = dialogs.openFiles("*.sga", folder);
    user.join();
    EXPECT_EQ(two, (std::vector<std::string>{tmp / "One.sga", tmp / "Two.sga"}));

    user = answerDialog([] { typeText(L"Stored"); });
    const std::optional<std::string> one = dialogs.openFile("*.sga", "", folder);
    user.join();
    EXPECT_EQ(one.value_or(""), tmp / "Stored.sga") << "the originals line's picker";
}

TEST(Win32Window, TheSoundsTabShowsWhileTheGameIsOpenedAndExtractsThousandsWithACountAndAbort) {
    testing::MemoryFileSystem disk;
    std::vector<testing::ArchiveMember> members;
    for (int i = 0; i < 3000; ++i) members.push_back({"sound\\s" + std::to_string(10000 + i) + ".smf", smf::wrap(soundFile(20, 1)), false});
    disk.addFile("C:\\Game\\WW2\\Archives\\Sound.sga", testing::makeArchive(members));
    disk.addFolder("D:\\out");
    // The game's archive is held shut until the test has looked at the window.
    testing::HookedFileSystem fs(disk);
    std::atomic<bool> held{true}, waiting{false}, onTheWindowsThread{false};
    const DWORD windowThread = GetCurrentThreadId();
    fs.beforeEachOpen = [&](const std::string& path) {
        if (path.find("Sound.sga") == std::string::npos) return;
        waiting = true;
        if (GetCurrentThreadId() == windowThread) onTheWindowsThread = true;
        testing::waitUntil([&] { return !held; });
    };
    Window w(fs);
    w.registry.value = "C:\\Game";
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    HWND tabs = w.frmMain.control("PageControl1");
    RECT header{};
    SendMessageW(tabs, TCM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&header));
    MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&header), 2);
    clickScreenAt({(header.left + header.right) / 2, (header.top + header.bottom) / 2});
    // The window goes on taking its turns while the catalog's thread waits in the archive.
    testing::waitUntil([&] { return waiting && w.frmMain.text("lblSoundsStatus") == "Searching sounds..."; }, pumpAsTheWindow,
                       std::chrono::seconds(10));
    EXPECT_TRUE(waiting && held && !onTheWindowsThread) << "the archive is opened on the catalog's thread, the window's thread is free";
    EXPECT_TRUE(IsWindowVisible(w.frmMain.control("lvSounds")));
    EXPECT_EQ(w.frmMain.text("lblSoundsStatus"), "Searching sounds...");
    held = false;
    SoundsTab& logic = w.frmMain.sounds().logic();
    testing::waitUntil([&] { return logic.catalogReady(); }, pumpAsTheWindow);
    ASSERT_TRUE(logic.catalogReady());

    // All 3000 selected, extracted, and aborted with the same button.
    HWND list = w.frmMain.control("lvSounds");
    SetFocus(list);
    ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
    int written = 0;
    bool seenCounting = false;
    std::atomic<bool> countShown{false};
    fs.afterEachWrite = [&](const std::string&) {
        if (++written != 200) return;
        // The click once the window has shown the count, and until it has come round through the X server to the window's thread.
        testing::waitUntil([&] { return countShown.load(); }, {}, std::chrono::seconds(10));
        seenCounting = w.frmMain.text("btnExtractSelected") == "Abort";
        clickAsUser(w.frmMain.control("btnExtractSelected"));
        testing::waitUntil([&] { return logic.extractionAborting(); }, {}, std::chrono::seconds(10));
    };
    w.dialogs.folderAnswers = {"D:\\out"};
    clickAsUser(w.frmMain.control("btnExtractSelected"));
    std::string status;
    testing::waitUntil([&] {
        if (logic.extracting() && !logic.extractionAborting()) {
            status = w.frmMain.text("lblSoundsStatus");
            countShown = status.starts_with("Extracting ");
        }
        return !w.dialogs.boxes.empty();
    }, pumpAsTheWindow, std::chrono::seconds(30));
    EXPECT_TRUE(seenCounting);
    EXPECT_EQ(status.rfind("Extracting ", 0), 0u) << status;
    EXPECT_NE(status.find(" of 3000..."), std::string::npos) << status;
    ASSERT_EQ(w.dialogs.boxes.size(), 1u);
    const std::string& box = w.dialogs.boxes[0].second;
    EXPECT_NE(box.find("; aborted: "), std::string::npos) << box;
    EXPECT_LE(std::count(box.begin(), box.end(), '\n'), 30) << "a screenful";
    EXPECT_LT(written, 3000);
    EXPECT_EQ(w.frmMain.text("btnExtractSelected"), "Extract selected...");
}

// Closing the window while "Extract selected" runs, or just after it ended:
// the extraction is aborted and waited for, and the program ends cleanly.
TEST(Win32Window, ClosingDuringOrRightAfterExtractSelectedAbortsItAndCloses) {
    for (const bool duringIt : {true, false}) {
        testing::MemoryFileSystem disk;
        const int total = duringIt ? 3000 : 3;
        for (int i = 0; i < total; ++i) disk.addFile("C:\\sound\\s" + std::to_string(10000 + i) + ".smf", smf::wrap(soundFile(20, 1)));
        disk.addFolder("D:\\out");
        testing::HookedFileSystem fs(disk);
        std::atomic<int> written{0};
        {
            Window w(fs);
            SetWindowTextW(w.frmMain.control("edtSourceFolder"), L"C:\\sound\\");
            ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
            showTab(w, 3);
            SoundsTab& logic = w.frmMain.sounds().logic();
            testing::waitUntil([&] { return logic.catalogReady(); }, pumpAsTheWindow);
            ASSERT_TRUE(logic.catalogReady());
            ListView_SetItemState(w.frmMain.control("lvSounds"), -1, LVIS_SELECTED, LVIS_SELECTED);
            HWND window = w.frmMain.handle();
            fs.afterEachWrite = [&written, window, duringIt, total](const std::string&) {
                if (++written == (duringIt ? 200 : total)) PostMessageW(window, WM_CLOSE, 0, 0);  // the title bar's close
                Sleep(1);  // a disk's pace: the close comes while most are still to be written
            };
            w.dialogs.folderAnswers = {"D:\\out"};
            w.click("btnExtractSelected");
            testing::waitUntil([&] { return w.frmMain.closed(); }, pumpAsTheWindow);
            EXPECT_TRUE(w.frmMain.closed()) << (duringIt ? "during" : "after");
        }  // the window's object ends here, as the program does after its last message
        if (duringIt) {
            EXPECT_LT(written, total) << "aborted";
        }
        const int settled = written;
        Sleep(100);
        EXPECT_EQ(written, settled) << "nothing is written after the window has gone";
    }
}

// A message box is wide enough for its title (some systems size it by its
// text alone), and Esc answers a question No.
TEST(Win32Window, MessageBoxesShowTheirWholeTitleAndEscAnswersNo) {
    testing::MemoryFileSystem fs;
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    HWND field = w.frmMain.control("edtTargetFolder");
    SetFocus(field);
    Win32Dialogs dialogs(w.frmMain.handle());
    const std::wstring title = L"Tamblet: a title longer than its text";
    int width = 0, needed = 0;
    std::thread user([&] {
        HWND box = shownDialog(title.c_str());
        if (box == nullptr) return;
        testing::waitUntil([&] { return keyboardIn(box) != nullptr; }, {}, std::chrono::seconds(5));  // sized and set up
        RECT frame{};
        GetWindowRect(box, &frame);
        width = frame.right - frame.left;
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        HDC dc = GetDC(nullptr);
        HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &extent);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
        needed = extent.cx + 2 * metrics.iCaptionWidth;  // the title beside the caption's icon and close button
        SetForegroundWindow(box);
        pressKey(VK_ESCAPE);
        testing::waitUntil([&] { return !IsWindowVisible(box); }, {}, std::chrono::seconds(2));
        if (IsWindowVisible(box)) PostMessageW(box, WM_COMMAND, IDYES, 0);  // Esc not taken: Yes, so the test fails
    });
    const bool yes = dialogs.askYesNo(tamblet::win32::narrow(title), "Go?");
    user.join();
    EXPECT_FALSE(yes) << "Esc says No";
    EXPECT_GE(width, needed) << "the whole title fits";
    testing::waitUntil([&] { return GetFocus() == field; }, pumpAsTheWindow);
    EXPECT_EQ(GetFocus(), field) << "the keyboard is back in the field the user was in";
}

// The folder browser opens at the folder it is given and takes a path pasted into its box.
TEST(Win32Window, TheFolderBrowserOpensAtItsFolderAndTakesAPastedPath) {
    // Below C:\\ rather than the user's temporary folder, which the browser's tree may keep hidden.
    const std::filesystem::path root = L"C:\\tamblet-folder-browser-test";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "start");
    std::filesystem::create_directories(root / "pasted");
    const std::wstring pasted = (root / "pasted").wstring();
    testing::MemoryFileSystem fs;
    Window w(fs);
    Win32Dialogs dialogs(w.frmMain.handle());
    std::wstring shown;
    std::thread user([&] {
        HWND dialog = shownDialog();
        if (dialog == nullptr) return;
        HWND box = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
        if (box == nullptr) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // The tree opens folder by folder down to the one given (slowly in a new Wine prefix); the box names it once it is selected.
        testing::waitUntil([&] { return (shown = textOf(box)) == L"start"; }, {}, std::chrono::seconds(15));
        // A path copied elsewhere, pasted over the box's text with the keys.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
            std::copy(pasted.c_str(), pasted.c_str() + pasted.size() + 1, static_cast<wchar_t*>(GlobalLock(copy)));
            GlobalUnlock(copy);
            SetClipboardData(CF_UNICODETEXT, copy);
            CloseClipboard();
        }
        SetForegroundWindow(dialog);
        clickAsUser(box);
        testing::waitUntil([&] { return keyboardIn(dialog) == box; }, {}, std::chrono::seconds(2));
        SendMessageW(box, EM_SETSEL, 0, -1);
        pressChord({VK_CONTROL, 'V'});
        // Enter once the box shows the path. (Wine's clipboard, kept in step with the X server's, now and
        // then still holds what it held before: the path is then typed over the box's text.)
        const auto boxShowsIt = [&] { return testing::waitUntil([&] { return textOf(box) == pasted; }, {}, std::chrono::seconds(1)); };
        if (!boxShowsIt()) {
            SendMessageW(box, EM_SETSEL, 0, -1);
            typeText(pasted);
            // Keys that did not reach the box (the dialog not yet in front): its text set as they would have.
            if (!boxShowsIt()) SetWindowTextW(box, pasted.c_str());
        }
        pressKey(VK_RETURN);
        testing::waitUntil([&] { return !IsWindowVisible(dialog); }, {}, std::chrono::seconds(1));
        // OK as its button gives it, where Enter did not reach the dialog; the box's text must still win.
        if (IsWindowVisible(dialog)) PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        testing::waitUntil([&] { return !IsWindowVisible(dialog); }, {}, std::chrono::seconds(2));
        if (IsWindowVisible(dialog)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const std::optional<std::string> chosen =
        dialogs.browseForFolder("Select folder for .wav and .mp3 files:", tamblet::win32::narrow((root / "start").wstring()));
    user.join();
    std::filesystem::remove_all(root);
    EXPECT_EQ(shown, L"start") << "the box names the folder it opened at";
    std::string path = chosen.value_or("<cancelled>");
    if (!path.empty() && path.back() == '\\') path.pop_back();
    EXPECT_EQ(path, tamblet::win32::narrow(pasted));
}

TEST(Win32Window, RestorePutsBackTheRunChosenFromAListOfRuns) {
    testing::MemoryFileSystem fs;
    fs.addFile("C:\\out\\a.wav", std::vector<std::uint8_t>{3});
    fs.addFile("C:\\out\\.tamblet-backup\\20261201-100000\\a.wav", std::vector<std::uint8_t>{1});
    fs.addFile("C:\\out\\.tamblet-backup\\20261202-100000\\a.wav", std::vector<std::uint8_t>{2});
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());

    // The list of runs itself, answered with the keys: up from the last, Enter.
    Win32Dialogs dialogs(w.frmMain.handle());
    std::thread user = answerDialog([] { pressKey(VK_UP); });
    const std::optional<int> chosen = dialogs.chooseItem("Restore", "Put back the files replaced by the run of:",
                                                         {"20261201-100000  1 file", "20261202-100000  1 file", "20261203-100000  1 file"}, 2);
    user.join();
    EXPECT_EQ(chosen, std::optional<int>(1));

    // The button, clicked as a user does.
    showTab(w, 3);
    testing::waitUntil([&] { return IsWindowVisible(w.frmMain.control("btnRestore")) != FALSE; }, pumpAsTheWindow, std::chrono::seconds(5));
    w.dialogs.folderAnswers = {"C:\\out"};
    w.dialogs.chooseAnswers = {0};
    clickAsUser(w.frmMain.control("btnRestore"));
    testing::waitUntil([&] { return !w.dialogs.boxes.empty(); }, pumpAsTheWindow);
    EXPECT_EQ(fs.fileBytes("C:\\out\\a.wav"), std::vector<std::uint8_t>{1});
    ASSERT_EQ(w.dialogs.boxes.size(), 1u);
    EXPECT_EQ(w.dialogs.boxes[0].first, "information Restore");
    EXPECT_EQ(w.dialogs.choices.at(0).at(2), "20261202-100000  1 file");
}

// A run of the first tab replaced an edit; its backup's folders are hidden
// and its files carry the marks wine gives dot-files (hidden) and a copy tool
// may add (read-only, system):
// the window's Restore puts the edit back all the same.
TEST(Win32Window, RestoreThroughTheWindowWhateverMarksTheBackupCarries) {
    testing::TempFolder tmp;
    tmp.write("game/a.smf", smf::wrap(testing::riffFile("original")));
    tmp.write("out/a.wav", testing::riffFile("my edit"));
    Win32FileSystem fs;
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    w.dialogs.folderAnswers = {tmp / "game", tmp / "out"};
    w.click("SpeedButton1");
    w.click("SpeedButton2");
    clickAsUser(w.frmMain.control("btnStart"));
    testing::waitUntil([&] { return w.frmMain.text("Memo").find("Finished.") != std::string::npos; }, pumpAsTheWindow);
    ASSERT_EQ(testing::readWholeFile(tmp / "out/a.wav"), testing::riffFile("original"));
    EXPECT_NE(w.frmMain.text("Memo").find("1 replaced, replaced files kept in " + tmp / "out\\.tamblet-backup\\"), std::string::npos)
        << w.frmMain.text("Memo");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(tamblet::win32::widen(tmp / "out/.tamblet-backup"))))
        SetFileAttributesW(entry.path().c_str(), entry.is_directory() ? FILE_ATTRIBUTE_HIDDEN
                                                                      : FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);

    showTab(w, 3);
    testing::waitUntil([&] { return IsWindowVisible(w.frmMain.control("btnRestore")) != FALSE; }, pumpAsTheWindow, std::chrono::seconds(5));
    w.dialogs.folderAnswers = {tmp / "out"};
    w.dialogs.chooseAnswers = {0};
    clickAsUser(w.frmMain.control("btnRestore"));
    testing::waitUntil([&] { return !w.dialogs.boxes.empty(); }, pumpAsTheWindow);
    ASSERT_EQ(w.dialogs.boxes.size(), 1u);
    EXPECT_EQ(w.dialogs.boxes[0].first, "information Restore") << w.dialogs.boxes[0].second;
    EXPECT_EQ(testing::readWholeFile(tmp / "out/a.wav"), testing::riffFile("my edit")) << w.dialogs.boxes[0].second;
}

TEST(Win32Window, LongTextsAreShownWhole) {
    testing::MemoryFileSystem fs;
    fs.addFile("C:\\sound\\a.smf", smf::wrap(shot(0.2, 1)));
    // A sound whose warning is long: a format the game is unlikely to play, deep in a long path.
    std::vector<std::uint8_t> floating = soundFile(20, 1);
    floating[20] = 3;   // IEEE float
    floating[34] = 32;  // bits
    fs.addFile("C:\\edits\\a rather long folder name\\another long folder name\\and one more\\rifle_fire_far_away_01.wav", floating);
    fs.addFolder("D:\\packed");
    Window w(fs);
    w.audio.deviceReason = "no sound output device was found; the sound server refused the connection, and no other device is configured";
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    const auto until = [](const std::function<bool()>& done) { testing::waitUntil(done, pumpAsTheWindow, std::chrono::seconds(20)); };
    // The third tab's log: the warning's end can be scrolled to.
    w.dialogs.folderAnswers = {"C:\\edits\\", "D:\\packed\\", "C:\\sound\\"};
    showTab(w, 2);
    w.click("SpeedButton3");
    w.click("SpeedButton4");
    clickAsUser(w.frmMain.control("btnPackStart"));
    until([&] { return w.frmMain.text("Memo2").find("Finished.") != std::string::npos && !w.frmMain.jobRunning(); });
    HWND log = w.frmMain.control("Memo2");
    ASSERT_NE(w.frmMain.text("Memo2").find("Warning: "), std::string::npos) << w.frmMain.text("Memo2");
    SCROLLINFO horizontal{};
    horizontal.cbSize = sizeof horizontal;
    horizontal.fMask = SIF_RANGE | SIF_PAGE;
    EXPECT_TRUE((GetWindowLongW(log, GWL_STYLE) & WS_HSCROLL) != 0);
    EXPECT_TRUE(GetScrollInfo(log, SB_HORZ, &horizontal) && horizontal.nMax >= static_cast<int>(horizontal.nPage)) << "a bar that reaches the end";

    // The Sounds tab's status line: its whole text is its tooltip.
    w.click("SpeedButton1");
    showTab(w, 3);
    SoundsTab& logic = w.frmMain.sounds().logic();
    until([&] { return logic.catalogReady(); });
    HWND list = w.frmMain.control("lvSounds");
    ListView_SetItemState(list, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    clickAsUser(w.frmMain.control("btnPlay"));
    until([&] { return w.frmMain.sounds().statusTip().find("no other device is configured") != std::string::npos; });
    EXPECT_NE(w.frmMain.sounds().statusTip().find("no other device is configured"), std::string::npos) << w.frmMain.text("lblSoundsStatus");
}

TEST(Win32Window, TheSelectionFollowsItsSoundThroughASortAndAFilter) {
    testing::MemoryFileSystem fs;
    for (const char* name : {"weapons\\kar98_fire", "ambience\\rain_loop", "speech\\move"})
        fs.addFile(std::string("C:\\sound\\") + name + ".smf", smf::wrap(shot(name[0] == 'a' ? 0.3 : name[0] == 'w' ? 0.2 : 0.1, 1)));
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    const auto until = [](const std::function<bool()>& done) { testing::waitUntil(done, pumpAsTheWindow, std::chrono::seconds(20)); };
    w.dialogs.folderAnswers = {"C:\\sound"};
    w.click("SpeedButton1");
    showTab(w, 3);
    SoundsTab& logic = w.frmMain.sounds().logic();
    until([&] { return logic.catalogReady(); });
    HWND list = w.frmMain.control("lvSounds");
    const auto rowOf = [&](const std::string& name) {
        for (int row = 0; row < ListView_GetItemCount(list); ++row)
            if (listText(list, row, 0) == name) return row;
        return -1;
    };
    const auto selectedName = [&] {
        const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
        return row < 0 ? std::string() : listText(list, row, 0);
    };
    // A click on rain_loop's row, then on the Length column's header.
    RECT cell{};
    ListView_GetItemRect(list, rowOf("rain_loop.smf"), &cell, LVIR_LABEL);
    POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    ClientToScreen(list, &at);
    clickScreenAt(at);
    until([&] { return selectedName() == "rain_loop.smf"; });
    ASSERT_EQ(selectedName(), "rain_loop.smf");
    until([&] { return logic.waveformColumns(10)[0].high != 0; });
    HWND header = ListView_GetHeader(list);
    SendMessageW(list, LVM_SCROLL, 1000, 0);  // the Length column in view
    RECT column{};
    Header_GetItemRect(header, 6, &column);
    POINT atHeader{column.left + 10, (column.top + column.bottom) / 2};
    ClientToScreen(header, &atHeader);
    clickScreenAt(atHeader);
    until([&] { return listText(list, 0, 0) == "move.smf"; });
    EXPECT_EQ(listText(list, 0, 0), "move.smf") << "the shortest first";
    EXPECT_EQ(selectedName(), "rain_loop.smf");
    EXPECT_TRUE(IsWindowEnabled(w.frmMain.control("btnPlay")));
    EXPECT_GT(logic.waveformColumns(10)[0].high, 0);

    // Filtered out: nothing of it stays; the first sound found is the current one, so that Space plays it.
    clickAsUser(w.frmMain.control("edtFilter"));
    until([&] { return GetFocus() == w.frmMain.control("edtFilter"); });
    typeText(L"fire");
    until([&] { return w.frmMain.text("edtFilter") == "fire" && ListView_GetItemCount(list) == 1; });
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_NE(listText(list, 0, 0), "rain_loop.smf");
    EXPECT_EQ(selectedName(), listText(list, 0, 0));
    EXPECT_TRUE(IsWindowEnabled(w.frmMain.control("btnPlay")));
    until([&] { return w.frmMain.text("lblPosition").rfind("0:00.000 / ", 0) == 0; });
    EXPECT_EQ(w.frmMain.text("lblPosition").rfind("0:00.000 / ", 0), 0u) << w.frmMain.text("lblPosition") << ": its own length, nothing played";
}

TEST(Win32Window, SoundsTabListsFiltersPlaysAndShowsTheWaveform) {
    testing::MemoryFileSystem fs;
    const char* names[] = {"weapons\\rifle\\kar98_fire_01", "weapons\\rifle\\kar98_fire_02", "weapons\\mg\\mg42_burst_01",
                           "speech\\allies\\move_01", "ambience\\rain_loop"};
    unsigned seed = 0;
    for (const char* name : names) fs.addFile(std::string("C:\\sound\\wav\\") + name + ".smf", smf::wrap(shot(0.5 + 0.1 * seed, seed))), ++seed;
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    w.dialogs.folderAnswers = {"C:\\sound"};
    w.click("SpeedButton1");  // the first tab's source: the tab lists it
    SendMessageW(w.frmMain.control("PageControl1"), TCM_SETCURSEL, 3, 0);
    NMHDR change{w.frmMain.control("PageControl1"), 0, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(w.frmMain.handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
    SoundsTab& logic = w.frmMain.sounds().logic();
    const auto until = [&](const std::function<bool()>& done) { testing::waitUntil(done, [&] { w.pumpMessages(); }, std::chrono::seconds(10)); };
    until([&] { return logic.catalogReady(); });
    ASSERT_TRUE(logic.catalogReady());
    HWND list = w.frmMain.control("lvSounds");
    EXPECT_EQ(w.frmMain.text("edtSoundsSource"), "C:\\sound\\");
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 5);
    EXPECT_EQ(w.frmMain.text("lblSoundsStatus"), "5 sounds");

    SetWindowTextW(w.frmMain.control("edtFilter"), L"rifle fire");  // the edit control tells of the change as typing does
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(listText(list, 0, 0), "kar98_fire_01.smf");
    EXPECT_EQ(listText(list, 1, 1), "wav\\weapons\\rifle\\");
    EXPECT_EQ(listText(list, 0, 3), "22050");
    EXPECT_EQ(w.frmMain.text("lblSoundsStatus"), "2 of 5 sounds");

    SetFocus(list);
    ListView_SetItemState(list, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    until([&] { return logic.waveformColumns(10)[0].high != 0; });
    EXPECT_GT(logic.waveformColumns(10)[0].high, 0);
    SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(w.audio.starts, 1);
    EXPECT_EQ(w.frmMain.text("btnPlay"), "Stop");
    w.audio.play(4000);
    until([&] { return w.frmMain.text("lblPosition") == "0:00.181 / 0:00.500"; });
    EXPECT_EQ(w.frmMain.text("lblPosition"), "0:00.181 / 0:00.500");
    if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {  // for the documentation: scripts/screenshots
        RedrawWindow(w.frmMain.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT area;
        GetClientRect(w.frmMain.handle(), &area);
        saveBitmap(capture(w.frmMain.handle(), area), std::string(folder) + "/window-windows-sounds.bmp");
    }
    // Down while playing plays the next row.
    ListView_SetItemState(list, 1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    EXPECT_EQ(w.audio.starts, 2);
    w.audio.play(1000000);
    until([&] { return w.frmMain.text("btnPlay") == "Play"; });
    EXPECT_EQ(w.frmMain.text("btnPlay"), "Play");

    // A click on Length orders by it; a second click turns the order round.
    SetWindowTextW(w.frmMain.control("edtFilter"), L"");
    NMLISTVIEW column{};
    column.hdr = {list, 0, static_cast<UINT>(LVN_COLUMNCLICK)};
    column.iSubItem = 6;
    SendMessageW(w.frmMain.handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(listText(list, 0, 0), "kar98_fire_01.smf");
    SendMessageW(w.frmMain.handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(listText(list, 0, 0), "rain_loop.smf");
    EXPECT_EQ(listText(list, 0, 6), "0:00.900");

    // Maximized, the list and the strip grow.
    ShowWindow(w.frmMain.handle(), SW_MAXIMIZE);
    w.pumpMessages();
    if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {
        ListView_SetItemState(list, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        for (int i = 0; i < 100; ++i) w.pumpMessages(), Sleep(5);
        RedrawWindow(w.frmMain.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT area;
        GetClientRect(w.frmMain.handle(), &area);
        saveBitmap(capture(w.frmMain.handle(), area), std::string(folder) + "/window-windows-sounds-maximized.bmp");
    }
}

// The edits of the third tab's source beside their originals: the B key in the
// list and the A/B button switch what is heard on one device, a click in the
// lower strip plays the edit from there, "edited only" keeps the edited rows.
TEST(Win32Window, AnEditIsHeardInTurnWithItsOriginalThroughKeysAndClicks) {
    testing::MemoryFileSystem fs;
    fs.addFile("C:\\sound\\weapons\\rifle.smf", smf::wrap(shot(0.5, 1)));
    fs.addFile("C:\\sound\\weapons\\mg42.smf", smf::wrap(shot(0.5, 2)));
    fs.addFile("C:\\edits\\weapons\\rifle.wav", testing::pcmWave(11025, 22050, [](std::uint32_t) { return std::int16_t{20000}; }));
    Window w(fs);
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    w.dialogs.folderAnswers = {"C:\\sound", "C:\\edits"};
    w.click("SpeedButton1");  // the first tab's source: the sounds
    w.click("SpeedButton3");  // the third tab's: the edits, proposed to the Sounds tab
    showTab(w, 3);
    SoundsTab& logic = w.frmMain.sounds().logic();
    testing::waitUntil([&] { return logic.catalogReady() && !logic.checkingEdits(); }, pumpAsTheWindow);
    ASSERT_TRUE(logic.catalogReady());
    EXPECT_EQ(w.frmMain.text("edtEdits"), "C:\\edits\\");
    HWND list = w.frmMain.control("lvSounds");
    EXPECT_EQ(listText(list, 1, 0), "rifle.smf");
    EXPECT_EQ(listText(list, 1, ui::kEditColumn), "same");
    EXPECT_EQ(listText(list, 1, ui::kChecksColumn), "click end, DC");  // a level held to the end, where the original dies away
    EXPECT_EQ(listText(list, 0, ui::kEditColumn), "");

    SetFocus(list);
    ListView_SetItemState(list, 1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    // The two sounds are measured each on a thread of its own: the line compares them once both are.
    const auto compared = [&] { return w.frmMain.text("lblCompare").find("A (original): ") != std::string::npos; };
    testing::waitUntil([&] { return compared(); }, pumpAsTheWindow);
    EXPECT_FALSE(logic.editWaveformColumns(10).empty());
    EXPECT_TRUE(IsWindowEnabled(w.frmMain.control("btnAB")));
    EXPECT_TRUE(compared()) << w.frmMain.text("lblCompare");
    // B: the pair starts with the edit heard; B again: the original, on the same device.
    const auto until = [](const std::function<bool()>& done) { testing::waitUntil(done, pumpAsTheWindow, std::chrono::seconds(5)); };
    pressKey('B');
    until([&] { return w.audio.starts == 1 && logic.hearingEdit(); });
    EXPECT_EQ(w.audio.starts, 1);
    EXPECT_TRUE(logic.hearingEdit());
    EXPECT_EQ(w.frmMain.text("lblSoundsStatus"), "Playing B, the edit: C:\\edits\\weapons\\rifle.wav");
    w.audio.play(2205);
    pressKey('B');
    until([&] { return !logic.hearingEdit(); });
    EXPECT_FALSE(logic.hearingEdit());
    EXPECT_EQ(w.audio.starts, 1);
    EXPECT_EQ(w.frmMain.text("lblSoundsStatus"), "Playing A, the original");
    clickAsUser(w.frmMain.control("btnAB"));
    until([&] { return logic.hearingEdit(); });
    EXPECT_TRUE(logic.hearingEdit());
    EXPECT_EQ(w.audio.starts, 1);
    // A click in the upper strip plays the original from there, in the lower one the edit.
    RECT strip;
    GetWindowRect(w.frmMain.control("pbWaveform"), &strip);
    clickScreenAt({strip.left + (strip.right - strip.left) / 2, strip.top + 8});
    until([&] { return w.audio.starts == 2; });
    EXPECT_FALSE(logic.hearingEdit());
    EXPECT_EQ(w.audio.starts, 2);
    clickScreenAt({strip.left + (strip.right - strip.left) / 2, strip.bottom - 8});
    until([&] { return w.audio.starts == 3; });
    EXPECT_TRUE(logic.hearingEdit());
    EXPECT_EQ(w.audio.starts, 3);
    EXPECT_NEAR(logic.playedFraction(), 0.5, 0.05);
    if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {  // for the documentation: scripts/screenshots
        w.audio.play(3000);
        for (int i = 0; i < 20; ++i) pumpAsTheWindow(), Sleep(10);
        RedrawWindow(w.frmMain.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT area;
        GetClientRect(w.frmMain.handle(), &area);
        saveBitmap(capture(w.frmMain.handle(), area), std::string(folder) + "/window-windows-ab.bmp");
    }
    logic.stop();
    clickAsUser(w.frmMain.control("chkEditedOnly"));
    until([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; });
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
}

// waveOut to a real device: under wine, PulseAudio's null sink when the test runs inside
// tests/ui/with_null_sink.sh; without any device the test says so and is skipped.
TEST(Win32Audio, PlaysASoundToItsEndThroughWaveOut) {
    testing::MemoryFileSystem fs;
    fs.addFile("C:\\tone.wav", shot(0.4, 1));
    WaveOutAudioOut out;
    SoundPlayer player(out);
    std::string whyNot;
    if (!player.play(fs, "C:\\tone.wav", 0, whyNot)) GTEST_SKIP() << "no device to play on: " << whyNot;
    EXPECT_TRUE(player.playing());
    testing::waitUntil([&] { return !player.playing(); });
    EXPECT_FALSE(player.playing()) << "still playing after 3 s";
    EXPECT_GT(player.position(), 0.35);
    // Stop is at once, and the next sound plays after it.
    ASSERT_TRUE(player.play(fs, "C:\\tone.wav", 0, whyNot)) << whyNot;
    Sleep(50);
    player.stop();
    EXPECT_FALSE(player.playing());
    ASSERT_TRUE(player.play(fs, "C:\\tone.wav", 0, whyNot)) << whyNot;
    testing::waitUntil([&] { return !player.playing(); });
    EXPECT_FALSE(player.playing());
}

// Records 22050 Hz mono through waveIn (under the test's sound server: the
// null sink's monitor) into a buffer of seconds, from construction to stop().
class WaveInRecording {
public:
    static constexpr std::uint32_t kRate = 22050;
    explicit WaveInRecording(std::uint32_t seconds) : samples_(std::size_t{kRate} * seconds) {
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
        if (waveInOpen(&recorder_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            recorder_ = nullptr;
            return;
        }
        header_.lpData = reinterpret_cast<LPSTR>(samples_.data());
        header_.dwBufferLength = static_cast<DWORD>(samples_.size() * 2);
        waveInPrepareHeader(recorder_, &header_, sizeof header_);
        waveInAddBuffer(recorder_, &header_, sizeof header_);
        waveInStart(recorder_);
    }
    ~WaveInRecording() { stop(); }
    bool recording() const { return recorder_ != nullptr; }
    /// Samples recorded so far.
    std::uint64_t recorded() const {
        MMTIME position{};
        position.wType = TIME_SAMPLES;
        if (recorder_ == nullptr) return 0;
        waveInGetPosition(recorder_, &position, sizeof position);
        return position.wType == TIME_SAMPLES ? position.u.sample : 0;
    }
    /// Ends the recording and gives what it holds.
    std::vector<std::int16_t> stop() {
        if (recorder_ == nullptr) return samples_;
        waveInStop(recorder_);
        waveInReset(recorder_);
        waveInUnprepareHeader(recorder_, &header_, sizeof header_);
        waveInClose(recorder_);
        recorder_ = nullptr;
        samples_.resize(header_.dwBytesRecorded / 2);
        return samples_;
    }

private:
    HWAVEIN recorder_ = nullptr;
    WAVEHDR header_{};
    std::vector<std::int16_t> samples_;
};

// An original and its edit (another level, rate and channel count) played
// as one through waveOut, switched every 200 ms, recorded from the null
// sink's monitor through waveIn: both levels heard in turn, and nothing louder
// than the louder one (the two summed, or the edit at another gain, would
// be). Wine's pipeline splices: holes (see below), dropped recorded samples,
// steps at its periods' edges; the sound server's resampling rings around
// each splice, a tenth of the step and more over the level. So the few
// milliseconds around a splice are not counted: a jump of level within a
// millisecond (our switches fade over 10 ms) or a step between two samples
// that no sine of that level takes; smaller splices, within a period, ring a
// few hundredths over, so a tenth over is allowed.
TEST(Win32Audio, AnABSwitchIsHeardThroughWaveOut) {
    constexpr std::uint32_t kRate = WaveInRecording::kRate;
    WaveInRecording recording(10);
    if (!recording.recording()) GTEST_SKIP() << "nothing to record from";
    Sleep(300);
    testing::MemoryFileSystem fs;
    fs.addFile("C:\\original.wav", testing::pcmWave(kRate * 3, kRate, [](std::uint32_t i) {
                   return static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159265358979 * 440 / kRate));
               }));
    fs.addFile("C:\\edit.wav", testing::pcmWave(44100 * 3, 44100, [](std::uint32_t i) {
                   return static_cast<std::int16_t>(24000 * std::sin(i * 2 * 3.14159265358979 * 440 / 44100));
               }, 2));
    WaveOutAudioOut out;
    SoundPlayer player(out);
    std::string whyNot;
    ASSERT_TRUE(player.playPair(fs, "C:\\original.wav", fs, "C:\\edit.wav", 0, false, whyNot)) << whyNot;
    for (int i = 0; i < 12; ++i) {
        Sleep(200);
        player.hear(!player.hearingEdit());
    }
    testing::waitUntil([&] { return !player.playing(); });
    Sleep(200);
    const std::vector<std::int16_t> recorded = recording.stop();
    const std::vector<int> peaks = testing::peaksPerMillisecond(recorded, kRate);
    // Where wine spliced: a jump of level within a millisecond (a crossfade
    // moves it 1600 at most), or a step between two samples that the 24000
    // sine never takes (it moves 3000 a sample at most at this rate).
    const std::size_t block = kRate / 1000;
    std::vector<bool> besideSplice(peaks.size());
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        bool spliced = b > 0 && std::abs(peaks[b] - peaks[b - 1]) > 4000;
        for (std::size_t i = std::max<std::size_t>(b * block, 1); i < (b + 1) * block && !spliced; ++i)
            spliced = std::abs(recorded[i] - recorded[i - 1]) > 6000;
        if (spliced)
            for (std::size_t k = b < 4 ? 0 : b - 4; k < std::min(peaks.size(), b + 5); ++k) besideSplice[k] = true;
    }
    int switches = 0, loudest = 0;
    std::size_t loudestAt = 0;
    bool loud = false;
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        if (!besideSplice[b] && peaks[b] > loudest) loudest = peaks[b], loudestAt = b;
        if (peaks[b] < 6000) continue;  // silence, or a hole of wine's
        if ((peaks[b] > 20000) != loud && (peaks[b] > 20000 || peaks[b] < 12000)) loud = peaks[b] > 20000, ++switches;
    }
    EXPECT_GE(switches, 6);
    std::string around;  // the milliseconds' peaks about the loudest, for a failure's reader
    for (std::size_t b = loudestAt < 12 ? 0 : loudestAt - 12; b < std::min(peaks.size(), loudestAt + 13); ++b)
        around += (b == loudestAt ? " [" : " ") + std::to_string(peaks[b]) + (b == loudestAt ? "]" : "");
    EXPECT_LE(loudest, 24000 + 2400) << "at " << loudestAt << " ms of the recording, among" << around;
}

TEST(Win32Audio, PlaysEverySoundWholeUnderLoad) {
    // What reached the device, recorded through waveIn from the null sink's
    // monitor (the only source the test's sound server has) while two busy
    // loops load both cores: all of every play heard. Gaps within a play are
    // counted but not held against us here: wine's own sound driver
    // leaves 20-40 ms holes in a plain sine even on an idle machine (its
    // first 21 ms, then a hole), with the program's old and new feeding
    // alike; the sound server's own player shows none.
    constexpr std::uint32_t kRate = WaveInRecording::kRate;
    WaveInRecording recording(25);
    if (!recording.recording()) GTEST_SKIP() << "nothing to record from";
    std::atomic<bool> loaded{true};
    std::vector<std::thread> loads;
    for (int i = 0; i < 2; ++i)
        loads.emplace_back([&] {
            volatile std::uint64_t spin = 0;
            while (loaded) spin = spin + 1;
        });
    // The recording runs before the plays start (wine's first connection to the server takes a while).
    testing::waitUntil([&] { return recording.recorded() > kRate / 5; });
    testing::MemoryFileSystem fs;
    fs.addFile("C:\\tone.wav", testing::pcmWave(kRate * 3 / 10, kRate, [](std::uint32_t i) {
                   return static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159265358979 * 440 / kRate));
               }));
    WaveOutAudioOut out;
    SoundPlayer player(out);
    {
        // A silent first play opens wine's way to the device before the plays that count.
        testing::MemoryFileSystem silent;
        silent.addFile("C:\\silence.wav", testing::pcmWave(kRate / 5, kRate, [](std::uint32_t) { return std::int16_t(0); }));
        std::string whyNot;
        ASSERT_TRUE(player.play(silent, "C:\\silence.wav", 0, whyNot)) << whyNot;
        testing::waitUntil([&] { return !player.playing(); });
        player.stop();
    }
    Sleep(300);
    constexpr int kPlays = 20;
    for (int play = 0; play < kPlays; ++play) {
        std::string whyNot;
        ASSERT_TRUE(player.play(fs, "C:\\tone.wav", 0, whyNot)) << whyNot;
        testing::waitUntil([&] { return !player.playing(); });
        Sleep(150);
    }
    Sleep(200);
    loaded = false;
    for (std::thread& load : loads) load.join();
    const std::vector<std::int16_t> recorded = recording.stop();
    const testing::RecordedPlays plays = testing::findPlays(recorded, kRate);
    std::string lengths;
    for (const double ms : plays.lengthsMs) lengths += std::to_string(static_cast<int>(ms)) + " ";
    std::printf("waveOut under load: %zu gaps in plays of %sms\n", plays.gapsMs.size(), lengths.c_str());
    // Holes stretch a play and may join it to the next: what is held is the
    // sound heard, 300 ms a play, less the up to 20 ms the server's monitor
    // cuts from the end of a stream (its own player's plays show it too), and 10 ms.
    double heard = 0;
    for (const double ms : plays.lengthsMs) heard += ms;
    for (const double ms : plays.gapsMs) heard -= ms;
    EXPECT_GE(heard, kPlays * (300.0 - 30)) << "plays of " << lengths << "ms";
}

}  // namespace
}  // namespace tamblet::ui::win32

namespace tamblet::ui::win32 {
namespace {

std::string fileText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = testing::readWholeFile(path);
    return {bytes.begin(), bytes.end()};
}

TEST(Win32Window, TheModTabBuildsTheModAndStartsTheGameInItsFolder) {
    // A game with its archive, module and a program that records how it was started; a folder of packed sounds.
    testing::TempFolder tmp;
    Win32FileSystem fs;
    const std::string game = tmp / "Games/CoH";
    tmp.write("originals/sound/wav/weapons/rifle.smf", testing::toneContainer(300));
    tmp.write("Games/CoH/WW2.module", "[global]\r\nModFolder = WW2\\Data\r\n[data:common:01]\r\narchive.01 = WW2\\Archives\\WW2Sound\r\n");
    AbortFlag never;
    makeFoldersFor(fs, game + "\\WW2\\Archives\\WW2Sound.sga");
    writeArchive(fs, game + "\\WW2\\Archives\\WW2Sound.sga", filesBelow(fs, tmp / "originals"), {}, never);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring standIn = std::filesystem::path(self).parent_path() / L"tamblet-stand-in-game.exe";
    ASSERT_TRUE(CopyFileW(standIn.c_str(), tamblet::win32::widen(game + "\\RelicCoH.exe").c_str(), FALSE));
    tmp.write("packed/sound/wav/weapons/rifle.smf", testing::toneContainer(310));

    Window w(fs);
    w.registry.value = game;
    SetWindowTextW(w.frmMain.control("edtPackTargetFolder"), tamblet::win32::widen(tmp / "packed").c_str());
    ShowWindow(w.frmMain.handle(), SW_SHOWNORMAL);
    SetForegroundWindow(w.frmMain.handle());
    w.pumpMessages();
    // A click on the tab's header opens it.
    HWND tabs = w.frmMain.control("PageControl1");
    RECT header{};
    SendMessageW(tabs, TCM_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&header));
    MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&header), 2);
    clickScreenAt({(header.left + header.right) / 2, (header.top + header.bottom) / 2});
    const auto until = [](const std::function<bool()>& done) { testing::waitUntil(done, pumpAsTheWindow, std::chrono::seconds(10)); };
    until([&] { return w.frmMain.text("edtModGame") == game; });
    EXPECT_EQ(w.frmMain.text("edtModGame"), game);
    EXPECT_EQ(w.frmMain.text("edtModSource"), "") << "the third tab's target is proposed only after a run that ended";
    SetWindowTextW(w.frmMain.control("edtModSource"), tamblet::win32::widen(tmp / "packed").c_str());
    EXPECT_FALSE(IsWindowEnabled(w.frmMain.control("btnModStart")));

    clickAsUser(w.frmMain.control("edtModName"));
    until([&] { return GetFocus() == w.frmMain.control("edtModName"); });
    typeText(L"MyMod");
    until([&] { return w.frmMain.text("edtModName") == "MyMod"; });
    clickAsUser(w.frmMain.control("btnBuildMod"));
    testing::waitUntil([&] { return IsWindowEnabled(w.frmMain.control("btnModStart")); }, pumpAsTheWindow);
    ASSERT_TRUE(IsWindowEnabled(w.frmMain.control("btnModStart"))) << w.frmMain.text("memModLog");
    EXPECT_NE(w.frmMain.text("memModLog").find("checked: 1 file found through MyMod.module in the mod's copies, 1 archive verified"),
              std::string::npos)
        << w.frmMain.text("memModLog");
    const std::string line = "\"" + game + "\\RelicCoH.exe\" -dev -mod MyMod";
    EXPECT_EQ(w.frmMain.text("edtModStart"), line);
    if (const char* folder = std::getenv("TAMBLET_SCREENSHOT_DIR")) {  // for the documentation: scripts/screenshots
        RedrawWindow(w.frmMain.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT area;
        GetClientRect(w.frmMain.handle(), &area);
        saveBitmap(capture(w.frmMain.handle(), area), std::string(folder) + "/window-windows-mod.bmp");
    }

    const DWORD clipboardBefore = GetClipboardSequenceNumber();
    clickAsUser(w.frmMain.control("btnModCopy"));
    until([&] { return GetClipboardSequenceNumber() != clipboardBefore; });
    ASSERT_TRUE(OpenClipboard(w.frmMain.handle()));
    HANDLE copied = GetClipboardData(CF_UNICODETEXT);
    EXPECT_EQ(copied != nullptr ? tamblet::win32::narrow(static_cast<const wchar_t*>(GlobalLock(copied))) : "", line);
    if (copied != nullptr) GlobalUnlock(copied);
    CloseClipboard();

    clickAsUser(w.frmMain.control("btnModStart"));
    const std::string record = game + "\\started.txt";
    // The stand-in game writes its record and ends: read once it has its whole first line and the command line.
    until([&] {
        return GetFileAttributesW(tamblet::win32::widen(record).c_str()) != INVALID_FILE_ATTRIBUTES &&
               fileText(record).find("-mod MyMod") != std::string::npos;
    });
    const std::string started = fileText(record);
    EXPECT_EQ(started.substr(0, started.find_first_of("\r\n")), game);
    EXPECT_NE(started.find("RelicCoH.exe -dev -mod MyMod"), std::string::npos) << started;

    // Handed out, removed and installed again, with clicks: the mod chosen in the list.
    HWND mods = w.frmMain.control("lvMods");
    ASSERT_EQ(ListView_GetItemCount(mods), 1);
    RECT row{};
    ListView_GetItemRect(mods, 0, &row, LVIR_LABEL);
    MapWindowPoints(mods, nullptr, reinterpret_cast<POINT*>(&row), 2);
    clickScreenAt({(row.left + row.right) / 2, (row.top + row.bottom) / 2});
    const auto settleUntil = [&](const std::function<bool()>& done) {
        testing::waitUntil([&] { return done(); }, pumpAsTheWindow);
    };
    const std::string package = tmp / "MyMod.zip";
    w.dialogs.saveAnswers = {package};
    clickAsUser(w.frmMain.control("btnModExport"));
    settleUntil([&] { return w.frmMain.text("memModLog").find("Mod MyMod exported: 4 files") != std::string::npos; });
    EXPECT_NE(w.frmMain.text("memModLog").find("Mod MyMod exported: 4 files"), std::string::npos) << w.frmMain.text("memModLog");
    settleUntil([&] { return IsWindowEnabled(w.frmMain.control("btnModRemove")) != FALSE; });
    w.dialogs.yesAnswers = {true};
    clickAsUser(w.frmMain.control("btnModRemove"));
    settleUntil([&] { return ListView_GetItemCount(mods) == 0; });
    EXPECT_EQ(GetFileAttributesW(tamblet::win32::widen(game + "\\MyMod.module").c_str()), INVALID_FILE_ATTRIBUTES);
    settleUntil([&] { return IsWindowEnabled(w.frmMain.control("btnModInstall")) != FALSE; });
    w.dialogs.openAnswers = {package};
    w.dialogs.yesAnswers = {true};
    clickAsUser(w.frmMain.control("btnModInstall"));
    settleUntil([&] { return ListView_GetItemCount(mods) == 1 && w.frmMain.text("edtModStart") == line; });
    EXPECT_EQ(ListView_GetItemCount(mods), 1);
    EXPECT_EQ(w.frmMain.text("edtModStart"), line) << w.frmMain.text("memModLog");
}

}  // namespace
}  // namespace tamblet::ui::win32
