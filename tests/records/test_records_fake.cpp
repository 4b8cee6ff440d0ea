// The record layer against a scripted server: the export download's pages, LIMIT clauses,
// keys, which failed pages are asked for again, malformed pages; a count that fails; lookups
// and deletes that fail; the address-book
// import when the server cannot be reached; the shared accounts object.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../dbremote/CCsvReader.h"
#include "../../records/CAutoCode_User.h"
#include "../../records/CContactCsvImport.h"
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

// The gateway's page for a failed command.
Answer ErrorPage(int status, const std::string& title, const std::string& reason) {
    return Answer{status, "<html><body><div id=\"container\"><h1>" + title + "</h1><p>" + reason + "</p></div></body></html>",
                  "text/html"};
}

TEST_F(RecordsFakeTest, DownloadTellsAFailedCountFromNoRecords) {
    struct Row {
        const char* name;
        Answer count;
        bool foundNothing;
        std::string error;  // the start of LastDownloadError
    } rows[] = {
        {"no matching row", CFakeGateway::Json(R"({"AUTOCODE":{"total":0}})"), true,
         CAutoCode_User::kNoRecordsToDownload},
        {"the count fails", ErrorPage(503, "Database unavailable", "The database cannot be reached."), false,
         "The records could not be counted: Database unavailable: The database cannot be reached."},
        {"the count is no number", CFakeGateway::Json(R"({"AUTOCODE":{"total":"many"}})"), false,
         "The records could not be counted: "},
    };
    for (const Row& row : rows) {
        CFakeGateway fake([&](const Command& c) { return c.m_strKind == "COUNT" ? row.count : Book(c, 0); });
        auto book = Connect(fake);
        ColumnValueList columns{{"firstName", ""}};
        CsvLineList lines;
        EXPECT_FALSE(book->FindAllRecordsCSVInt(7, columns, lines, 10, "user_id", "=", ",")) << row.name;
        EXPECT_EQ(book->LastDownloadFoundNothing(), row.foundNothing) << row.name;
        EXPECT_EQ(book->LastDownloadError().rfind(row.error, 0), 0u) << row.name << ": " << book->LastDownloadError();
        EXPECT_TRUE(fake.Statements("QUERY").empty()) << row.name;
    }
}

TEST_F(RecordsFakeTest, ImportGoesOnAfterRefusedRowsAndBreaksOffWhenTheServerIsGone) {
    const Answer refused = ErrorPage(400, "Statement rejected by the database", "Data too long for column 'city'");
    const Answer gone = ErrorPage(503, "Database unavailable", "The database cannot be reached.");
    const Answer done = CFakeGateway::Json(R"({"AUTOCODE":{"affected_rows":1}})");
    struct Row {
        const char* name;
        std::vector<Answer> inserts;  // the answer to each row in turn
        std::size_t sent;
        std::size_t imported;
        CImportResult::EEnd end;
        std::size_t breakLine;
    } rows[] = {
        {"every row refused: each is counted, all are tried", {refused, refused, refused, refused, refused}, 5, 0,
         CImportResult::EEnd::Finished, 0},
        {"the database gone: broken off at the third failure in a row", {done, gone, gone, gone, done}, 4, 1,
         CImportResult::EEnd::BrokenOff, 5},
        {"a refusal between failures starts the count again", {gone, gone, refused, gone, gone}, 5, 0,
         CImportResult::EEnd::Finished, 0},
    };
    CsvRecords records = CCsvReader::ParseRecords("firstName,city\na,1\nb,2\nc,3\nd,4\ne,5\n", ",");
    for (const Row& row : rows) {
        std::mutex mutex;
        std::size_t n = 0;
        CFakeGateway fake([&](const Command& c) {
            if (c.m_strKind != "INSERT") return Book(c, 0);
            std::lock_guard<std::mutex> lock(mutex);
            return row.inserts[std::min(n++, row.inserts.size() - 1)];
        });
        auto book = Connect(fake);
        const CImportResult result = CContactCsvImport::Import(*book, records, 9, {});
        EXPECT_EQ(fake.Statements("INSERT").size(), row.sent) << row.name;
        EXPECT_EQ(result.Imported(), row.imported) << row.name;
        EXPECT_EQ(result.Total(), 5u) << row.name;
        EXPECT_EQ(result.End(), row.end) << row.name;
        EXPECT_EQ(result.BreakLine(), row.breakLine) << row.name;
    }

    // A progress callback that says stop ends the import before the next row.
    CFakeGateway fake([&](const Command& c) { return c.m_strKind == "INSERT" ? done : Book(c, 0); });
    auto book = Connect(fake);
    const CImportResult result = CContactCsvImport::Import(*book, records, 9, {},
                                                           [](std::size_t doneRows, std::size_t) { return doneRows < 2; });
    EXPECT_EQ(result.End(), CImportResult::EEnd::Stopped);
    EXPECT_EQ(result.Imported(), 2u);
    EXPECT_EQ(fake.Statements("INSERT").size(), 2u);
}

// A page without an answer (a time-out) is asked for again; a page the server refuses is
// not, and its reason is what the download says; a page the server finds too large is asked
// for in halves.
TEST_F(RecordsFakeTest, OnlyAPageWithoutAnAnswerIsAskedAgain) {
    enum class EFailure { TimeOut, Refused, TooLarge };
    struct Row {
        const char* name;
        EFailure failure;
        int failures;              // of the second page, before it answers (-1: always)
        bool complete;             // the download ends with every row
        std::size_t queries;       // page statements sent
        const char* said;          // in LastDownloadError when it failed
    };
    const std::vector<Row> rows = {
        {"two time-outs, then the answer", EFailure::TimeOut, 2, true, 3 + 2, ""},
        {"no answer in three tries", EFailure::TimeOut, -1, false, 1 + 3, "(rows 11 to 20: timeout)"},
        {"refused by the server", EFailure::Refused, -1, false, 1 + 1, "Statement refused: not allowed here"},
        {"too large for the server: rows 11 to 15, then 16 to 23", EFailure::TooLarge, -1, true, 1 + 1 + 2, ""},
    };
    for (const Row& row : rows) {
        std::atomic<int> failuresLeft{row.failures};
        CFakeGateway fake([&](const Command& c) {
            if (c.m_strKind == "QUERY" && c.m_strSql.find("LIMIT 10, 10") != std::string::npos &&
                (row.failures < 0 || failuresLeft-- > 0)) {
                switch (row.failure) {
                case EFailure::TimeOut:
                    // Longer than the client waits (300 ms).
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                    break;
                case EFailure::Refused:
                    return ErrorPage(403, "Statement refused", "not allowed here");
                case EFailure::TooLarge:
                    return ErrorPage(413, "Result too large", "ask for fewer rows");
                }
            }
            return Book(c, 23);
        });
        auto book = Connect(fake, "3");
        ColumnValueList columns{{"firstName", ""}};
        CsvLineList lines;
        EXPECT_EQ(book->FindAllRecordsCSVInt(7, columns, lines, 10, "user_id", "=", ";"), row.complete) << row.name;
        EXPECT_EQ(lines.size(), row.complete ? 23u : 10u) << row.name << ": the first page stays, nothing after";
        EXPECT_EQ(fake.Statements("QUERY").size(), row.queries) << row.name;
        if (!row.complete) {
            EXPECT_FALSE(book->LastDownloadFoundNothing()) << row.name;
            EXPECT_NE(book->LastDownloadError().find(row.said), std::string::npos)
                << row.name << ": " << book->LastDownloadError();
            EXPECT_EQ(book->LastDownloadError().find('\n'), std::string::npos) << row.name;
        }
    }
}

TEST_F(RecordsFakeTest, MalformedPageIsSkipped) {
    for (const bool lastPageBroken : {true, false}) {
        CFakeGateway fake([&](const Command& c) {
            if (c.m_strKind == "QUERY" && c.m_strSql.find("LIMIT 0, 2") != std::string::npos) {
                return CFakeGateway::Json(
                    R"({"AUTOCODE":[{"firstName":"a","user_id":"1"},{"firstName":"b","user_id":null}]})");
            }
            if (lastPageBroken && c.m_strKind == "QUERY" && c.m_strSql.find("LIMIT 4, 1") != std::string::npos) {
                return CFakeGateway::Json("{not json");
            }
            return Book(c, 5);
        });
        auto book = Connect(fake);
        ColumnValueList columns{{"firstName", ""}, {"user_id", ""}};
        CsvLineList lines;
        // A row that does not read leaves the download incomplete, whatever the pages after
        // it give: a file of the rest would pass for all of them.
        EXPECT_FALSE(book->FindAllRecordsCSVInt(7, columns, lines, 2, "user_id", "=", ",")) << lastPageBroken;
        EXPECT_FALSE(book->LastDownloadError().empty()) << lastPageBroken;
        ASSERT_EQ(lines.size(), lastPageBroken ? 3u : 4u) << "row a of page 1, then page 2 (and page 3)";
        EXPECT_EQ(lines[0].second, "a,1");
        EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{" 00000002 ", "\"n3,x\",7"}));
    }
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
    // A delete the server did not confirm is no success.
    error.clear();
    EXPECT_FALSE(book->DeleteRecord("down", &error));
    EXPECT_FALSE(error.empty());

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
    std::string error;
    EXPECT_FALSE(book.DeleteRecord("k", &error));
    EXPECT_EQ(error, "The server could not be reached: connection refused (127.0.0.1:1)");
    EXPECT_TRUE(book.DeleteRecord("")) << "nothing to address, nothing sent";
    std::uint32_t count = 17;
    EXPECT_FALSE(book.CountAllRecords(count, error));
    EXPECT_EQ(count, 17u) << "a failed count is no count of 0";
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
