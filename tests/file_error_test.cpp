// The story a failure tells: message, reason, and what to do where Windows
// keeps a folder for administrators.
#include <gtest/gtest.h>

#include "platform/file_error.h"

namespace tamblet {
namespace {

// Each row builds an error with cannotCreate, turns it into text with describeFailure and compares
// the whole message, so the advice must appear where it belongs and be absent elsewhere.
TEST(FileErrorStory, AWriteRefusedBelowProgramFilesSaysWhatToDo) {
    const std::string advice = " (folders below Program Files can be changed with administrator rights only: run Tamblet as administrator, "
                               "or install the game in a folder of your own)";
    // Both conditions must hold for the advice. Rows one and two meet them with different slashes,
    // letter case and wording of the refusal; row three has the refusal but another folder, row
    // four the folder but a full disk.
    const struct {
        std::string path, reason, story;
    } cases[] = {
        {"C:\\Program Files (x86)\\CoH\\Mod.module", "Access is denied.", "Cannot create file C:\\Program Files (x86)\\CoH\\Mod.module: Access is denied." + advice},
        {"/home/u/.wine/drive_c/program files/CoH/Mod.module", "Permission denied", "Cannot create file /home/u/.wine/drive_c/program files/CoH/Mod.module: Permission denied" + advice},
        {"D:\\Games\\CoH\\Mod.module", "Access is denied.", "Cannot create file D:\\Games\\CoH\\Mod.module: Access is denied."},
        {"C:\\Program Files\\CoH\\Mod.module", "There is not enough space on the disk.", "Cannot create file C:\\Program Files\\CoH\\Mod.module: There is not enough space on the disk."},
    };
    for (const auto& c : cases) EXPECT_EQ(describeFailure(cannotCreate(c.path, c.reason)), c.story);
}

}  // namespace
}  // namespace tamblet
