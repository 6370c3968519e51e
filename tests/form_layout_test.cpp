// Facts about the window's design shared by both toolkits: anchors, the
// gauge, the folder glyph and the game's sound folder below an install folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/folder_glyph.h"
#include "ui/form_layout.h"
#include "ui/gauge.h"
#include "platform/game_folders.h"

namespace tamblet::ui {

// Checks the design data and small calculations behind the window without opening one. Control
// tables give rectangles, anchors and tab order, which anchoredRect and tabStops turn into
// positions and focus order; the gauge, the glyph's pixels and the sound folder's path are checked
// by value. This printer makes a failed rectangle comparison readable.
void PrintTo(const Rect& r, std::ostream* out) { *out << "{" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << "}"; }

namespace {

TEST(FormLayout, AnchoredEdgesKeepTheirDistance) {
    // The expected values follow from the differences to page: bigger adds 100 both ways, smaller
    // takes off 34 and 25. Memo, held at all four edges, goes from 816 by 448 to 682 by 323, while
    // btnClose keeps its size and moves from 649, 464 to 749, 564.
    const Size page{734, 505}, bigger{834, 605}, smaller{700, 480};
    struct Case {
        const char* control;
        Size actual;
        Rect expected;
    };
    const Case cases[] = {
        {"Label1", bigger, {8, 8, 63, 13}},
        {"edtSourceFolder", bigger, {8, 24, 792, 21}},
        {"SpeedButton1", bigger, {802, 23, 23, 22}},
        {"Memo", bigger, {8, 104, 816, 448}},
        {"Bar", bigger, {8, 565, 621, 24}},
        {"lblProgress", bigger, {8, 570, 621, 13}},
        {"btnStart", bigger, {661, 564, 75, 25}},
        {"btnClose", bigger, {749, 564, 75, 25}},
        {"btnClose", page, {649, 464, 75, 25}},
        {"Memo", smaller, {8, 104, 682, 323}},
        {"Button1", bigger, {16, 16, 185, 25}},
    };
    for (const Case& c : cases) {
        const ControlLayout* control = findControl(c.control);
        // Stops the test here, as the pointer is used on the next line.
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(anchoredRect(control->rect, control->anchors, page, c.actual), c.expected) << c.control;
    }
    // Right anchor alone moves the control: 10 + (0 - 734) = -724. With left and right together
    // the width would be 5 - 734, which is cut off at 0.
    EXPECT_EQ(anchoredRect({10, 10, 5, 5}, kAnchorRight | kAnchorTop, page, {0, 0}), (Rect{-724, 10, 5, 5}));
    EXPECT_EQ(anchoredRect({10, 10, 5, 5}, kAnchorLeft | kAnchorRight, page, {0, 0}).width, 0) << "never negative";
}

// Tab walks every control a user works with, each field followed by its buttons, in reading order.
TEST(FormLayout, TabOrderReachesEveryControlInReadingOrder) {
    using Names = std::vector<std::string_view>;
    // Each page is listed by itself, and a control added to a page must be entered here at its
    // place in the order.
    const std::pair<std::span<const ControlLayout>, Names> cases[] = {
        {kExtractionTab,
         {"edtSourceFolder", "btnSourceGame", "SpeedButton1", "edtTargetFolder", "SpeedButton2", "Memo", "btnStart", "btnClose"}},
        {kPackagingTab, {"Button1"}},
        {kPackFolderTab,
         {"edtPackSourceFolder", "SpeedButton3", "edtPackTargetFolder", "SpeedButton4", "edtPackOriginals", "btnPackGame",
          "SpeedButton5", "SpeedButton6", "chkPackConvert", "chkPackLoudness", "Memo2", "btnPackStart", "btnPackClose"}},
        {kSoundsTab,
         {"edtSoundsSource", "btnSoundsGame", "btnSoundsFolder", "btnSoundsArchives", "edtEdits", "btnEditsFolder", "edtFilter",
          "chkEditedOnly", "lvSounds", "btnPlay", "btnAB", "btnRestore", "btnExtractSelected"}},
        {kModTab,
         {"edtModName", "edtModSource", "btnModSource", "edtModGame", "btnModGame", "rbModArchives", "rbModLoose", "cbModInto",
          "btnBuildMod", "lvMods", "btnModExport", "btnModInstall", "btnModRemove", "memModLog", "edtModStart", "btnModCopy",
          "btnModStart"}},
    };
    for (const auto& [page, expected] : cases) {
        EXPECT_EQ(tabStops(page), expected) << expected.front();
        // tabOrder has to equal the position in the list, so it starts at 0 on each page and
        // neither skips nor repeats a number.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(findControl(expected[i])->tabOrder, static_cast<int>(i)) << expected[i] << ": the orders run without a gap";
    }
}

// Two thirds give 66, not 67. The percentage is taken from the distance to the minimum, so 5 in 4
// to 6 is 50, and a range of no length gives 0 even when the position equals the maximum.
TEST(Gauge, PercentIsTruncatedAndEmptyWithoutARange) {
    struct Case {
        int position, minimum, maximum, percent;
    };
    const Case cases[] = {
        {0, 0, 100, 0}, {50, 0, 100, 50}, {1, 0, 3, 33}, {2, 0, 3, 66}, {3, 0, 3, 100},
        {0, 0, 0, 0},   {7, 7, 7, 0},     {5, 4, 6, 50}, {4999, 0, 4999, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gaugePercent(c.position, c.minimum, c.maximum), c.percent) << c.position << "/" << c.maximum;
}

TEST(Gauge, PositionStaysWithinItsRange) {
    GaugeState gauge;
    gauge.setPosition(0);
    gauge.maximum = 1;
    gauge.advance();
    // The second step would lead to 2 and is held at the maximum of 1.
    gauge.advance();
    EXPECT_EQ(gauge.position, 1);
    gauge.minimum = 0;
    gauge.maximum = 0;
    // The limits are plain fields, and changing them doesn't by itself refit the position. Setting
    // the position to its own value brings it back into the new range.
    gauge.setPosition(gauge.position);
    EXPECT_EQ(gauge.position, 0);
}

// The bitmap holds two pictures side by side, the coloured one on the left and its grey twin on
// the right.
TEST(FolderGlyph, HasATransparentBorderAndAGreyTwin) {
    const auto pixels = folderGlyphBitmap();
    int opaque = 0, greyOnTheRight = 0;
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x) {
            // A row is 2 * kGlyphSize pixels wide, so the twin of a pixel lies kGlyphSize further
            // on in the same row.
            const std::uint32_t left = pixels[y * 2 * kGlyphSize + x], right = pixels[y * 2 * kGlyphSize + kGlyphSize + x];
            EXPECT_EQ(left == kGlyphTransparent, right == kGlyphTransparent) << "same shape at " << x << "," << y;
            if (left == kGlyphTransparent) continue;
            ++opaque;
            const std::uint32_t r = right >> 16, g = (right >> 8) & 0xFF, b = right & 0xFF;
            greyOnTheRight += (r == g && g == b);
        }
    // Keeps an empty bitmap from passing, since the grey count below would then match at 0 = 0.
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(greyOnTheRight, opaque);
    EXPECT_EQ(pixels[0], kGlyphTransparent);
}

// A missing final separator is added and an existing one isn't doubled. An empty install folder
// gives a relative path, without a separator in front, and the style chooses the separator.
TEST(MainForm, SoundFolderBelowAnInstallFolder) {
    const std::tuple<std::string, PathStyle, std::string> cases[] = {
        {"C:\\Games\\CoH\\", PathStyle::Windows, "C:\\Games\\CoH\\ww2\\data\\sound\\wav\\"},
        {"C:\\Games\\CoH", PathStyle::Windows, "C:\\Games\\CoH\\ww2\\data\\sound\\wav\\"},
        {"", PathStyle::Windows, "ww2\\data\\sound\\wav\\"},
        {"/games/coh", PathStyle::Posix, "/games/coh/ww2/data/sound/wav/"},
    };
    for (const auto& [install, style, sound] : cases) EXPECT_EQ(soundFolderOf(install, style), sound) << install;
}

}  // namespace
}  // namespace tamblet::ui
