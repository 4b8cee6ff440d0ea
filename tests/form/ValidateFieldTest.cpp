// Validation of form values against the GUI attribute of their column: the exact messages
// and which values pass.
#include "../../form/CFltfDBUtil.h"

#include <gtest/gtest.h>

namespace {

// Attributes as the table load stores them, without a language file.
class Attributes : public CFltfDBUtil {
public:
    Attributes(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            m_mapGuiAttributes[static_cast<std::uint32_t>(m_mapGuiAttributes.size())] = text;
    }
};

const Attributes kTable = {
    "code;varchar;5;0;0;1;None;code",
    "tag;varchar;0;1;0;1;None;tag",
    "age;int;0;0;0;1;None;age",
    "price;decimal;10;2;0;1;None;price",
    "birthday;datetime;0;1;0;1;None;birthday",
    "meeting;datetime;0;0;0;1;None;meeting",
    "notes;text;3;0;0;1;None;notes",
    "lastName;varchar;20;0;0;1;None;lastName",
    "firstName;varchar;20;Error;0;1;None;firstName",
    "upper;VARCHAR;1;0;0;1;None;upper",
    "city;varchar;6;1;0;1;None;city",
    "broken",
};

}  // namespace

TEST(ValidateField, MessagesAndPassingValues)
{
    struct Row {
        const char* column;
        const char* value;
        bool passes;
        const char* message;  // on fail
    } rows[] = {
        {"code", "", false, "Please   provide data for  code,"},
        {"code", "abcdef", false, "Only  5 characters are allowed for  code,"},
        {"code", "abc", true, ""},
        {"code", "abcde", true, ""},
        {"tag", "", true, ""},
        {"tag", "x", false, "Only  0 characters are allowed for  tag,"},
        {"age", "", false, "Please   provide data for  age,"},
        {"age", "letters", true, ""},
        {"price", "", true, ""},  // nullable field "2" counts as nullable
        {"birthday", "", true, ""},  // nullable: no birthday known
        {"birthday", "no date at all", true, ""},
        {"meeting", "", false, "Please   provide date(YYYY-MM-DD HH:MM:SS) for  meeting,"},
        {"notes", "", true, ""},
        {"notes", "far longer than three", true, ""},
        {"lastName", "", false, "Please   provide data for  lastname,"},
        {"lastName", "abcdefghijklmnopqrstu", false, "Only  20 characters are allowed for  lastname,"},
        {"FirstName", "", false, "Please   provide data for  firstname,"},  // "Error" is not nullable
        {"UPPER", "", true, ""},  // types compare case-sensitively: "VARCHAR" is no varchar
        {"unknown", "", true, ""},
        {"broken", "", true, ""},  // an attribute without a type
        // the limit counts characters, not bytes: "Müller" is six characters, seven bytes
        {"city", "M\xC3\xBCller", true, ""},
        {"city", "M\xC3\xBCllers", false, "Only  6 characters are allowed for  city,"},
    };
    for (const Row& row : rows) {
        std::string message = "untouched";
        const bool passes = kTable.ValidateField(message, row.column, row.value);
        EXPECT_EQ(passes, row.passes) << row.column << " = \"" << row.value << "\"";
        EXPECT_EQ(message, row.passes ? std::string("untouched") : std::string(row.message))
            << row.column << " = \"" << row.value << "\"";
    }
}

TEST(ValidateField, FirstMatchingAttributeDecidesAndNamesAreDecoded)
{
    const Attributes table = {"Dup;varchar;1;0;0;1;None;Dup", "dup;text;0;0;0;1;None;dup",
                              "\\41\\42;int;0;0;0;1;None;x"};
    std::string message;
    EXPECT_FALSE(table.ValidateField(message, "DUP", "xy"));
    EXPECT_EQ(message, "Only  1 characters are allowed for  dup,");
    // A hexadecimal column name is shown decoded.
    EXPECT_FALSE(table.ValidateField(message, "\\41\\42", ""));
    EXPECT_EQ(message, "Please   provide data for  AB,");
}

TEST(SplitFields, RunsOfSeparatorsCountAsOne)
{
    struct Row {
        const char* text;
        const char* separators;
        std::vector<std::string> fields;
    } rows[] = {
        {"city;varchar;50;1;0;1;None;city", ";", {"city", "varchar", "50", "1", "0", "1", "None", "city"}},
        {";;a;;b;", ";", {"a", "b"}},
        {"", ";", {}},
        {";;;", ";", {}},
        {"North,South,,West", ",", {"North", "South", "West"}},
        {"a;b,c", ";,", {"a", "b", "c"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CFltfDBUtil::SplitFields(row.text, row.separators), row.fields) << row.text;
}
