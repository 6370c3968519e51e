// What a folder browser answers from its tree's selection and its path box.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/pasted_path.h"

namespace tamblet::ui {
namespace {

TEST(FolderFromBrowser, ATypedWholePathWinsThereOrNotAndANameOnlyWhereItIs) {
    const std::set<std::string> folders = {"C:\\Users\\me\\Desktop", "C:\\mods", "C:\\mods\\edits"};
    const auto isFolder = [&](const std::string& path) { return folders.count(path) > 0; };
    struct Case {
        const char* typed;
        const char* selected;
        const char* answer;
    };
    const Case cases[] = {
        {"", "C:\\mods", "C:\\mods"},
        {"   ", "C:\\mods", "C:\\mods"},
        {"mods", "C:\\mods", "C:\\mods"},                       // the box shows the selection's own name
        {"EDITS", "C:\\mods\\edits", "C:\\mods\\edits"},
        {"edits", "C:\\mods", "C:\\mods\\edits"},               // a folder below the selection
        {"System (C:)", "C:\\", "C:\\"},                        // a drive's label is the selection
        {"nowhere", "C:\\mods", "C:\\mods"},
        {"C:\\mods\\edits", "C:\\Users\\me\\Desktop", "C:\\mods\\edits"},
        // A whole path that is not there is the answer, not the Desktop the tree fell back to.
        {"D:\\new mod\\sounds", "C:\\Users\\me\\Desktop", "D:\\new mod\\sounds"},
        {"\"C:\\mods\\new\"", "C:\\Users\\me\\Desktop", "C:\\mods\\new"},
        {"\\\\server\\share\\edits", "C:\\Users\\me\\Desktop", "\\\\server\\share\\edits"},
        {"edits", "", ""},                                      // nothing selected, nothing typed whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(folderFromBrowser(c.typed, c.selected, isFolder), c.answer) << "typed \"" << c.typed << "\" with " << c.selected << " selected";
}

}  // namespace
}  // namespace tamblet::ui
