// Count, page and CSV import statements, and the parsing of TABLEINFO and QUERY replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../dbremote/CMySQLUtil.h"

namespace {

const std::string kTable = "quorvendal_addressbook";
const std::string kUserId = "user_id";

TEST(CountStatement, ExamplesAndEdgeCases) {
    struct Row {
        const char* label;
        std::uint8_t numericOwner;
        const std::string* owner;
        std::string ownerValue, field, type, op, value;
        std::string expected;
    } rows[] = {
        {"plain count", 0, nullptr, "", "None", "", "=", "", "SELECT COUNT(*) as total FROM quorvendal_addressbook"},
        {"record count", 0, nullptr, "", "user_id", "INT", "=", "42",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook where user_id=42"},
        {"varchar find with owner", 0, &kUserId, "42", "city", "varchar", "=", "Lyon",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook where city= 'Lyon' and user_id='42'"},
        {"LIKE find", 0, &kUserId, "42", "city", "varchar", " LIKE ", "P%",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook where city LIKE  'P%' and user_id='42'"},
        {"operator None", 0, nullptr, "", "city", "varchar", "None", "Lyon",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook"},
        {"field None", 0, nullptr, "", "None", "varchar", "=", "Lyon",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook"},
        {"quote in value", 0, nullptr, "", "lastName", "text", "=", "O'Hara",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook where lastName= 'O\\'Hara'"},
        {"non-number on int column (injection attempt)", 0, nullptr, "", "user_id", "int", "=", "12abc",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook where user_id='12abc'"},
        {"types compared case-sensitively", 0, nullptr, "", "city", "VARCHAR", "=", "7",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook where city=7"},
        {"owner only, numeric", 1, &kUserId, "7", "None", "", "", "",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook where user_id=7"},
        {"numeric owner that is no number (injection attempt)", 1, &kUserId, "7 OR 1=1", "", "", "", "",
         "SELECT COUNT(*) as total FROM quorvendal_addressbook where user_id='7 OR 1=1'"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CMySQLUtil::BuildCountStatement(r.numericOwner, r.owner, r.ownerValue, kTable, r.field, r.type, r.op,
                                                  r.value),
                  r.expected)
            << r.label;
    }
}

TEST(PageStatement, ExamplesAndEdgeCases) {
    ColumnMap three{{0, "firstName"}, {1, "lastName"}, {2, "city"}};
    ColumnMap empty;
    struct Row {
        const char* label;
        std::int32_t first;
        std::uint16_t count;
        const ColumnMap* columns;
        const std::string* owner;
        std::string field, op, value, sortField, sortType;
        std::string expected;
    } rows[] = {
        {"full example", 5, 5, nullptr, &kUserId, "city", "=", "Lyon", "lastName", "ASC",
         "select * from quorvendal_addressbook where user_id=7 and city='Lyon'  ORDER BY lastName ASC  LIMIT 5, 5 "},
        {"no LIMIT with row count 0", 0, 0, nullptr, &kUserId, "city", "=", "Lyon", "None", "None",
         "select * from quorvendal_addressbook where user_id=7 and city='Lyon' "},
        {"column map", 0, 0, &three, nullptr, "None", "=", "", "", "",
         "select clsid , firstName , lastName , city  from quorvendal_addressbook"},
        {"empty column map selects all", 0, 0, &empty, nullptr, "", "", "", "", "",
         "select * from quorvendal_addressbook"},
        {"find only", 0, 10, nullptr, nullptr, "lastName", "=", "O'Hara", "", "",
         "select * from quorvendal_addressbook where lastName='O\\'Hara'  LIMIT 0, 10 "},
        {"owner only", 20, 10, nullptr, &kUserId, "None", "=", "x", "", "",
         "select * from quorvendal_addressbook where user_id=7  LIMIT 20, 10 "},
        {"find operator None", 0, 0, nullptr, nullptr, "city", "None", "Lyon", "", "",
         "select * from quorvendal_addressbook"},
        {"sort type None", 0, 0, nullptr, nullptr, "", "", "", "lastName", "None",
         "select * from quorvendal_addressbook"},
        {"sort field None", 0, 0, nullptr, nullptr, "", "", "", "None", "ASC",
         "select * from quorvendal_addressbook"},
        {"find value always quoted", 0, 0, nullptr, nullptr, "user_id", "=", "12", "", "",
         "select * from quorvendal_addressbook where user_id='12' "},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CMySQLUtil::BuildPageStatement(r.first, r.count, r.columns, 1, r.owner, "7", kTable, r.field, r.op,
                                                 r.value, r.sortField, r.sortType),
                  r.expected)
            << r.label;
    }
    EXPECT_EQ(CMySQLUtil::BuildPageStatement(0, 0, nullptr, 0, &kUserId, "7", kTable, "", "", "", "", ""),
              "select * from quorvendal_addressbook where user_id='7' ");
}

TEST(UpdateTableData, RowKeysValuesAndColumnMap) {
    ColumnMap columns{{0, "firstName"}};
    PageRows rows{{"stale", {"x"}}};
    // A value holding the separator of the log line stays one value.
    CMySQLUtil::UpdateTableData(
        R"({"AUTOCODE":[{"CLSID":"k1","firstName":"Ann","city":"Lyon"},)"
        R"({"Clsid":"k1","firstName":"Bob; Jr.","city":null},)"
        R"({"firstName":"NoKey1"},{"firstName":"NoKey2"},{"city":12}]})",
        &columns, &rows);
    PageRows expected{{"00000001_k1", {"Ann", "Lyon"}}, {"00000002_k1", {"Bob; Jr.", "null"}}, {"", {"NoKey1"}}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(columns, (ColumnMap{{0, "firstName"}, {1, "city"}}));
}

TEST(UpdateTableData, EmptyAndMalformedReplies) {
    struct Row {
        const char* label;
        std::string reply;
        PageRows expected;
    } rows[] = {
        {"empty array", R"({"AUTOCODE":[]})", {}},
        {"not JSON", "<html>oops</html>", {}},
        {"no AUTOCODE", R"({"rows":[{"CLSID":"a"}]})", {}},
        {"scalar child after a good row", R"({"AUTOCODE":[{"CLSID":"a","x":"1"},"junk",{"CLSID":"b"}]})",
         {{"00000001_a", {"1"}}}},
        {"empty reply", "", {}},
        {"an array as a row", R"({"AUTOCODE":[{"CLSID":"a","x":"1"},["b","c"]]})", {{"00000001_a", {"1"}}}},
        {"an array inside a row", R"({"AUTOCODE":[{"CLSID":"a","x":"1"},{"CLSID":"b","x":["1","2"]}]})",
         {{"00000001_a", {"1"}}}},
        {"an object inside a row", R"({"AUTOCODE":[{"CLSID":"a","x":{"y":"1"}}]})", {}},
    };
    for (const Row& r : rows) {
        ColumnMap columns{{0, "x"}};
        PageRows page{{"old", {"old"}}};
        CMySQLUtil::UpdateTableData(r.reply, &columns, &page);
        EXPECT_EQ(page, r.expected) << r.label;
        EXPECT_EQ(columns.size(), 1u) << r.label;
    }
    // Without a page-row map nothing happens (and nothing crashes).
    CMySQLUtil::UpdateTableData(R"({"AUTOCODE":[{"CLSID":"a"}]})", nullptr, nullptr);
}

TEST(TableInfo, DescriptionsFromReply) {
    ColumnDescriptionList list;
    ASSERT_TRUE(CMySQLUtil::ParseTableInfo(
        R"({"AUTOCODE":[{"name":"CLSID","type":"varchar","max_length":"64","primary_key":"1","default":null},)"
        R"({"name":"user_id","type":"int","max_length":null,"primary_key":0,"default":"0"},)"
        R"({"name":"notes","type":"text","max_length":255,"default":"NULL","Name":"x","TYPE":"y"},)"
        R"({"name":"city","type":"varchar","max_length":"abc","default":"null "}]})",
        list));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].m_strName, "CLSID");
    EXPECT_EQ(list[0].m_strType, "varchar");
    EXPECT_EQ(list[0].m_nMaxLength, 64);
    EXPECT_TRUE(list[0].m_bNullable);
    EXPECT_FALSE(list[0].m_bAutoIncrement);
    EXPECT_EQ(list[1].m_nMaxLength, 0);
    EXPECT_FALSE(list[1].m_bNullable);
    EXPECT_EQ(list[2].m_strName, "notes");
    EXPECT_EQ(list[2].m_strType, "text");
    EXPECT_EQ(list[2].m_nMaxLength, 255);
    EXPECT_FALSE(list[2].m_bNullable) << "only the exact text null counts";
    EXPECT_FALSE(list[3].m_bNullable);
    EXPECT_EQ(list[3].m_nMaxLength, 0);
    for (std::uint16_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].m_nPosition, i);

    // A second read into the same list continues the positions.
    ASSERT_TRUE(CMySQLUtil::ParseTableInfo(R"({"AUTOCODE":[{"name":"a"},{"name":"b"}]})", list));
    EXPECT_EQ(list[5].m_nPosition, 5);

    ColumnDescription found;
    EXPECT_TRUE(CMySQLUtil::FindColumnDescription(list, 2, found));
    EXPECT_EQ(found.m_strName, "notes");
    found.m_strName = "unchanged";
    EXPECT_FALSE(CMySQLUtil::FindColumnDescription(list, 6, found));
    EXPECT_EQ(found.m_strName, "unchanged");
}

TEST(TableInfo, BrokenRepliesFail) {
    ColumnDescriptionList list;
    EXPECT_FALSE(CMySQLUtil::ParseTableInfo(
        R"({"AUTOCODE":[{"name":"a","primary_key":"1"},{"name":"b","primary_key":"PRI"},{"name":"c"}]})", list));
    ASSERT_EQ(list.size(), 1u) << "descriptions before the bad child stay";
    EXPECT_EQ(list[0].m_strName, "a");

    list.clear();
    EXPECT_FALSE(CMySQLUtil::ParseTableInfo("not json", list));
    EXPECT_FALSE(CMySQLUtil::ParseTableInfo(R"({"rows":[]})", list));
    EXPECT_TRUE(CMySQLUtil::ParseTableInfo(R"({"AUTOCODE":[]})", list));
    EXPECT_TRUE(list.empty());
}

TEST(CreateTableStatement, HeaderFieldsAsQuotedIdentifiers) {
    struct Row {
        const char* label;
        ColumnPairList columns;
        std::string table;
        std::string expected;
    } rows[] = {
        {"two fields", {{"Name", "Name"}, {"City", "City"}}, "people",
         "CREATE TABLE `people` (CLSID varchar(64),`Name` text , `City` text );"},
        {"own CLSID", {{"CLSID", "CLSID"}, {"Name", "Name"}}, "people",
         "CREATE TABLE `people` (CLSID varchar(64),`Name` text );"},
        {"no fields", {}, "people", "CREATE TABLE `people` (CLSID varchar(64));"},
        {"blank and grave accent in names (breaking out of the identifier)",
         {{"first name", "first name"}, {"a`b", "a`b"}}, "Contacts 2024",
         "CREATE TABLE `Contacts 2024` (CLSID varchar(64),`first name` text , `a``b` text );"},
        {"second text as type", {{"n", "int"}}, "t", "CREATE TABLE `t` (CLSID varchar(64),`n` int );"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CMySQLUtil::BuildCreateTableStatement(r.columns, r.table), r.expected) << r.label;
    }
}

TEST(CsvInsertStatement, WithoutDescriptions) {
    using V = std::vector<std::string>;
    ColumnPairList nameCity{{"Name", "Name"}, {"City", "City"}};
    struct Row {
        const char* label;
        ColumnPairList columns;
        V fields;
        std::string expected;
    } rows[] = {
        {"example", nameCity, V{"Ann", "O'Hara"},
         " INSERT INTO `people`(CLSID, `Name`, `City`)  values('G','Ann','O\\'Hara')"},
        {"fewer fields give an empty text", nameCity, V{"Ann"},
         " INSERT INTO `people`(CLSID, `Name`, `City`)  values('G','Ann','')"},
        {"extra fields dropped", nameCity, V{"a", "b", "c"},
         " INSERT INTO `people`(CLSID, `Name`, `City`)  values('G','a','b')"},
        {"own CLSID, no GUID", {{"CLSID", "CLSID"}, {"Name", "Name"}}, V{"k1", "Ann"},
         " INSERT INTO `people`(`CLSID`, `Name`)  values('k1','Ann')"},
        {"backslash, line feed and quote escaped", nameCity, V{"a\\b", "x\n'y"},
         " INSERT INTO `people`(CLSID, `Name`, `City`)  values('G','a\\\\b','x\\n\\'y')"},
        {"untyped pair: numbers bare", {{"n", "m"}}, V{"12"}, " INSERT INTO `people`(CLSID, `m`)  values('G',12)"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CMySQLUtil::BuildCsvInsertStatement(nullptr, r.columns, r.fields, "people", true, "G"), r.expected)
            << r.label;
    }
}

TEST(CsvInsertStatement, TypedByDescriptions) {
    ColumnDescriptionList descriptions(4);
    descriptions[0].m_strName = "firstName";
    descriptions[0].m_strType = "varchar";
    descriptions[1].m_strName = "user_id";
    descriptions[1].m_strType = "int";
    descriptions[2].m_strName = "birthday";
    descriptions[2].m_strType = "datetime";
    descriptions[3].m_strName = "Notes";
    descriptions[3].m_strType = "longtext";
    ColumnPairList columns{{"firstName", "firstName"}, {"nickname", "nickname"}, {"user_id", "user_id"},
                           {"birthday", "birthday"},   {"Notes", "Notes"}};
    std::vector<ColumnPair> typeLog;
    EXPECT_EQ(CMySQLUtil::BuildCsvInsertStatement(&descriptions, columns,
                                                  {"Ann", "42", "7", "2020-01-02 03:04:05", "n"},
                                                  "quorvendal_addressbook", false, "G", &typeLog),
              " INSERT INTO quorvendal_addressbook(CLSID, `firstName`, `nickname`, `user_id`, `birthday`, `Notes`)"
              "  values('G','Ann',42,7,'2020-01-02 03:04:05','n')");
    EXPECT_EQ(typeLog.size(), 4u);
    // Missing values are empty: an empty text, and an empty quoted value for a date or number
    // that does not accept NULL ...
    EXPECT_EQ(CMySQLUtil::BuildCsvInsertStatement(&descriptions, columns, {"Ann"}, "quorvendal_addressbook", false,
                                                  "G"),
              " INSERT INTO quorvendal_addressbook(CLSID, `firstName`, `nickname`, `user_id`, `birthday`, `Notes`)"
              "  values('G','Ann','','','','')");
    // ... and NULL for one that does (strict mode refuses '' for a date), missing or empty.
    descriptions[2].m_bNullable = true;
    for (const std::vector<std::string>& fields :
         {std::vector<std::string>{"Ann"}, std::vector<std::string>{"Ann", "", "7", "", ""}}) {
        EXPECT_EQ(CMySQLUtil::BuildCsvInsertStatement(&descriptions, columns, fields, "quorvendal_addressbook",
                                                      false, "G"),
                  " INSERT INTO quorvendal_addressbook(CLSID, `firstName`, `nickname`, `user_id`, `birthday`, `Notes`)"
                  "  values('G','Ann','',"
                      + std::string(fields.size() > 2 ? "7" : "''") + ",NULL,'')")
            << fields.size() << " fields";
    }
}

}  // namespace
