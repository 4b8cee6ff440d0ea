#include "../platform/CTestTempDir.h"

#include "foundation/CConfigStore.h"
#include "foundation/CLabelText.h"

#include <gtest/gtest.h>

TEST(DecodeLabel, FollowsTheBackslashHexRule)
{
    struct Row {
        const char* value;
        std::string decoded;
    };
    const Row rows[] = {
        {"Edit", "Edit"},
        {"\\45\\64\\69\\74", "Edit"},
        {"\\E0\\A4\\85", "\xE0\xA4\x85"},
        {"Hello\\World", std::string(2, '\0')},  // two parts, no leading hex digits
        {"\\41", "\\41"},                        // one part: unchanged
        {"41\\", "41\\"},
        {"\\\\41\\\\42\\", "AB"},                // empty parts are dropped
        {"41\\42", "AB"},
        {"\\141\\42", "AB"},                     // only the low 8 bits count
        {"\\4g\\42", "\x04" "B"},                // reading stops at a non-hex character
        {"\\x41\\42", std::string("\0B", 2)},    // "x" is no hexadecimal digit
        {"\\ff\\FF", "\xff\xff"},
        {"", ""},
        {"\\", "\\"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeLabel(r.value), r.decoded) << r.value;
    EXPECT_EQ(DecodeLabelText("Hello\\World"), "");
    EXPECT_EQ(DecodeLabelText("\\45\\00\\69"), "E");
}

TEST(ReadLabel, WritesTheDefaultBackWhenTheKeyIsMissing)
{
    CTestTempDir dir;
    const std::string file = dir / "quorvendal_addressbook.ini";
    CTestTempDir::WriteBytes(file, "[GUI_TEXT]\r\nEdit=\\45\\64\\69\\74\r\n");
    EXPECT_EQ(ReadLabel(file, "GUI_TEXT", "Edit", "Edit default"), "Edit");
    EXPECT_EQ(ReadLabel(file, "GUI_TEXT", "Find_ROWS", "Find"), "Find");
    EXPECT_EQ(ReadIniValue(file, "GUI_TEXT", "Find_ROWS"), "Find");
    EXPECT_EQ(CTestTempDir::ReadBytes(file), "[GUI_TEXT]\r\nEdit=\\45\\64\\69\\74\r\nFind_ROWS=Find\r\n");
    // Once written, the stored text is what comes back.
    EXPECT_EQ(ReadLabel(file, "GUI_TEXT", "Find_ROWS", "other default"), "Find");
}

TEST(ReadLabel, MissingFileIsCreatedWithTheDefault)
{
    CTestTempDir dir;
    const std::string file = dir.Path() + "\\eng.ini";
    EXPECT_EQ(ReadLabel(file, "GUI_TEXT", "Exit", "Exit"), "Exit");
    EXPECT_EQ(CTestTempDir::ReadBytes(dir / "eng.ini"), "[GUI_TEXT]\r\nExit=Exit\r\n");
    // Without the folder nothing can be written, and the default still comes back.
    EXPECT_EQ(ReadLabel(dir / "missing/eng.ini", "GUI_TEXT", "Exit", "Exit"), "Exit");
}
