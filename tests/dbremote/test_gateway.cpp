// Against the real gateway with its own database server: table information, counts and
// pages, CSV table creation and row inserts, and the bulk upload worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "../../dbremote/CCsvWriter.h"
#include "../../dbremote/CMySQLUtil.h"
#include "CGatewayProcess.h"
#include "CTestAppFolder.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class DbGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_app.WriteClientConfig(gateway.BaseUrl(), "300");
        m_db = std::make_unique<CMySQLUtil>();
        // The tests of one process share the gateway's database: each starts from an empty
        // address book (the tables they create have names of their own).
        std::string error;
        ASSERT_NE(m_db->ExecuteDelete("DELETE FROM quorvendal_addressbook", error), "") << error;
    }

    void Exec(const std::string& sql) {
        std::string reply;
        ASSERT_TRUE(m_db->ExecuteInsert(sql, reply)) << sql << "\n" << reply;
    }

    // The values of the named columns of every row the query returns.
    Rows Select(const std::string& sql, const std::vector<std::string>& columns) {
        Rows out;
        std::string reply = m_db->ExecuteQuery(sql, 0, 0);
        EXPECT_FALSE(reply.empty()) << sql;
        std::istringstream in(reply);
        boost::property_tree::ptree tree;
        try {
            boost::property_tree::read_json(in, tree);
            for (const auto& row : tree.get_child("AUTOCODE")) {
                std::vector<std::string> values;
                for (const std::string& c : columns) values.push_back(row.second.get<std::string>(c, "<missing>"));
                out.push_back(values);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << reply;
        }
        return out;
    }

    // Waits for the upload to end, then returns every status text it queued.
    std::vector<std::string> FinishUpload() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_db->IsUploadRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(m_db->IsUploadRunning());
        std::vector<std::string> texts;
        std::string text;
        while (m_db->TakeExportStatus(text)) texts.push_back(text);
        return texts;
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = m_app / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void AddContact(const std::string& clsid, int owner, const std::string& first, const std::string& last,
                    const std::string& city) {
        Exec("INSERT INTO quorvendal_addressbook(CLSID, user_id, firstName, lastName, city) VALUES('" + clsid + "'," +
             std::to_string(owner) + ",'" + CMySQLUtil::QuoteSqlText(first) + "','" +
             CMySQLUtil::QuoteSqlText(last) + "','" + city + "')");
    }

    CTestAppFolder m_app;
    std::unique_ptr<CMySQLUtil> m_db;
};

TEST_F(DbGatewayTest, TableInfoOfBothTables) {
    ColumnDescriptionList book;
    ASSERT_TRUE(m_db->GetFieldsInfo("quorvendal_addressbook ", book));
    ASSERT_EQ(book.size(), 27u);
    EXPECT_EQ(book[0].m_strName, "CLSID");
    EXPECT_EQ(book[0].m_strType, "varchar");
    EXPECT_EQ(book[0].m_nMaxLength, 64);
    EXPECT_FALSE(book[0].m_bNullable);
    EXPECT_EQ(book[1].m_strName, "user_id");
    EXPECT_EQ(book[1].m_strType, "int");
    EXPECT_EQ(book[26].m_strName, "user_image");
    EXPECT_EQ(book[26].m_nPosition, 26);
    ColumnDescription lastName;
    ASSERT_TRUE(CMySQLUtil::FindColumnDescription(book, 4, lastName));
    EXPECT_EQ(lastName.m_strName, "lastName");
    EXPECT_TRUE(lastName.m_bNullable);

    ColumnDescriptionList users;
    ASSERT_TRUE(m_db->GetFieldsInfo("quorvendal_users ", users));
    ASSERT_EQ(users.size(), 10u);
    EXPECT_EQ(users[3].m_strName, "username");
    EXPECT_EQ(users[3].m_nMaxLength, 40);

    // The server's view of a missing table: no columns.
    ColumnDescriptionList none;
    EXPECT_TRUE(m_db->GetFieldsInfo("no_such_table ", none));
    EXPECT_TRUE(none.empty());
}

TEST_F(DbGatewayTest, CountsPagesFindSortAndLimit) {
    AddContact("k1", 7, "Ann", "Zed", "Lyon");
    AddContact("k2", 7, "Bob", "Young", "Paris");
    AddContact("k3", 7, "Cid", "Xu", "Lyon");
    AddContact("k4", 7, "Pat", "O'Hara", "Lyon");
    AddContact("k5", 8, "Dan", "Wolf", "Lyon");
    const std::string table = "quorvendal_addressbook";
    const std::string owner = "user_id";

    EXPECT_EQ(m_db->CountMatchingRows(0, nullptr, "", table, "None", "", "", ""), 5u);
    EXPECT_EQ(m_db->CountMatchingRows(0, nullptr, "", table, "user_id", "INT", "=", "7"), 4u);
    EXPECT_EQ(m_db->CountMatchingRows(0, &owner, "7", table, "city", "varchar", "=", "Lyon"), 3u);
    EXPECT_EQ(m_db->CountMatchingRows(0, &owner, "7", table, "city", "varchar", " LIKE ", "P%"), 1u);
    EXPECT_EQ(m_db->CountMatchingRows(0, &owner, "7", table, "lastName", "varchar", "=", "O'Hara"), 1u);
    // Quoted, the text stays a value (the database reads its leading number); run as SQL it
    // would match all five rows.
    EXPECT_EQ(m_db->CountMatchingRows(0, nullptr, "", table, "user_id", "int", "=", "7 OR 1=1"), 4u);

    // Owner 7 in Lyon, by last name, two rows a page.
    ColumnMap columns{{0, "firstName"}, {1, "lastName"}};
    PageRows page;
    ASSERT_TRUE(m_db->QueryPage(0, 2, &columns, &page, 1, &owner, "7", table, "city", "=", "Lyon", "lastName", "ASC"));
    EXPECT_EQ(page, (PageRows{{"00000001_k4", {"Pat", "O'Hara"}}, {"00000002_k3", {"Cid", "Xu"}}}));
    ASSERT_TRUE(m_db->QueryPage(2, 2, &columns, &page, 1, &owner, "7", table, "city", "=", "Lyon", "lastName", "ASC"));
    EXPECT_EQ(page, (PageRows{{"00000001_k1", {"Ann", "Zed"}}}));
    EXPECT_EQ(columns.size(), 2u);

    // All rows of the owner without a column map: the map learns every column.
    ColumnMap learned;
    ASSERT_TRUE(m_db->QueryPage(0, 0, &learned, &page, 1, &owner, "7", table, "", "", "", "firstName", "DESC"));
    ASSERT_EQ(page.size(), 4u);
    EXPECT_EQ(page.begin()->first, "00000001_k4");
    EXPECT_EQ(learned.size(), 26u) << "every column but CLSID";

    // Find on a quoted value.
    ASSERT_TRUE(m_db->QueryPage(0, 10, &columns, &page, 1, &owner, "7", table, "lastName", "=", "O'Hara", "", ""));
    EXPECT_EQ(page, (PageRows{{"00000001_k4", {"Pat", "O'Hara"}}}));
}

TEST_F(DbGatewayTest, CsvTableWithHostileNamesAndValues) {
    const std::string table = "Contacts `2024`";
    ColumnPairList header{{"first name", "first name"}, {"a`b", "a`b"}, {"Notes", "Notes"}};
    std::string error;
    ASSERT_TRUE(m_db->CreateTable(header, &error, table)) << error;

    const std::vector<std::string> values{"O'Brien \"Pat\"", "back\\slash", "line1\nline2\r\nend; DROP"};
    ASSERT_TRUE(m_db->AddNewCSVRecord(nullptr, header, &error, values, table)) << error;
    ASSERT_TRUE(m_db->AddNewCSVRecord(nullptr, header, &error, "x<>y", table, "<>")) << error;

    Rows rows = Select("SELECT `first name`, `a``b`, Notes, CLSID FROM `Contacts ``2024``` ORDER BY `first name`",
                       {"first name", "a`b", "Notes", "CLSID"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], values[0]);
    EXPECT_EQ(rows[0][1], values[1]);
    EXPECT_EQ(rows[0][2], values[2]);
    EXPECT_EQ(rows[0][3].size(), 36u) << "a generated GUID";
    EXPECT_EQ(rows[1][0], "x");
    EXPECT_EQ(rows[1][1], "y");
    EXPECT_EQ(rows[1][2], "") << "a missing text value is empty";

    // The same table cannot be made twice: the failure text comes back.
    std::string again;
    EXPECT_FALSE(m_db->CreateTable(header, &again, table));
    EXPECT_FALSE(again.empty());
}

TEST_F(DbGatewayTest, BulkUploadCreatesAndFillsTheTable) {
    std::string path = WriteFile("people.csv", "\xEF\xBB\xBFName,City\r\nAnn,Lyon\r\n Bob , Paris \r\nCid,\r\n");
    ASSERT_TRUE(m_db->StartExport(",", "people", path));
    EXPECT_EQ(FinishUpload(), (std::vector<std::string>{"Export Started!", "Uploading(4,  1)", "Uploading(4,  2)",
                                                       "Uploading(4,  3)"}));
    Rows rows = Select("SELECT Name, City FROM people ORDER BY Name", {"Name", "City"});
    EXPECT_EQ(rows, (Rows{{"Ann", "Lyon"}, {"Bob", " Paris "}, {"Cid", ""}}));
}

TEST_F(DbGatewayTest, BulkUploadKeepsOwnClsidAndTwoCharacterDelimiter) {
    std::string path = WriteFile("keyed.csv", "CLSID<>Name\nid-1<>a<b\nid-2<>c>d\n");
    ASSERT_TRUE(m_db->StartExport("<>", "keyed", path));
    FinishUpload();
    ColumnDescriptionList columns;
    ASSERT_TRUE(m_db->GetFieldsInfo("keyed ", columns));
    ASSERT_EQ(columns.size(), 2u) << "a single CLSID column";
    EXPECT_EQ(Select("SELECT CLSID, Name FROM keyed ORDER BY CLSID", {"CLSID", "Name"}),
              (Rows{{"id-1", "a<b"}, {"id-2", "c>d"}}));
}

TEST_F(DbGatewayTest, CsvRoundTripOfCommasQuotesAndLineBreaks) {
    const Rows records{{"Name", "Notes"}, {"Smith, Pat", "said \"hi\"\nand left"}, {"O'Hara", "a,b;c\r\nd"}};
    CsvLineList lines;
    for (const auto& r : records) lines.emplace_back("k", CCsvWriter::JoinFields(r, ","));
    std::string path = m_app / "round.csv";
    ASSERT_TRUE(CCsvWriter::WriteFile(path, lines));
    ASSERT_TRUE(m_db->StartExport(",", "round", path));
    EXPECT_EQ(FinishUpload().size(), 3u);
    EXPECT_EQ(Select("SELECT Name, Notes FROM round ORDER BY Name DESC", {"Name", "Notes"}),
              (Rows{records[1], records[2]}));
}

TEST_F(DbGatewayTest, BulkUploadStoppedAfterTheSecondRowWhileAnotherThreadSends) {
    AddContact("k1", 7, "Ann", "Zed", "Lyon");
    std::string csv = "Name\n";
    for (int i = 1; i <= 1000; ++i) csv += "r" + std::to_string(i) + "\n";
    const std::string path = WriteFile("many.csv", csv);

    // The GUI thread keeps sending through the same object while the upload runs: each
    // count must get its own answer, never a row insert's.
    std::atomic<bool> uploading{true};
    std::atomic<int> counts{0};
    std::atomic<int> wrong{0};
    ASSERT_TRUE(m_db->StartExport(",", "many", path));
    std::thread gui([&] {
        while (uploading) {
            if (m_db->CountMatchingRows(0, nullptr, "", "quorvendal_addressbook", "None", "", "", "") != 1u) ++wrong;
            ++counts;
        }
    });

    std::vector<std::string> texts;
    bool stopped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const bool running = m_db->IsUploadRunning();
        std::string text;
        while (m_db->TakeExportStatus(text)) {
            texts.push_back(text);
            if (!stopped && text == "Uploading(1001,  2)") {
                m_db->StopExport();
                stopped = true;
            }
        }
        if (!running || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::yield();
    }
    uploading = false;
    gui.join();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(m_db->IsUploadRunning());
    EXPECT_GT(counts.load(), 0);
    EXPECT_EQ(wrong.load(), 0);

    // "Export Started!", then one progress text per row looked at, and no error text.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Export Started!");
    for (std::size_t i = 1; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], "Uploading(1001,  " + std::to_string(i) + ")");
    }
    const std::size_t looked = texts.size() - 1;
    EXPECT_LT(looked, 1000u) << "the stop ended the upload early";
    // The row of the last progress text was not sent; every row before it stays.
    Rows rows = Select("SELECT COUNT(*) AS n FROM many", {"n"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::to_string(looked - 1));
}

TEST_F(DbGatewayTest, BulkUploadFailuresAreQueued) {
    Exec("CREATE TABLE taken (CLSID varchar(64))");
    std::string path = WriteFile("taken.csv", "Name\nAnn\n");
    ASSERT_TRUE(m_db->StartExport(",", "taken", path));
    std::vector<std::string> texts = FinishUpload();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Export Started!");
    EXPECT_FALSE(texts[1].empty());
    EXPECT_EQ(texts[1], texts[2]) << "queued by the upload and by the worker";

    // An unreadable file ends at once as a success: no table, no row texts.
    ASSERT_TRUE(m_db->StartExport(",", "missing", m_app / "missing.csv"));
    EXPECT_EQ(FinishUpload(), (std::vector<std::string>{"Export Started!"}));
    ColumnDescriptionList none;
    EXPECT_TRUE(m_db->GetFieldsInfo("missing ", none));
    EXPECT_TRUE(none.empty());
}

}  // namespace
