// Facts about the sound descriptor: the reviewed template and the name behind it.
#include <gtest/gtest.h>

#include <sstream>

#include "formats/bsc.h"

namespace tamblet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The template as published, row by row, independent of the table in the code.
Bytes publishedTemplate() {
    // Seven rows of 16 bytes and one of 6 make 118 bytes. The 07 in the last row is byte 114.
    const char* rows =
        "73 62 68 73 08 00 00 00 01 06 00 00 00 4E 6F 72 "
        "6D 61 6C 00 00 00 00 01 00 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00 06 00 00 00 3C 6E 6F 6E 65 3E 01 00 00 "
        "00 00 00 00 00 01 00 00 00 10 00 00 00 44 65 66 "
        "61 75 6C 74 3A 3A 44 65 66 61 75 6C 74 00 00 80 "
        "3F 00 00 80 3F 00 00 80 3F 00 00 00 00 00 00 00 "
        "00 01 07 00 00 00";
    Bytes bytes;
    std::istringstream in(rows);
    // Reads into an unsigned, since extraction into a byte type would take a single character and
    // not a hex number. The loop ends when the text runs out.
    for (unsigned value; in >> std::hex >> value;) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

TEST(BscDescriptor, TemplateMatchesThePublishedBytes) {
    EXPECT_EQ(Bytes(bsc::kTemplate.begin(), bsc::kTemplate.end()), publishedTemplate());
}

TEST(BscDescriptor, NameFollowsTheTemplateWithItsLengthAt114) {
    struct Case {
        std::string name;
        std::uint8_t lengthByte;
    };
    // The length counts bytes and shows in byte 114 modulo 256: 300 gives 44, with bytes 115 to
    // 117 still 0. The accented name has 3 + 2 + 1 + 3 = 9 bytes.
    const Case cases[] = {
        {"door_slam", 9},
        {"", 0},
        {"seven77", 7},
        {"door", 4},
        {std::string(300, 'n'), 300 % 256},
        {"Caf\xC3\xA9 \xE9\x9F\xB3", 9},  // bytes, not characters
    };
    for (const Case& c : cases) {
        const Bytes descriptor = bsc::buildDescriptor(c.name);
        ASSERT_EQ(descriptor.size(), 118 + c.name.size()) << c.name;
        Bytes expectedHead = publishedTemplate();
        // The one byte of the head that may differ from the template.
        expectedHead[114] = c.lengthByte;
        EXPECT_EQ(Bytes(descriptor.begin(), descriptor.begin() + 118), expectedHead) << c.name;
        EXPECT_EQ(std::string(descriptor.begin() + 118, descriptor.end()), c.name);
    }
}

TEST(BscDescriptor, DoorSlamBytes114To117) {
    const Bytes descriptor = bsc::buildDescriptor("door_slam");
    EXPECT_EQ(descriptor.size(), 127u);
    EXPECT_EQ(Bytes(descriptor.begin() + 114, descriptor.begin() + 118), (Bytes{0x09, 0x00, 0x00, 0x00}));
}

TEST(BscDescriptor, SevenCharacterNameLeavesTheTemplateUnchanged) {
    // The template itself holds 7 at byte 114, so a name of seven bytes writes the value that is
    // already there.
    const Bytes descriptor = bsc::buildDescriptor("abcdefg");
    EXPECT_EQ(Bytes(descriptor.begin(), descriptor.begin() + 118), publishedTemplate());
}

}  // namespace
}  // namespace tamblet
