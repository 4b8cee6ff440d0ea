// Reply rows into records, column lists and accounts; password hashing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "../../foundation/CCodecs.h"
#include "../../records/CPasswordHash.h"
#include "../../records/CRecordMapping.h"

namespace {

boost::property_tree::ptree Row(const std::string& json) {
    std::istringstream in(json);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

TEST(RecordMapping, NamesAreCaseSensitiveAndTextsCut) {
    AddressRecord r;
    std::string notes(5000, 'n');
    ASSERT_TRUE(CRecordMapping::RowToRecord(
        Row(R"({"CLSID":"k","firstname":"lower","lastName":"Hara","user_id":"12","gui_attribute":0,)"
            R"("Notes":")" + notes + R"(","city":"Ly\"on","other":"x","user_image":"","birthday":null})"),
        r));
    EXPECT_EQ(r.CLSID, "k");
    EXPECT_EQ(r.firstName, "") << "firstname is not firstName";
    EXPECT_EQ(r.lastName, "Hara");
    EXPECT_EQ(r.user_id, 12u);
    EXPECT_EQ(r.gui_attribute, 0u);
    EXPECT_EQ(r.Notes, std::string(4500, 'n'));
    EXPECT_EQ(r.city, "Ly\"on");
    EXPECT_TRUE(r.user_image.empty());
    EXPECT_EQ(r.birthday, "") << "a NULL birthday is no text";
    AddressRecord dated;
    ASSERT_TRUE(CRecordMapping::RowToRecord(Row(R"({"birthday":"1990-02-28 00:00:00"})"), dated));
    EXPECT_EQ(dated.birthday, "1990-02-28 00:00:00");
}

TEST(RecordMapping, TextsAreCutInCharactersNeverInsideOne) {
    // 300 Cyrillic letters (600 bytes) fit the database's 255-character column as 255
    // letters; a byte cut would keep 127 and a half letters.
    std::string letters;
    for (int i = 0; i < 300; ++i) letters += "\xD0\x96";
    AddressRecord r;
    ASSERT_TRUE(CRecordMapping::RowToRecord(Row(R"({"firstName":")" + letters + R"(","user_id":"1","gui_attribute":"0"})"), r));
    std::string expected;
    for (int i = 0; i < 255; ++i) expected += "\xD0\x96";
    EXPECT_EQ(r.firstName, expected);

    UserRecord u;
    ASSERT_TRUE(CRecordMapping::RowToUser(Row(R"({"username":")" + letters + R"(","user_id":"1","gui_attribute":"0"})"), u));
    EXPECT_EQ(u.username, expected.substr(0, 80)) << "40 letters";
}

TEST(RecordMapping, PhotoDecodedInRecordKeptAsBase64InList) {
    const std::string bytes("\xFF\xD8\x00\x10\x7F\x80", 6);
    const std::string base64 = CCodecs::Base64Encode(bytes);
    const auto row = Row(R"({"user_image":")" + base64 + R"(","user_id":" 007 ","firstName":"Ann"})");
    AddressRecord r;
    ASSERT_TRUE(CRecordMapping::RowToRecord(row, r));
    EXPECT_EQ(r.user_image, bytes);
    EXPECT_EQ(r.user_id, 7u);

    ColumnValueList list{{"firstName", ""}, {"user_image", "old"}, {"user_id", ""}, {"custom", "kept"},
                         {"lastName", "previous"}};
    ASSERT_TRUE(CRecordMapping::RowToColumnValues(row, list));
    EXPECT_EQ(list, (ColumnValueList{{"firstName", "Ann"}, {"user_image", base64}, {"user_id", "7"},
                                     {"custom", "kept"}, {"lastName", "previous"}}));
    ASSERT_TRUE(CRecordMapping::RowToColumnValues(Row(R"({"user_image":""})"), list));
    EXPECT_EQ(list[1].second, "");
}

TEST(RecordMapping, NumberFailuresFailTheMapping) {
    struct Case {
        const char* label;
        const char* json;
    } cases[] = {
        {"null gui_attribute", R"({"gui_attribute":null})"},
        {"empty user_id", R"({"user_id":""})"},
        {"negative user_id", R"({"user_id":"-1"})"},
        {"letters", R"({"user_id":"12abc"})"},
        {"overflow", R"({"user_id":"18446744073709551616"})"},
        {"decimal", R"({"gui_attribute":"1.5"})"},
    };
    for (const Case& c : cases) {
        AddressRecord r;
        std::string error;
        EXPECT_FALSE(CRecordMapping::RowToRecord(Row(c.json), r, &error)) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
        ColumnValueList list{{"user_id", ""}, {"gui_attribute", ""}};
        EXPECT_FALSE(CRecordMapping::RowToColumnValues(Row(c.json), list)) << c.label;
    }
    std::uint64_t max = 0;
    EXPECT_TRUE(CRecordMapping::ParseUnsigned64("18446744073709551615", max));
    EXPECT_EQ(max, UINT64_MAX);
}

TEST(UserMapping, FieldsNumbersAndCuts) {
    UserRecord u;
    const std::string name40(40, 'u');
    ASSERT_TRUE(CRecordMapping::RowToUser(
        Row(R"({"CLSID":"c","user_id":"9","gui_attribute":"-3","username":")" + name40 +
            R"(","password":"h","User_reg_date":"2024","server_cfg_file":"cfg"})"),
        u));
    EXPECT_EQ(u.user_id, 9u);
    EXPECT_EQ(u.gui_attribute, -3);
    EXPECT_EQ(u.username, name40);
    EXPECT_EQ(u.password, "h");
    EXPECT_EQ(u.User_reg_date, "") << "not read from replies";
    EXPECT_EQ(u.server_cfg_file, "cfg");

    UserRecord cut;
    ASSERT_TRUE(CRecordMapping::RowToUser(Row(R"({"username":")" + name40 + R"(x"})"), cut));
    EXPECT_EQ(cut.username, name40);

    UserRecord bad;
    EXPECT_FALSE(CRecordMapping::RowToUser(Row(R"({"gui_attribute":""})"), bad));
    EXPECT_FALSE(CRecordMapping::RowToUser(Row(R"({"user_id":"x"})"), bad));
}

TEST(PasswordHash, HashesAreSaltedAndVerify) {
    std::string first;
    std::string second;
    ASSERT_TRUE(CPasswordHash::Hash("it's secret", first));
    ASSERT_TRUE(CPasswordHash::Hash("it's secret", second));
    EXPECT_NE(first, second) << "salted";
    EXPECT_EQ(first.find("it's secret"), std::string::npos);
    EXPECT_TRUE(CPasswordHash::IsHash(first));
    EXPECT_LT(first.size(), 512u) << "fits the password column";
    EXPECT_TRUE(CPasswordHash::Verify("it's secret", first));
    EXPECT_FALSE(CPasswordHash::Verify("it's secreT", first));
    EXPECT_FALSE(CPasswordHash::Verify("", first));
    // A value stored before hashing is still accepted when it matches.
    EXPECT_TRUE(CPasswordHash::Verify("old", "old"));
    EXPECT_FALSE(CPasswordHash::Verify("ol", "old"));
    EXPECT_FALSE(CPasswordHash::Verify("", ""));
    // A damaged hash never verifies.
    EXPECT_FALSE(CPasswordHash::Verify("it's secret", first.substr(0, first.size() - 4)));
}

}  // namespace
