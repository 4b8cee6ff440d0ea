// The main window's list through the record layer, against the real gateway: the search in
// its statement shapes (the capped one for few matches, the page in the order's index and
// the count for many, the plain one that reads the rows themselves), each giving the same
// contacts in the same order with the same count; the values kept in More details found as
// the columns are, also in a data folder that held them before they were searched.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "../../platform/CPlatformGuid.h"
#include "../../records/CAutoCode_User.h"
#include "../../records/CContactQuery.h"
#include "../../server/core/CServerConfig.h"
#include "../../server/db/CDbConnection.h"
#include "../../server/db/CDbEngine.h"
#include "../../server/db/CSchema.h"
#include "CGatewayProcess.h"
#include "CMariaDbServer.h"
#include "CTestAppFolder.h"

#include <fstream>

namespace {

constexpr std::uint32_t kOwner = 55501;
constexpr std::uint32_t kDetailsOwner = 55502;
constexpr int kMany = 1203;  // more than a capped search reads

// How many contacts of `owner` the search for `text` finds, through the record layer (-1
// when it fails); the page's own count and the count apart must agree.
int Found(CAutoCode_User& book, std::uint32_t owner, const std::string& text) {
    CContactQuery query;
    query.m_strOwner = std::to_string(owner);
    query.m_strSearch = text;
    query.m_nPageSize = 20;
    PageRows rows;
    std::uint32_t total = 0, counted = 0;
    std::string error;
    if (!book.QueryContacts(query, {{0, "firstName"}}, rows, total, error) ||
        !book.CountContacts(query, counted, error)) {
        ADD_FAILURE() << text << ": " << error;
        return -1;
    }
    EXPECT_EQ(total, counted) << text;
    EXPECT_EQ(rows.size(), std::min<std::size_t>(total, 20)) << text;
    return static_cast<int>(total);
}

class ContactSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        s_app.reset(new CTestAppFolder());
        s_app->WriteClientConfig(gateway.BaseUrl(), "300");
        CAutoCode_User book;
        std::string error;
        auto insert = [&](AddressRecord r) {
            r.CLSID = CPlatformGuid::NewGuidText();
            r.user_id = kOwner;
            ASSERT_TRUE(book.InsertRecord(r, &error)) << error;
        };
        AddressRecord longNotes;
        longNotes.firstName = "Lena";
        longNotes.lastName = "Long";
        // Past the start of the text that the search key keeps.
        longNotes.Notes = std::string(1500, 'n') + " zqx-marker";
        insert(longNotes);
        AddressRecord percent;
        percent.firstName = "Percy";
        percent.lastName = "Sale";
        percent.company = "50% off_sale";
        insert(percent);
        AddressRecord other;
        other.firstName = "Otto";
        other.lastName = "Plain";
        other.company = "500 off sale";
        other.city = "M\xC3\xBCnchen";
        insert(other);
        // Many of one name, in one statement.
        std::string sql = "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName, lastName, city) VALUES ";
        for (int i = 0; i < kMany; ++i) {
            if (i > 0) sql += ",";
            sql += "('" + CPlatformGuid::NewGuidText() + "', " + std::to_string(kOwner) + ", 'Bulk" +
                   std::to_string(1000 + (i * 7919) % kMany) + "', 'Many', '" + (i % 2 ? "Lyon" : "Paris") + "')";
        }
        std::string reply;
        ASSERT_TRUE(book.ExecuteInsert(sql, reply)) << reply;
    }
    static void TearDownTestSuite() { s_app.reset(); }

    void SetUp() override { m_book = std::make_unique<CAutoCode_User>(); }

    static CContactQuery Query(const std::string& search, std::uint32_t offset = 0, std::uint16_t pageSize = 20) {
        CContactQuery query;
        query.m_strOwner = std::to_string(kOwner);
        query.m_strSearch = search;
        query.m_nOffset = offset;
        query.m_nPageSize = pageSize;
        return query;
    }
    // The CLSIDs of a page, in order.
    static std::vector<std::string> Keys(const PageRows& rows) {
        std::vector<std::string> keys;
        for (const auto& row : rows) keys.push_back(row.first.substr(row.first.find('_') + 1));
        return keys;
    }
    // The page and count the plain shape gives, straight through the gateway.
    void Plain(const CContactQuery& query, std::vector<std::string>& keys, std::int32_t& total) {
        const ColumnMap columns = {{0, "firstName"}};
        PageRows rows;
        CMySQLUtil::UpdateTableData(
            m_book->ExecuteQuery(query.PageStatement(columns, CContactQuery::EShape::Plain, false), 0, 0), nullptr,
            &rows);
        keys = Keys(rows);
        total = m_book->GetRowCount(query.CountStatement(CContactQuery::EShape::Plain));
    }

    static std::unique_ptr<CTestAppFolder> s_app;
    std::unique_ptr<CAutoCode_User> m_book;
};

std::unique_ptr<CTestAppFolder> ContactSearchTest::s_app;

TEST_F(ContactSearchTest, EveryShapeFindsTheSameContactsInTheSameOrder) {
    struct Row {
        const char* label;
        CContactQuery query;
        std::uint32_t total;
    };
    CContactQuery withFind = Query("bulk1");
    withFind.m_strFindField = "city";
    withFind.m_strFindOperator = "=";
    withFind.m_strFindValue = "Lyon";
    withFind.m_strFindType = "varchar";
    const Row rows[] = {
        {"a word in notes past the search key's end", Query("zqx"), 1},
        {"the user's % is a character", Query("50%"), 1},
        {"the user's _ is a character", Query("f_s"), 1},
        {"accents and case as the collation has them", Query("MUNCHEN"), 1},
        {"blanks around the text do not count", Query("  otto  "), 1},
        {"many matches: the page in the order's index, the count apart", Query("many"), kMany},
        {"many matches, a page deep in them", Query("bulk", 1180, 20), kMany},
        {"a page past the matches", Query("zqx", 40, 20), 1},
        {"the search and a criterion", withFind, 0},
        {"no match", Query("nobody-has-this"), 0},
    };
    std::uint32_t withFindTotal = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PageRows rowsFound;
        std::uint32_t total = 0;
        std::string error;
        ASSERT_TRUE(m_book->QueryContacts(row.query, {{0, "firstName"}}, rowsFound, total, error)) << error;
        std::vector<std::string> plainKeys;
        std::int32_t plainTotal = -1;
        Plain(row.query, plainKeys, plainTotal);
        EXPECT_EQ(Keys(rowsFound), plainKeys);
        EXPECT_EQ(static_cast<std::int32_t>(total), plainTotal);
        std::uint32_t counted = 0;
        ASSERT_TRUE(m_book->CountContacts(row.query, counted, error)) << error;
        EXPECT_EQ(counted, total);
        if (&row.query == &rows[8].query) withFindTotal = total;
        else EXPECT_EQ(total, row.total);
        EXPECT_TRUE(m_book->UsesSearchIndex());
    }
    // The criterion keeps the matches of one city among the bulk: about half of them.
    EXPECT_GT(withFindTotal, 100u);
    EXPECT_LT(withFindTotal, static_cast<std::uint32_t>(kMany));

    // The many matches come in the default order: last name, first name, then key.
    PageRows page;
    std::uint32_t total = 0;
    std::string error;
    ASSERT_TRUE(m_book->QueryContacts(Query("many", 0, 0), {{0, "firstName"}}, page, total, error)) << error;
    ASSERT_EQ(page.size(), static_cast<std::size_t>(kMany));
    std::string previous;
    for (const auto& row : page) {
        EXPECT_LE(previous, row.second[0]);
        previous = row.second[0];
    }
}

// A contact is found by the values kept in its More details as by its columns - phones,
// e-mail addresses, an address's city, a nickname, an organisation, a note - whoever wrote
// them, and no longer by a value changed or taken away.
TEST_F(ContactSearchTest, ValuesKeptInMoreDetailsAreFoundAsTheColumnsAre) {
    CAutoCode_User& book = *m_book;
    AddressRecord dora;
    dora.CLSID = CPlatformGuid::NewGuidText();
    dora.user_id = kDetailsOwner;
    dora.firstName = "Dora";
    dora.lastName = "Detail";
    dora.city = "Augsburg";
    std::string error;
    ASSERT_TRUE(book.InsertRecord(dora, &error)) << error;
    const CRecordDetails details = {
        {"TEL", "TYPE=home", "+49 89 5550199"},
        {"EMAIL", "TYPE=home", "dora@privat.example"},
        {"ADR", "TYPE=home", ";;Ring 5;Garmisch-Partenkirchen;;82467;DE"},
        {"NICKNAME", "", "Dodo"},
        {"ORG", "", "Bergwerk AG;Stollen\\;Nord"},
        {"X-SKYPE", "", "live:skypename"},
        {"NOTE", "", std::string(1500, 'n') + " zqy-deep"},
    };
    ASSERT_TRUE(book.WriteDetails(kDetailsOwner, dora.CLSID, details, &error, 0)) << error;
    const struct Row {
        const char* label;
        const char* text;
        int found;
    } before[] = {
        {"a phone", "5550199", 1},
        {"an e-mail address", "privat.example", 1},
        {"an address's city, case and accents as the collation has them", "GARMISCH-partenkirchen", 1},
        {"a nickname", "dodo", 1},
        {"an organisation's unit, its escapes undone", "stollen;nord", 1},
        {"the name in the columns and in the e-mail address: once", "dora", 1},
        {"a note past the search key's end", "zqy-deep", 1},
        {"a property the search leaves out", "skypename", 0},
        {"an address's street, as the columns' street", "Ring 5", 0},
    };
    for (const Row& row : before) EXPECT_EQ(Found(book, kDetailsOwner, row.text), row.found) << row.label;

    // Rewritten as the desktop program and CardDAV write them: the phone changed, the e-mail
    // address (and what follows it) gone.
    const CRecordDetails after = {{"TEL", "TYPE=home", "+49 89 5550200"}};
    ASSERT_TRUE(book.WriteDetails(kDetailsOwner, dora.CLSID, after, &error, details.size())) << error;
    const Row changed[] = {
        {"the phone as it was", "5550199", 0},
        {"the phone as it is", "5550200", 1},
        {"a value taken away", "privat.example", 0},
        {"a value behind it, taken away too", "dodo", 0},
        {"the columns as before", "augsburg", 1},
    };
    for (const Row& row : changed) EXPECT_EQ(Found(book, kDetailsOwner, row.text), row.found) << row.label;

    // Many contacts found by a value of their More details alone: past what a capped search
    // reads, the page in the order's index and the count apart.
    constexpr int kHerd = 1100;
    std::vector<AddressRecord> herd(kHerd);
    std::string sql = "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName, lastName) VALUES ";
    std::vector<const AddressRecord*> written;
    for (int i = 0; i < kHerd; ++i) {
        herd[i].CLSID = CPlatformGuid::NewGuidText();
        herd[i].moreDetails = {{"NICKNAME", "", "Herdmember " + std::to_string(i)}};
        written.push_back(&herd[i]);
        sql += std::string(i > 0 ? "," : "") + "('" + herd[i].CLSID + "', " + std::to_string(kDetailsOwner) +
               ", 'Herd" + std::to_string(i) + "', 'Many')";
    }
    std::string reply;
    ASSERT_TRUE(book.ExecuteInsert(sql, reply)) << reply;
    ASSERT_TRUE(book.WriteNewDetails(kDetailsOwner, written, &error)) << error;
    EXPECT_EQ(Found(book, kDetailsOwner, "herdmember"), kHerd);
    EXPECT_EQ(Found(book, kDetailsOwner, "herdmember 1099"), 1);
    EXPECT_TRUE(book.UsesSearchIndex());
}

// A data folder whose More details were stored before the search found them: the gateway
// makes the search index anew with them, and the values stored so far are found at once.
TEST(ContactSearchOfEarlierFolders, MoreDetailsStoredBeforeAreFoundAfterTheStart) {
    CTestAppFolder app;
    const std::string dataDir = app / "db";
    CGatewayProcess::Options options;
    options.m_strDataDir = dataDir;
    std::string error;
    {
        CGatewayProcess gateway(options);
        ASSERT_TRUE(gateway.Start(error)) << error;
    }
    {
        // The schema as it was: the search index without the further values, no triggers.
        CServerConfig config;
        config.m_strDataDir = dataDir;
        CDbEngine engine;
        ASSERT_TRUE(engine.Start(config, error)) << error;
        CDbConnection db(engine.SetupSettings());
        CDbError dbError;
        ASSERT_TRUE(db.Open(dbError, false)) << dbError.m_strMessage;
        const std::string columns =
            "CONCAT_WS(' ', firstName, lastName, mobile, comp_phone, comp_Mobile, email, comp_Email, company, city, "
            "comp_city, Notes)";
        for (const std::string& statement : {
                 std::string("USE corvinadex"),
                 std::string("DROP TRIGGER quorvendal_details_search_insert"),
                 std::string("DROP TRIGGER quorvendal_details_search_update"),
                 std::string("DROP TRIGGER quorvendal_details_search_delete"),
                 "ALTER TABLE quorvendal_addressbook DROP KEY idx_addressbook_user_search, DROP COLUMN search_key, "
                 "DROP COLUMN search_cut, DROP COLUMN details_search, ADD COLUMN search_key varchar(760) AS (LEFT(" +
                     columns + ", 760)) VIRTUAL INVISIBLE, ADD COLUMN search_cut tinyint AS (CHAR_LENGTH(" + columns +
                     ") > 760) VIRTUAL INVISIBLE, ADD KEY idx_addressbook_user_search (user_id, search_cut, "
                     "search_key)",
                 std::string("INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName) VALUES ('old-one', 9, "
                             "'Olga')"),
                 std::string("INSERT INTO quorvendal_addressbook_details (CLSID, user_id, detail_no, prop_name, "
                             "prop_value) VALUES ('old-one', 9, 1, 'TEL', '+46 8 4445566'), ('old-one', 9, 2, "
                             "'NICKNAME', 'Majsan')"),
             }) {
            CDbRows rows;
            ASSERT_TRUE(db.Execute(statement, rows, dbError)) << statement << ": " << dbError.m_strMessage;
        }
        db.Close();
        engine.Stop();
    }
    CGatewayProcess gateway(options);
    ASSERT_TRUE(gateway.Start(error)) << error;
    EXPECT_NE(gateway.LogText().find("making the search index of quorvendal_addressbook anew"), std::string::npos)
        << gateway.LogText();
    EXPECT_NE(gateway.LogText().find("made the search text of the More details of 1 record"), std::string::npos)
        << gateway.LogText();
    app.WriteClientConfig(gateway.BaseUrl(), "300");
    CAutoCode_User book;
    EXPECT_EQ(Found(book, 9, "4445566"), 1);
    EXPECT_EQ(Found(book, 9, "majsan"), 1);
    EXPECT_TRUE(book.UsesSearchIndex());
}

// The search reads the rows themselves when the schema has no search index (an operator's
// database not yet given it, which the gateway in server mode leaves alone): the same
// contacts, from then on without asking for the index.
TEST(ContactSearchWithoutIndex, TheRowsThemselvesAreSearched) {
    // The gateway's schema and the client's search read the same text.
    EXPECT_STREQ(CSchema::SearchTextSql(), CContactQuery::SearchTextSql());
    EXPECT_NE(std::string(CSchema::AddressBookDdl()).find(CSchema::SearchTextSql()), std::string::npos);

    CMariaDbServer mariadb;
    std::string error;
    ASSERT_TRUE(mariadb.Start("corvinadex", error)) << error;
    ASSERT_EQ(0, mariadb.Sql(std::string("USE corvinadex; ") + CSchema::AddressBookDdl() +
                             "; ALTER TABLE quorvendal_addressbook DROP KEY idx_addressbook_user_search, "
                             "DROP COLUMN search_key, DROP COLUMN search_cut;"));
    const std::string passwordFile = mariadb.Dir() + "/gateway-password";
    std::ofstream(passwordFile) << mariadb.Password() << "\n";
    CGatewayProcess::Options options;
    options.m_vecExtraArgs = {"--db-socket", mariadb.Socket(), "--db-user", mariadb.User(), "--db-password-file",
                              passwordFile};
    CGatewayProcess gateway(options);
    ASSERT_TRUE(gateway.Start(error)) << error;
    EXPECT_NE(gateway.LogText().find("has no search index"), std::string::npos) << gateway.LogText();
    CTestAppFolder app;
    app.WriteClientConfig(gateway.BaseUrl(), "300");
    CAutoCode_User book;
    for (const char* name : {"Hans", "Erika", "Hannes"}) {
        AddressRecord r;
        r.CLSID = CPlatformGuid::NewGuidText();
        r.user_id = 9;
        r.firstName = name;
        ASSERT_TRUE(book.InsertRecord(r, &error)) << error;
    }
    CContactQuery query;
    query.m_strOwner = "9";
    query.m_strSearch = "han";
    query.m_nPageSize = 20;
    PageRows rows;
    std::uint32_t total = 0;
    ASSERT_TRUE(book.QueryContacts(query, {{0, "firstName"}}, rows, total, error)) << error;
    EXPECT_FALSE(book.UsesSearchIndex());
    EXPECT_EQ(total, 2u);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.begin()->second[0], "Hannes");
    EXPECT_EQ(rows.rbegin()->second[0], "Hans");
    std::uint32_t counted = 0;
    ASSERT_TRUE(book.CountContacts(query, counted, error)) << error;
    EXPECT_EQ(counted, 2u);
}

}  // namespace
