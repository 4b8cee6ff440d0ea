// The record, account and download statements byte for byte, and the birthday pattern.
#include <gtest/gtest.h>

#include <string>

#include "../../records/CAutoCode_User.h"
#include "../../records/CUserAccountTable.h"

namespace {

AddressRecord SampleRecord() {
    AddressRecord r;
    r.CLSID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    r.user_id = (std::uint64_t{5} << 32) | 42u;  // only the low 32 bits are the owner number
    r.firstName = "O'Brien";
    r.lastName = "Smith";
    r.birthday = "1990-07-14 08:30:00";
    r.comp_web_LogPwd = "s3cr'et";
    r.Notes = "line1\nline2";
    return r;
}

const char* const kInsertHead =
    " INSERT INTO quorvendal_addressbook( CLSID, user_id, firstName, lastName, street, postalCode, city, address, "
    "birthday, mobile, email, company, comp_job_title, comp_street, comp_city, comp_postalcode, comp_country, "
    "comp_phone, comp_Mobile, comp_Email, comp_Web, comp_web_Login_ID, comp_web_LogPwd, Notes, user_image)  values( ";

TEST(RecordStatements, InsertWithQuotesAndEmptyPhoto) {
    EXPECT_EQ(CAutoCode_User::BuildInsertStatement(SampleRecord()),
              std::string(kInsertHead) +
                  "'0f8fad5b-d9cb-469f-a165-70867728950e',42,  'O\\'Brien','Smith','','','','',"
                  "'1990-07-14 08:30:00','','','','','','','','','','','','','','s3cr\\'et','line1\\nline2','')");
}

TEST(RecordStatements, InsertPhotoAsBase64) {
    AddressRecord r = SampleRecord();
    r.user_image = std::string("\xFF\xD8\x00\x01", 4);
    std::string sql = CAutoCode_User::BuildInsertStatement(r);
    EXPECT_EQ(sql.substr(sql.size() - 12), ",'/9gAAQ==')");
}

TEST(RecordStatements, UpdateAndItsLogForm) {
    const std::string expected =
        " update quorvendal_addressbook\tset   firstName='O\\'Brien',\tlastName='Smith',\tstreet='',\t"
        "postalCode='',\tcity='',\taddress='',\tbirthday='1990-07-14 08:30:00',\tmobile='',\temail='',\t"
        "company='',\tcomp_job_title='',\tcomp_street='',\tcomp_city='',\tcomp_postalcode='',\tcomp_country='',\t"
        "comp_phone='',\tcomp_Mobile='',\tcomp_Email='',\tcomp_Web='',\tcomp_web_Login_ID='',\t"
        "comp_web_LogPwd='PWD',\tNotes='line1\\nline2',\tuser_image='' where clsid = "
        "'0f8fad5b-d9cb-469f-a165-70867728950e'";
    std::string withPassword = expected;
    withPassword.replace(withPassword.find("PWD"), 3, "s3cr\\'et");
    std::string withoutPassword = expected;
    withoutPassword.replace(withoutPassword.find("PWD"), 3, "");
    EXPECT_EQ(CAutoCode_User::BuildUpdateStatement(SampleRecord()), withPassword);
    EXPECT_EQ(CAutoCode_User::BuildUpdateStatement(SampleRecord(), false), withoutPassword);
}

// No birthday known: the date-time column gets NULL, never an empty text it would refuse.
TEST(RecordStatements, EmptyBirthdayIsWrittenAsNull) {
    AddressRecord r = SampleRecord();
    r.birthday.clear();
    const std::string insert = CAutoCode_User::BuildInsertStatement(r);
    EXPECT_NE(insert.find("'','',NULL,'',"), std::string::npos) << insert;
    const std::string update = CAutoCode_User::BuildUpdateStatement(r);
    EXPECT_NE(update.find("\tbirthday=NULL,\tmobile='',"), std::string::npos) << update;
    // The word itself, typed as a value elsewhere, stays quoted text.
    r.lastName = "NULL";
    EXPECT_NE(CAutoCode_User::BuildInsertStatement(r).find("'O\\'Brien','NULL',"), std::string::npos);
}

TEST(RecordStatements, FindDeleteAndDownload) {
    EXPECT_EQ(CAutoCode_User::BuildFindStatement("CLSID", "k", "="),
              " SELECT * FROM quorvendal_addressbook where  CLSID    ='k'; ");
    EXPECT_EQ(CAutoCode_User::BuildFindStatement("lastName", "x' OR '1'='1", "="),
              " SELECT * FROM quorvendal_addressbook where  lastName    ='x\\' OR \\'1\\'=\\'1'; ");
    EXPECT_EQ(CAutoCode_User::BuildDeleteStatement("k"), " DELETE FROM quorvendal_addressbook   where  CLSID  = 'k' ");
    EXPECT_EQ(CAutoCode_User::BuildDeleteStatement("k'--"),
              " DELETE FROM quorvendal_addressbook   where  CLSID  = 'k\\'--' ");
    ColumnValueList columns{{"firstName", ""}, {"lastName", ""}};
    EXPECT_EQ(CAutoCode_User::BuildDownloadStatement(columns, 7, "user_id", "="),
              " SELECT firstName,lastName FROM quorvendal_addressbook where  user_id    =  7  ");
}

TEST(UserStatements, FindAndInsert) {
    EXPECT_EQ(CUserAccountTable::BuildFindStatement("username", "pat'", "="),
              " SELECT * FROM quorvendal_users where  username    ='pat\\''; ");
    UserRecord u;
    u.CLSID = "c1";
    u.user_id = (std::uint64_t{1} << 32) | 7u;
    u.username = "pat";
    u.password = "it's";
    u.email = "p@x";
    u.User_reg_date = "2024-01-02 03:04:05";
    u.server_cfg_file = "cfg";
    EXPECT_EQ(CUserAccountTable::BuildInsertStatement(u),
              " INSERT INTO quorvendal_users( CLSID, user_id, username, password, email, mobnumber, gpsloc, "
              "User_reg_date, server_cfg_file)  values( 'c1',7,  'pat','it\\'s','p@x','','','2024-01-02 03:04:05',"
              "'cfg') ");
}

TEST(DateTime, ThePatternsCases) {
    struct Row {
        const char* text;
        bool valid;
    } rows[] = {
        {"1990-07-14 08:30:00", true},
        {"1990-Jul-14 08:30:00", true},
        {"1990-July-14 08:30:00", true},
        {"1990-JULY-14 08:30:00", true},
        {"1990-july-14 08:30:00", true},
        {"1990-JUL-14 08:30:00", true},
        {"1990-jul-14 08:30:00", true},
        {"1990-September-01 23:59:59", true},
        {"1990-07-14\t08:30:00", true},
        {"1990-07-14", true},             // a date alone
        {"1990-Feb-28", true},            // a date alone with a month name
        {"2000-02-29 00:00:00", true},    // leap year
        {"1990-7-14 08:30:00", false},
        {"1990-07-14 24:00:00", false},
        {"1990-13-14 08:30:00", false},   // month 13
        {"1990-07-44 08:30:00", false},
        {"1990-02-30", false},            // 30 February
        {"1990-February-30 08:30:00", false},
        {"2021-02-39 10:00:00", false},   // passes the pattern, no such day
        {"1900-02-29 10:00:00", false},   // no leap year
        {"1990-04-31", false},
        {"1990-07-00", false},            // day 0
        {"0000-01-01", false},            // year 0
        {"1990-07-14 08:60:00", false},
        {"1990-jUL-14 08:30:00", false},
        {"1990-07-14 08:30:00 ", false},
        {"1990-07-14  08:30:00", false},
        {"1990-07-14 ", false},
        {"", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CAutoCode_User::IsValidDateTime(r.text), r.valid) << r.text;
        // A birthday may also be left empty.
        EXPECT_EQ(CAutoCode_User::IsValidBirthday(r.text), r.valid || *r.text == '\0') << r.text;
    }
    EXPECT_TRUE(CAutoCode_User::IsValidDateTime(CAutoCode_User::CurrentDateTimeText()));
    std::string now = CAutoCode_User::CurrentDateTimeText();
    int hour = std::stoi(now.substr(11, 2));
    EXPECT_GE(hour, 1);
    EXPECT_LE(hour, 12) << "12-hour clock";
}

}  // namespace
