// The record layer against a scripted server: the export download's pages, LIMIT clauses,
// keys, retries and malformed pages; lookups that fail; the shared accounts object.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../records/CAutoCode_User.h"
#include "../../records/CUserAccountTable.h"
#include "../dbremote/CFakeGateway.h"
#include "CTestAppFolder.h"

namespace {

using Answer = CFakeGateway::Answer;
using Command = CFakeGateway::Command;

const char* const kTableInfo =
    R"({"AUTOCODE":[{"name":"CLSID","type":"varchar","max_length":"64","primary_key":"1","default":""},)"
    R"({"name":"user_id","type":"int","max_length":null,"primary_key":"0","default":"0"},)"
    R"({"name":"firstName","type":"varchar","max_length":"255","primary_key":"0","default":""}]})";

// Answers like a table of `total` rows of owner 7: row i has firstName "n<i>".
Answer Book(const Command& c, int total) {
    if (c.m_strKind == "TABLEINFO") return CFakeGateway::Json(kTableInfo);
    if (c.m_strKind == "COUNT") return CFakeGateway::Json("{\"AUTOCODE\":{\"total\":" + std::to_string(total) + "}}");
    int start = 0;
    int count = 0;
    auto at = c.m_strSql.find(" LIMIT ");
    if (at != std::string::npos) std::sscanf(c.m_strSql.c_str() + at, " LIMIT %d, %d", &start, &count);
    std::string rows;
    for (int i = start; i < start + count && i < total; ++i) {
        if (!rows.empty()) rows += ",";
        rows += "{\"firstName\":\"n" + std::to_string(i + 1) + ",x\",\"user_id\":\"7\",\"user_image\":\"\"}";
    }
    return CFakeGateway::Json("{\"AUTOCODE\":[" + rows + "]}");
}

class RecordsFakeTest : public ::testing::Test {
protected:
    std::unique_ptr<CAutoCode_User> Connect(CFakeGateway& fake, const std::string& respWait = "10") {
        m_app.WriteClientConfig(fake.BaseUrl(), respWait);
        return std::make_unique<CAutoCode_User>();
    }
    CTestAppFolder m_app;
};

TEST_F(RecordsFakeTest, DownloadOfTwentyThreeRowsInPagesOfTen) {
    CFakeGateway fake([](const Command& c) { return Book(c, 23); });
    auto book = Connect(fake);
    ColumnDescription userId;
    ASSERT_TRUE(book->FindColumnByName("user_id", userId));

    ColumnValueList columns{{"firstName", ""}, {"user_image", ""}, {"user_id", ""}};
    CsvLineList lines;
    ASSERT_TRUE(book->FindAllRecordsCSVInt(7, columns, lines, 10, "user_id", "=", ","));
    const std::string sql = " SELECT firstName,user_image,user_id FROM quorvendal_addressbook where  user_id    =  7  ";
    EXPECT_EQ(fake.Statements("QUERY"), (std::vector<std::string>{sql + " LIMIT 0, 10 ", sql + " LIMIT 10, 10 ",
                                                                   sql + " LIMIT 20, 3 "}));
    EXPECT_EQ(fake.Statements("COUNT"),
              std::vector<std::string>{"SELECT COUNT(*) as total FROM quorvendal_addressbook where user_id=7"});
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines.front(), (std::pair<std::string, std::string>{" 00000001 ", "\"n1,x\",,7"}));
    EXPECT_EQ(lines.back().first, " 00000023 ");
    EXPECT_EQ(columns[0].second, "n23,x") << "the last row's values stay";
    std::string status = "unchanged";
    EXPECT_FALSE(book->NextDownloadStatus(status));
    EXPECT_EQ(status, "unchanged");
}

TEST_F(RecordsFakeTest, DownloadStatusTextsWhileItRuns) {
    // The server's handler polls the status texts while the download waits for its pages.
    std::atomic<int> total{3};
    std::atomic<CAutoCode_User*> polled{nullptr};
    std::mutex mutex;
    std::vector<std::vector<std::string>> seen;  // the texts available at each page query
    CFakeGateway fake([&](const Command& c) {
        CAutoCode_User* book = polled.load();
        if (book != nullptr && c.m_strKind == "QUERY") {
            std::vector<std::string> texts;
            std::string text;
            while (book->NextDownloadStatus(text) && !text.empty()) texts.push_back(text);
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(texts);
        }
        return Book(c, total);
    });
    auto book = Connect(fake);
    ColumnValueList columns{{"firstName", ""}};
    CsvLineList lines;
    ASSERT_TRUE(book->FindAllRecordsCSVInt(7, columns, lines, 10, "user_id", "=", ","));

    // A second download: the first one's texts are not handed out again.
    total = 2;
    polled = book.get();
    lines.clear();
    ASSERT_TRUE(book->FindAllRecordsCSVInt(7, columns, lines, 1, "user_id", "=", ","));
    polled = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"Import Started!"}, {"Downloading (2,1)"}}));
}

TEST_F(RecordsFakeTest, DownloadEdgeCases) {
    {
        CFakeGateway fake([](const Command& c) { return Book(c, 0); });
        auto book = Connect(fake);
        ColumnValueList columns{{"firstName", ""}};
        CsvLineList lines;
        EXPECT_FALSE(book->FindAllRecordsCSVInt(7, columns, lines, 10, "user_id", "=", ","));
        EXPECT_TRUE(fake.Statements("QUERY").empty()) << "no query without rows";
    }
    {
        CFakeGateway fake([](const Command& c) { return Book(c, 5); });
        auto book = Connect(fake);
        ColumnValueList columns{{"firstName", ""}};
        CsvLineList lines;
        EXPECT_FALSE(book->FindAllRecordsCSVInt(7, columns, lines, 10, "owner", "=", ","))
            << "a condition column the table lacks";
        EXPECT_TRUE(fake.Statements("COUNT").empty());
        EXPECT_FALSE(book->LastDownloadError().empty());
    }
}

TEST_F(RecordsFakeTest, FailingPageIsAskedAgainThenGivenUp) {
    std::atomic<int> failuresLeft{2};
    std::atomic<bool> alwaysFail{false};
    CFakeGateway fake([&](const Command& c) {
        if (c.m_strKind == "QUERY" && c.m_strSql.find("LIMIT 10, 10") != std::string::npos &&
            (alwaysFail || failuresLeft-- > 0)) {
            return Answer{500, "<html></html>", "text/html"};
        }
        return Book(c, 23);
    });
    auto book = Connect(fake);
    ColumnValueList columns{{"firstName", ""}};
    CsvLineList lines;
    // Two failures, then an answer: the page is read on its third try.
    ASSERT_TRUE(book->FindAllRecordsCSVInt(7, columns, lines, 10, "user_id", "=", ";"));
    EXPECT_EQ(lines.size(), 23u);
    EXPECT_EQ(fake.Statements("QUERY").size(), 5u);

    alwaysFail = true;
    lines.clear();
    EXPECT_FALSE(book->FindAllRecordsCSVInt(7, columns, lines, 10, "user_id", "=", ";"));
    EXPECT_EQ(lines.size(), 10u) << "the first page stays, nothing after the failed one";
    EXPECT_EQ(fake.Statements("QUERY").size(), 5u + 1u + 3u);
    EXPECT_NE(book->LastDownloadError().find("after 3 tries"), std::string::npos);
}

TEST_F(RecordsFakeTest, MalformedPageIsSkipped) {
    CFakeGateway fake([](const Command& c) {
        if (c.m_strKind == "QUERY" && c.m_strSql.find("LIMIT 0, 2") != std::string::npos) {
            return CFakeGateway::Json(R"({"AUTOCODE":[{"firstName":"a","user_id":"1"},{"firstName":"b","user_id":null}]})");
        }
        if (c.m_strKind == "QUERY" && c.m_strSql.find("LIMIT 4, 1") != std::string::npos) {
            return CFakeGateway::Json("{not json");
        }
        return Book(c, 5);
    });
    auto book = Connect(fake);
    ColumnValueList columns{{"firstName", ""}, {"user_id", ""}};
    CsvLineList lines;
    EXPECT_FALSE(book->FindAllRecordsCSVInt(7, columns, lines, 2, "user_id", "=", ","))
        << "the last page failed";
    ASSERT_EQ(lines.size(), 3u) << "row a of page 1, then page 2";
    EXPECT_EQ(lines[0].second, "a,1");
    EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{" 00000002 ", "\"n3,x\",7"}));
}

TEST_F(RecordsFakeTest, LookupsReportFailures) {
    CFakeGateway fake([](const Command& c) {
        if (c.m_strKind == "TABLEINFO") return CFakeGateway::Json(kTableInfo);
        if (c.m_strSql.find("'none'") != std::string::npos) return CFakeGateway::Json(R"({"AUTOCODE":[]})");
        if (c.m_strSql.find("'badnum'") != std::string::npos) {
            return CFakeGateway::Json(R"({"AUTOCODE":[{"CLSID":"a","user_id":"1"},{"CLSID":"b","gui_attribute":null}]})");
        }
        if (c.m_strSql.find("'nojson'") != std::string::npos) return CFakeGateway::Json("[1,2");
        return Answer{503, "<html></html>", "text/html"};
    });
    auto book = Connect(fake);
    RecordMap found;
    EXPECT_TRUE(book->FindRecords("CLSID", "none", "=", &found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(book->FindRecords("CLSID", "none", "=", nullptr));
    EXPECT_FALSE(book->FindRecords("CLSID", "badnum", "=", &found));
    ASSERT_EQ(found.size(), 1u) << "the row before the bad one stays";
    EXPECT_EQ(found.begin()->first, " 00000001 ");
    found.clear();
    EXPECT_FALSE(book->FindRecords("CLSID", "nojson", "=", &found));
    // The reason travels with the failure.
    std::string error;
    EXPECT_FALSE(book->FindRecords("CLSID", "down", "=", &found, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(book->FindRecords("CLSID", "badnum", "=", &found, &error));
    EXPECT_NE(error.find("gui_attribute"), std::string::npos) << error;
    EXPECT_TRUE(book->DeleteRecord("down"));

    AddressRecord r;
    r.birthday = "1990-02-30";
    std::string message;
    EXPECT_FALSE(book->InsertRecord(r, &message));
    EXPECT_EQ(message, CAutoCode_User::kInvalidBirthday);
    EXPECT_FALSE(book->UpdateRecordString(r, &message));
    EXPECT_EQ(message, CAutoCode_User::kInvalidBirthday);
    EXPECT_TRUE(fake.Statements("INSERT").empty()) << "nothing sent with a bad birthday";
    r.birthday = "1990-07-14 08:30:00";
    EXPECT_FALSE(book->InsertRecord(r, &message));
    EXPECT_FALSE(message.empty());
}

TEST_F(RecordsFakeTest, UnreachableServer) {
    // Nothing listens on port 1 of the loopback address: every connection is refused.
    m_app.WriteClientConfig("http://127.0.0.1:1", "50");
    CAutoCode_User book;
    ColumnDescriptionList columns;
    EXPECT_TRUE(book.GetColumnDescriptions(&columns));
    EXPECT_TRUE(columns.empty());
    EXPECT_TRUE(book.DeleteRecord("k"));
    RecordMap found;
    EXPECT_FALSE(book.FindRecords("CLSID", "k", "=", &found));
    AddressRecord r;
    r.birthday = "1990-07-14 08:30:00";
    std::string message;
    EXPECT_FALSE(book.InsertRecord(r, &message));
    EXPECT_EQ(message, "The server could not be reached: connection refused (127.0.0.1:1)");
    EXPECT_EQ(book.CountAllRecords(), 0u);
}

TEST_F(RecordsFakeTest, SharedAccountsObjectAsksForItsColumnsOnce) {
    CFakeGateway fake([](const Command&) { return CFakeGateway::Json(R"({"AUTOCODE":[]})"); });
    m_app.WriteClientConfig(fake.BaseUrl(), "10");
    CUserAccountTable& first = CUserAccountTable::GetInstance();
    CUserAccountTable& second = CUserAccountTable::GetInstance();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(fake.Statements("TABLEINFO"), std::vector<std::string>{"quorvendal_users "});
}

}  // namespace
