// The main window's list through the record layer, against the real gateway: the search in
// its statement shapes (the capped one for few matches, the page in the order's index and
// the count for many, the plain one that reads the rows themselves), each giving the same
// contacts in the same order with the same count.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "../../platform/CPlatformGuid.h"
#include "../../records/CAutoCode_User.h"
#include "../../records/CContactQuery.h"
#include "../../server/db/CSchema.h"
#include "CGatewayProcess.h"
#include "CMariaDbServer.h"
#include "CTestAppFolder.h"

#include <fstream>

namespace {

constexpr std::uint32_t kOwner = 55501;
constexpr int kMany = 1203;  // more than a capped search reads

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
