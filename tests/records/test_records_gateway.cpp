// The record layer and the accounts table against the real gateway and its database.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "../../dbremote/CCsvReader.h"
#include "../../foundation/CConfigStore.h"
#include "../../platform/CPlatformGuid.h"
#include "../../records/CAutoCode_User.h"
#include "../../records/CPasswordHash.h"
#include "../../records/CUserAccountTable.h"
#include "CGatewayProcess.h"
#include "CTestAppFolder.h"

namespace {

class RecordsGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_app.WriteClientConfig(gateway.BaseUrl(), "300");
        m_book = std::make_unique<CAutoCode_User>();
    }

    static AddressRecord Contact(const std::string& first, std::uint64_t owner) {
        AddressRecord r;
        r.CLSID = CPlatformGuid::NewGuidText();
        r.user_id = owner;
        r.firstName = first;
        r.lastName = "Smith";
        r.birthday = "1990-07-14 08:30:00";
        return r;
    }

    CTestAppFolder m_app;
    std::unique_ptr<CAutoCode_User> m_book;
};

TEST_F(RecordsGatewayTest, ColumnDescriptionsOfTheTable) {
    std::map<std::string, ColumnDescription> byName;
    ASSERT_TRUE(m_book->GetColumnDescriptions(&byName));
    EXPECT_EQ(byName.size(), 27u);
    ColumnDescriptionList list;
    ASSERT_TRUE(m_book->GetColumnDescriptions(&list));
    ASSERT_EQ(list.size(), 27u);
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].m_strName, AddressRecord::ColumnNames()[i]);
    EXPECT_FALSE(m_book->GetColumnDescriptions(static_cast<ColumnDescriptionList*>(nullptr)));
    ColumnDescription found;
    EXPECT_TRUE(m_book->FindColumnDescription(3, found));
    EXPECT_EQ(found.m_strName, "firstName");
}

TEST_F(RecordsGatewayTest, InsertFindUpdateFindDelete) {
    AddressRecord r = Contact("O'Brien", 42);
    r.Notes = "line1\nline2 \\ \"quoted\" \x1a end";
    r.comp_web_LogPwd = "pw'd";
    std::string message;
    ASSERT_TRUE(m_book->InsertRecord(r, &message)) << message;

    RecordMap found;
    ASSERT_TRUE(m_book->FindRecords("CLSID", r.CLSID, "=", &found));
    ASSERT_EQ(found.size(), 1u);
    const AddressRecord& back = found.begin()->second;
    EXPECT_EQ(found.begin()->first, " 00000001 ");
    EXPECT_EQ(back.firstName, "O'Brien");
    EXPECT_EQ(back.Notes, r.Notes);
    EXPECT_EQ(back.comp_web_LogPwd, "pw'd");
    EXPECT_EQ(back.user_id, 42u);
    EXPECT_EQ(back.birthday, "1990-07-14 08:30:00");

    AddressRecord changed = back;
    changed.firstName = "Bríd";
    changed.city = "Dún Laoghaire";
    ASSERT_TRUE(m_book->UpdateRecordString(changed, &message)) << message;
    found.clear();
    ASSERT_TRUE(m_book->FindRecords("CLSID", r.CLSID, "=", &found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second.firstName, "Bríd");
    EXPECT_EQ(found.begin()->second.city, "Dún Laoghaire");

    EXPECT_EQ(m_book->CountAllRecords(), 1u);
    const std::string owner = "user_id";
    EXPECT_EQ(m_book->CountRecords(0, &owner, "42", "lastName", "varchar", "=", "Smith"), 1u);
    PageRows page;
    ColumnMap columns{{0, "firstName"}};
    ASSERT_TRUE(m_book->QueryRecordPage(0, 10, &columns, &page, 1, &owner, "42", "", "", "", "", ""));
    EXPECT_EQ(page, (PageRows{{"00000001_" + r.CLSID, {"Bríd"}}}));

    EXPECT_TRUE(m_book->DeleteRecord(r.CLSID));
    found.clear();
    EXPECT_TRUE(m_book->FindRecords("CLSID", r.CLSID, "=", &found));
    EXPECT_TRUE(found.empty());
}

TEST_F(RecordsGatewayTest, BirthdaysInEveryAcceptedFormAreStored) {
    // The form accepts month names and dates alone; the database's date-time column takes
    // numbers only. No birthday is NULL, read back as no text.
    const struct { const char* typed; const char* stored; } cases[] = {
        {"1990-Jul-14 08:30:00", "1990-07-14 08:30:00"},
        {"1991-DECEMBER-01 23:59:59", "1991-12-01 23:59:59"},
        {"1992-may-05 00:00:00", "1992-05-05 00:00:00"},
        {"1990-02-28", "1990-02-28 00:00:00"},
        {"2000-Feb-29", "2000-02-29 00:00:00"},
        {"", ""},
    };
    for (const auto& c : cases) {
        AddressRecord r = Contact("Month", 5);
        r.birthday = c.typed;
        std::string message;
        ASSERT_TRUE(m_book->InsertRecord(r, &message)) << c.typed << ": " << message;
        RecordMap found;
        ASSERT_TRUE(m_book->FindRecords("CLSID", r.CLSID, "=", &found)) << c.typed;
        ASSERT_EQ(found.size(), 1u) << c.typed << ": " << message;
        EXPECT_EQ(found.begin()->second.birthday, c.stored) << c.typed;

        AddressRecord changed = found.begin()->second;
        changed.birthday = c.typed;
        changed.city = "Cork";
        ASSERT_TRUE(m_book->UpdateRecordString(changed, &message)) << c.typed;
        found.clear();
        ASSERT_TRUE(m_book->FindRecords("CLSID", r.CLSID, "=", &found));
        EXPECT_EQ(found.begin()->second.city, "Cork") << c.typed << ": " << message;
        m_book->DeleteRecord(r.CLSID);
    }
}

TEST_F(RecordsGatewayTest, PhotoOfArbitraryBytesRoundTrips) {
    AddressRecord r = Contact("Photo", 1);
    for (int i = 0; i < 3000; ++i) r.user_image += static_cast<char>((i * 131 + 7) & 0xFF);
    std::string message;
    ASSERT_TRUE(m_book->InsertRecord(r, &message)) << message;
    RecordMap found;
    ASSERT_TRUE(m_book->FindRecords("CLSID", r.CLSID, "=", &found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second.user_image, r.user_image);

    // Emptied by an update.
    AddressRecord none = found.begin()->second;
    none.user_image.clear();
    ASSERT_TRUE(m_book->UpdateRecordString(none, &message)) << message;
    found.clear();
    ASSERT_TRUE(m_book->FindRecords("CLSID", r.CLSID, "=", &found));
    EXPECT_TRUE(found.begin()->second.user_image.empty());
}

TEST_F(RecordsGatewayTest, ExportDownloadOfTwentyThreeRows) {
    for (int i = 1; i <= 23; ++i) {
        AddressRecord r = Contact("n" + std::to_string(100 + i), 7);
        r.city = i == 5 ? "Lyon, \"old\" town\nnorth" : "Lyon";
        ASSERT_TRUE(m_book->InsertRecord(r, nullptr));
    }
    ASSERT_TRUE(m_book->InsertRecord(Contact("other", 8), nullptr));
    ColumnValueList columns{{"firstName", ""}, {"city", ""}, {"user_image", ""}};
    CsvLineList lines{{"FFFFFFFFFFF", "firstName,city,user_image"}};
    ASSERT_TRUE(m_book->FindAllRecordsCSVInt(7, columns, lines, 10, "user_id", "=", ","));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[1].first, " 00000001 ");
    EXPECT_EQ(lines[23].first, " 00000023 ");

    // Written and read back, every value arrives whole.
    std::string path = m_app / "export.csv";
    ASSERT_TRUE(CCsvWriter::WriteFile(path, lines));
    CsvRows rows = CCsvReader::Read(path, ",");
    ASSERT_EQ(rows.size(), 24u);
    std::multiset<std::string> cities;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 3u);
        EXPECT_EQ(rows[i][2], "") << "an empty photo is an empty last field";
        cities.insert(rows[i][1]);
    }
    EXPECT_EQ(cities.count("Lyon, \"old\" town\nnorth"), 1u);
    EXPECT_EQ(cities.count("Lyon"), 22u);
}

TEST_F(RecordsGatewayTest, CsvRowsIntoTheAddressBook) {
    ColumnPairList header{{"firstName", "firstName"}, {"nickname", "nickname"}, {"user_id", "user_id"},
                          {"birthday", "birthday"}};
    std::string error;
    // The table has no column nickname: the server rejects the row and says so.
    EXPECT_FALSE(m_book->AddCSVRecord(header, &error, "Ann;Annie;77;2020-01-02 03:04:05", ";"));
    EXPECT_FALSE(error.empty());
    header.erase(header.begin() + 1);
    ASSERT_TRUE(m_book->AddCSVRecord(header, &error, std::vector<std::string>{"Ann; Lee", "77", "2020-01-02 03:04:05"}))
        << error;
    RecordMap found;
    ASSERT_TRUE(m_book->FindRecords("user_id", "77", "=", &found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second.firstName, "Ann; Lee");
    EXPECT_EQ(found.begin()->second.birthday, "2020-01-02 03:04:05");
    EXPECT_EQ(found.begin()->second.CLSID.size(), 36u);
}

TEST_F(RecordsGatewayTest, LoadColumnCaptionsFromTheLanguageFile) {
    std::string language = m_app / "English.ini";
    std::ofstream(language) << "[DB_TEXT]\nstreet=Street\nstreet_IsVisible=1\nfirstName=First\n"
                               "firstName_IsVisible=1\nlastName=Last\nlastName_IsVisible=0\nCLSID=Key\n"
                               "CLSID_IsVisible=1\n";
    std::map<std::uint16_t, std::string> captions;
    std::map<std::uint16_t, std::string> names;
    ASSERT_TRUE(m_book->LoadColumnCaptions(language, "quorvendal_addressbook", captions, names));
    EXPECT_EQ(captions, (std::map<std::uint16_t, std::string>{{0, "First"}, {1, "Street"}}));
    EXPECT_EQ(names, (std::map<std::uint16_t, std::string>{{0, "firstName"}, {1, "street"}}));
}

TEST_F(RecordsGatewayTest, UsersAreStoredWithHashedPasswords) {
    CUserAccountTable accounts;
    UserRecord u;
    u.CLSID = CPlatformGuid::NewGuidText();
    u.user_id = 4242;
    u.username = std::string(40, 'u');
    u.password = "it's a secret";
    u.email = "u@example.org";
    u.User_reg_date = "2024-01-02 03:04:05";
    u.server_cfg_file = "cfg";
    ASSERT_TRUE(accounts.InsertUser(u));

    UserRecordMap found;
    ASSERT_TRUE(accounts.FindUsers("username", u.username, "=", &found));
    ASSERT_EQ(found.size(), 1u);
    const UserRecord& back = found.begin()->second;
    EXPECT_EQ(back.user_id, 4242u);
    EXPECT_EQ(back.username, u.username);
    EXPECT_NE(back.password, u.password);
    EXPECT_TRUE(CPasswordHash::IsHash(back.password));
    EXPECT_TRUE(CPasswordHash::Verify("it's a secret", back.password));
    EXPECT_FALSE(CPasswordHash::Verify("it's a secreT", back.password));
    EXPECT_EQ(back.server_cfg_file, "cfg");

    UserRecordMap none;
    EXPECT_TRUE(accounts.FindUsers("username", "nobody' OR '1'='1", "=", &none));
    EXPECT_TRUE(none.empty());
}

}  // namespace

// The records' further values: written in their order, read back byte for byte, rewritten
// shorter, kept per owner, and deleted with their record.
TEST_F(RecordsGatewayTest, MoreDetailsAreWrittenReadRewrittenAndGoWithTheirRecord) {
    AddressRecord r = Contact("Maj", 42);
    AddressRecord plain = Contact("Plain", 42);
    std::string message;
    ASSERT_TRUE(m_book->InsertRecord(r, &message)) << message;
    ASSERT_TRUE(m_book->InsertRecord(plain, &message)) << message;

    const CRecordDetails details = {
        {"TEL", "TYPE=home,voice", "+46 8 444 55 66"},
        {"NICKNAME", "", "Majsan"},
        {"NOTE", "", "O'Brien \\; \"x\" \\\\ line\\nbreak \xC3\xB6", "Holiday house"},
        {"X-ABADR", "", "se"},
    };
    std::string error;
    ASSERT_TRUE(m_book->WriteDetails(r.user_id, r.CLSID, details, &error, 0)) << error;
    CRecordDetails back;
    ASSERT_TRUE(m_book->FindDetails(r.user_id, r.CLSID, back, &error)) << error;
    EXPECT_EQ(back, details);

    // Several records at once: a record without further values is not in the answer.
    std::map<std::string, CRecordDetails> byRecord;
    ASSERT_TRUE(m_book->FindDetails(42, {r.CLSID, plain.CLSID, "no-such-record"}, byRecord, &error)) << error;
    ASSERT_EQ(byRecord.size(), 1u);
    EXPECT_EQ(byRecord[r.CLSID], details);
    // Another owner does not see them.
    ASSERT_TRUE(m_book->FindDetails(43, r.CLSID, back, &error)) << error;
    EXPECT_TRUE(back.empty());

    // Rewritten with fewer values: the rest go.
    const CRecordDetails fewer = {{"NICKNAME", "", "Maja"}};
    ASSERT_TRUE(m_book->WriteDetails(r.user_id, r.CLSID, fewer, &error, details.size())) << error;
    ASSERT_TRUE(m_book->FindDetails(r.user_id, r.CLSID, back, &error)) << error;
    EXPECT_EQ(back, fewer);

    // Values of a record that does not exist are refused, not kept without it.
    EXPECT_FALSE(m_book->WriteDetails(42, CPlatformGuid::NewGuidText(), fewer, &error, 0));
    EXPECT_NE(error.find("foreign key"), std::string::npos) << error;

    ASSERT_TRUE(m_book->DeleteRecord(r.CLSID, &error)) << error;
    RecordMap rows;
    ASSERT_TRUE(m_book->FindRecords("CLSID", r.CLSID, "=", &rows));
    EXPECT_TRUE(rows.empty());
    std::string reply;
    ASSERT_TRUE(m_book->ExecuteInsert("INSERT INTO quorvendal_addressbook(CLSID, user_id, firstName) VALUES ('" +
                                          r.CLSID + "', 42, 'Maj again')",
                                      reply))
        << reply;
    ASSERT_TRUE(m_book->FindDetails(r.user_id, r.CLSID, back, &error)) << error;
    EXPECT_TRUE(back.empty()) << "the values went with the record";
}

// Values too large for one answer of the gateway are read in smaller queries.
TEST(RecordsGatewaySmallReplies, LargeFurtherValuesAreReadInSmallerQueries) {
    CGatewayProcess::Options options;
    options.m_vecExtraArgs = {"--max-reply", "1M"};
    CGatewayProcess gateway(options);
    std::string error;
    ASSERT_TRUE(gateway.Start(error)) << error;
    CTestAppFolder app;
    app.WriteClientConfig(gateway.BaseUrl(), "300");
    CAutoCode_User book;
    AddressRecord r;
    r.CLSID = CPlatformGuid::NewGuidText();
    r.user_id = 7;
    r.firstName = "Heavy";
    ASSERT_TRUE(book.InsertRecord(r, &error)) << error;
    CRecordDetails details;
    for (int i = 0; i < 12; ++i) details.emplace_back("X-BLOB", "", std::string(200000, static_cast<char>('a' + i)));
    ASSERT_TRUE(book.WriteDetails(7, r.CLSID, details, &error, 0)) << error;
    CRecordDetails back;
    ASSERT_TRUE(book.FindDetails(7, r.CLSID, back, &error)) << error;
    EXPECT_EQ(back, details);
}
