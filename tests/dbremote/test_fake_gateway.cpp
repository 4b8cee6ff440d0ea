// Send operations against a scripted server: what each returns for malformed, missing and
// failing answers, one exchange at a time per object, and the upload worker's life cycle
// (refusing a second start, a stop between rows, the destructor during an upload).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../../dbremote/CMySQLUtil.h"
#include "../../foundation/CFileLogMsg.h"
#include "../../platform/CPlatformFile.h"
#include "../../platform/CPlatformTime.h"
#include "CExpectedEnvelope.h"
#include "CFakeGateway.h"
#include "CTestAppFolder.h"

namespace {

using Answer = CFakeGateway::Answer;
using Command = CFakeGateway::Command;

// Waits (bounded) until `done` holds.
template <class F>
bool WaitFor(F done, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<std::string> DrainStatus(CMySQLUtil& db) {
    std::vector<std::string> texts;
    std::string text;
    while (db.TakeExportStatus(text)) texts.push_back(text);
    return texts;
}

class FakeGatewayTest : public ::testing::Test {
protected:
    // respWait in tenths of a second: 10 makes a missing answer a 1-second "timeout".
    std::unique_ptr<CMySQLUtil> Connect(CFakeGateway& fake, const std::string& respWait = "10") {
        m_app.WriteClientConfig(fake.BaseUrl(), respWait);
        return std::make_unique<CMySQLUtil>();
    }
    CTestAppFolder m_app;
};

TEST_F(FakeGatewayTest, CountRepliesThatAreNoNumberGiveZero) {
    struct Row {
        const char* label;
        Answer answer;
        std::int32_t count;
    } rows[] = {
        {"number", CFakeGateway::Json(R"({"AUTOCODE":{"total":23}})"), 23},
        {"number as string", CFakeGateway::Json(R"({"AUTOCODE":{"total":"7"}})"), 7},
        {"not a number", CFakeGateway::Json(R"({"AUTOCODE":{"total":"7x"}})"), 0},
        {"null", CFakeGateway::Json(R"({"AUTOCODE":{"total":null}})"), 0},
        {"missing member", CFakeGateway::Json(R"({"AUTOCODE":{"count":3}})"), 0},
        {"AUTOCODE not an object", CFakeGateway::Json(R"({"AUTOCODE":5})"), 0},
        {"error page", Answer{500, "<html><div id=\"container\"><p>boom</p></div></html>", "text/html"}, 0},
    };
    for (const Row& row : rows) {
        CFakeGateway fake([&](const Command&) { return row.answer; });
        auto db = Connect(fake);
        EXPECT_EQ(db->GetRowCount("SELECT COUNT(*) as total FROM t"), row.count) << row.label;
        EXPECT_EQ(fake.Statements("COUNT"), std::vector<std::string>{"SELECT COUNT(*) as total FROM t"}) << row.label;
    }
}

TEST_F(FakeGatewayTest, FailuresReachTheCallerAsTheyArePromised) {
    CFakeGateway fake([](const Command& c) {
        if (c.m_strSql == "no-autocode") return CFakeGateway::Json(R"({"other":1})");
        return Answer{404, "<html><body><div id=\"container\"><h1>Not Found</h1></div></body></html>", "text/html"};
    });
    auto db = Connect(fake);
    std::string reply;
    // A 200 answer without AUTOCODE is never accepted: the wait runs out.
    EXPECT_FALSE(db->ExecuteInsert("no-autocode", reply));
    EXPECT_EQ(reply, "timeout");
    EXPECT_FALSE(db->ExecuteInsert("insert into t values(1)", reply));
    EXPECT_EQ(reply, "Not Found\r\n");
    EXPECT_EQ(db->ExecuteQuery("select 1", 0, 0), "");
    std::string error;
    EXPECT_EQ(db->ExecuteDelete("delete from t", error), "");
    EXPECT_EQ(error, "Not Found\r\n");
    ColumnDescriptionList list(1);
    EXPECT_FALSE(db->GetFieldsInfo("t ", list));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(fake.Statements("TABLEINFO"), std::vector<std::string>{"t "});

    std::string createError;
    EXPECT_FALSE(db->CreateTable({{"a", "a"}}, &createError, "t"));
    EXPECT_EQ(createError, "Not Found\r\n");
    std::string rowError;
    EXPECT_FALSE(db->AddNewCSVRecord(nullptr, {{"a", "a"}}, &rowError, "1", "t", ","));
    EXPECT_EQ(rowError, "Not Found\r\n");
}

TEST_F(FakeGatewayTest, FailedCsvRowIsLoggedAtErrorLevel) {
    // The log is switched on by folders that must exist before its first use.
    CPlatformFile::CreateDirectory(m_app / "QRYMILL_Log");
    CPlatformFile::CreateDirectory(m_app / "QRYMILL_Log/ERROR");
    if (!CFileLogMsg::GetInstance().IsOn()) GTEST_SKIP() << "the log was opened by an earlier test of this process";
    CFakeGateway fake([](const Command&) {
        return Answer{400, "<html><div id=\"container\"><p>Unknown column</p></div></html>", "text/html"};
    });
    auto db = Connect(fake);
    std::string error;
    EXPECT_FALSE(db->AddNewCSVRecord(nullptr, {{"a", "a"}, {"b", "b"}}, &error, "1;2;3", "t", ";"));
    CLocalTime now = CPlatformTime::Now();
    std::string log;
    ASSERT_TRUE(CPlatformFile::ReadFile(CFileLogMsg::GetInstance().DayFileName(now.year, now.month, now.day), log));
    EXPECT_NE(log.find("ERROR "), std::string::npos);
    EXPECT_NE(log.find("CMySQLUtil::AddNewCSVRecord:SQL Error{Unknown column\r\n},2,3"), std::string::npos) << log;
    EXPECT_EQ(log.find("AddNewCSVRecord:SQL{"), std::string::npos) << "INFO entries are never written";
}

TEST_F(FakeGatewayTest, QueryPageKeepsRowsOnTransportFailureAndSendsExactText) {
    std::atomic<bool> fail{false};
    CFakeGateway fake([&](const Command&) {
        if (fail) return Answer{500, "<html></html>", "text/html"};
        return CFakeGateway::Json(R"({"AUTOCODE":[{"CLSID":"k","firstName":"Ann"}]})");
    });
    auto db = Connect(fake);
    const std::string owner = "user_id";
    ColumnMap columns;
    PageRows rows;
    EXPECT_TRUE(db->QueryPage(5, 5, &columns, &rows, 1, &owner, "7", "quorvendal_addressbook", "city", "=", "Lyon",
                              "lastName", "ASC"));
    EXPECT_EQ(rows, (PageRows{{"00000001_k", {"Ann"}}}));
    EXPECT_EQ(columns, (ColumnMap{{0, "firstName"}}));
    EXPECT_EQ(fake.Statements("QUERY").back(),
              "select * from quorvendal_addressbook where user_id=7 and city='Lyon'  ORDER BY lastName ASC  LIMIT 5, 5 ");

    fail = true;
    PageRows kept{{"x", {"y"}}};
    EXPECT_TRUE(db->QueryPage(0, 5, &columns, &kept, 1, &owner, "7", "quorvendal_addressbook", "", "", "", "", ""));
    EXPECT_EQ(kept, (PageRows{{"x", {"y"}}}));
}

TEST_F(FakeGatewayTest, EnvelopesReachTheServerByteForByte) {
    CFakeGateway fake([](const Command&) { return CFakeGateway::Json(R"({"AUTOCODE":[]})"); });
    auto db = Connect(fake);
    std::string reply, error;
    ColumnDescriptionList columns;
    struct Row {
        const char* label;
        std::function<void()> send;
        std::string kind, sql, escaped;
    } rows[] = {
        {"query with quotes, angles and an ampersand",
         [&] { db->ExecuteQuery("select * from t where a='O\\'Hara' and b<1 & c>2", 0, 0); }, "QUERY",
         "select * from t where a='O\\'Hara' and b<1 & c>2",
         "select * from t where a=&apos;O\\&apos;Hara&apos; and b&lt;1 &amp; c&gt;2"},
        {"query with a row range", [&] { db->ExecuteQuery("select 1", 10, 5); }, "QUERY", "select 1 LIMIT 10, 5 ",
         "select 1 LIMIT 10, 5 "},
        {"count with double quotes", [&] { db->GetRowCount("SELECT COUNT(*) as total FROM t where x=\"q\""); }, "COUNT",
         "SELECT COUNT(*) as total FROM t where x=\"q\"", "SELECT COUNT(*) as total FROM t where x=&quot;q&quot;"},
        {"insert with line breaks and high bytes",
         [&] { db->ExecuteInsert("insert into t values('a\nb\tM\xC3\xBCller')", reply); }, "INSERT",
         "insert into t values('a\nb\tM\xC3\xBCller')", "insert into t values(&apos;a\nb\tM\xC3\xBCller&apos;)"},
        {"delete", [&] { db->ExecuteDelete("delete from t where a<>'x'", error); }, "DELETE",
         "delete from t where a<>'x'", "delete from t where a&lt;&gt;&apos;x&apos;"},
        {"table information with its trailing blank", [&] { db->GetFieldsInfo("t ", columns); }, "TABLEINFO", "t ",
         "t "},
    };
    for (const Row& row : rows) {
        row.send();
        const std::vector<Command> commands = fake.Commands();
        ASSERT_FALSE(commands.empty()) << row.label;
        EXPECT_EQ(commands.back().m_strBody, ExpectedEnvelope(row.kind, row.escaped)) << row.label;
        EXPECT_EQ(commands.back().m_strBody, CMySQLUtil::BuildCommandBody(row.kind, row.sql)) << row.label;
        EXPECT_EQ(commands.back().m_strSql, row.sql) << row.label;
    }
    EXPECT_EQ(fake.Commands().size(), 6u);
}

TEST_F(FakeGatewayTest, OneExchangeAtATimePerObject) {
    // Each answer echoes its statement after a pause, so overlapping exchanges would mix.
    CFakeGateway fake([](const Command& c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return CFakeGateway::Json("{\"AUTOCODE\":[{\"echo\":\"" + c.m_strSql + "\"}]}");
    });
    auto db = Connect(fake, "100");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                std::string sql = "select " + std::to_string(t * 100 + i);
                std::string reply = db->ExecuteQuery(sql, 0, 0);
                if (reply.find("\"" + sql + "\"") == std::string::npos) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(fake.Commands().size(), 20u);
}

TEST_F(FakeGatewayTest, CsvRowSentAlikeAsFieldsOrAsItsJoinedLine) {
    // A row handed over as the reader's fields is sent as its fields joined with the
    // delimiter would be: an empty line (no fields) is one empty piece, not none.
    CFakeGateway fake([](const Command&) { return CFakeGateway::Json(R"({"AUTOCODE":{"affected_rows":1}})"); });
    auto db = Connect(fake);
    const ColumnPairList header{{"Name", "Name"}, {"City", "City"}};
    const std::regex guid("'[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}'");
    using V = std::vector<std::string>;
    for (const V& fields : {V{}, V{"a"}, V{"", "b"}, V{"a", ""}}) {
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i) line += (i > 0 ? ";" : "") + fields[i];
        ASSERT_TRUE(db->AddNewCSVRecord(nullptr, header, nullptr, fields, "t"));
        ASSERT_TRUE(db->AddNewCSVRecord(nullptr, header, nullptr, line, "t", ";"));
        std::vector<std::string> sent = fake.Statements("INSERT");
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(std::regex_replace(sent[sent.size() - 2], guid, "'G'"), std::regex_replace(sent.back(), guid, "'G'"))
            << "line \"" << line << "\"";
    }
    EXPECT_EQ(std::regex_replace(fake.Statements("INSERT").front(), guid, "'G'"),
              " INSERT INTO `t`(CLSID, `Name`, `City`)  values('G','','')");
}

class UploadTest : public FakeGatewayTest {
protected:
    // The n-th row insert is answered once `allowed` reaches n; `inserts` counts the rows
    // that arrived.
    UploadTest()
        : m_fake([this](const Command& c) {
              if (c.m_strKind == "INSERT" && c.m_strSql.rfind(" INSERT", 0) == 0) {
                  std::unique_lock<std::mutex> lock(m_mutex);
                  int n = ++m_inserts;
                  m_changed.notify_all();
                  m_changed.wait_for(lock, std::chrono::seconds(10), [this, n] { return m_allowed >= n; });
              }
              return CFakeGateway::Json(R"({"AUTOCODE":{"affected_rows":1}})");
          }) {}

    std::string WriteCsv(int dataRows) {
        std::string path = m_app / "people.csv";
        std::ofstream out(path, std::ios::binary);
        out << "Name,City\r\n";
        for (int i = 1; i <= dataRows; ++i) out << "n" << i << ",c" << i << "\r\n";
        return path;
    }
    void WaitForInserts(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        ASSERT_TRUE(m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_inserts >= n; }));
    }
    void Allow(int n) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_allowed = n;
        m_changed.notify_all();
    }
    void Release() { Allow(1 << 30); }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_allowed = 0;
    int m_inserts = 0;
    CFakeGateway m_fake;
};

TEST_F(UploadTest, StopDuringSecondRowEndsBeforeTheThird) {
    auto db = Connect(m_fake, "100");
    std::string path = WriteCsv(4);
    std::string status;
    ASSERT_TRUE(db->StartExport(",", "people", path));
    EXPECT_TRUE(db->IsUploadRunning());
    WaitForInserts(1);
    Allow(1);
    WaitForInserts(2);
    // Stop while the second row is in flight: the third must not be sent.
    db->StopExport();
    Allow(2);
    ASSERT_TRUE(WaitFor([&] { return !db->IsUploadRunning(); }));
    EXPECT_FALSE(db->NextExportStatus(status)) << "the flag is clear once the upload ended";
    EXPECT_EQ(DrainStatus(*db), (std::vector<std::string>{"Export Started!", "Uploading(5,  1)", "Uploading(5,  2)",
                                                         "Uploading(5,  3)"}));
    EXPECT_EQ(m_fake.Statements("INSERT").size(), 3u) << "CREATE TABLE and two rows";
}

TEST_F(UploadTest, SecondStartIsRefusedWhileRunningAndAllowedAfter) {
    auto db = Connect(m_fake, "100");
    std::string path = WriteCsv(2);
    ASSERT_TRUE(db->StartExport(",", "people", path));
    WaitForInserts(1);
    EXPECT_FALSE(db->StartExport(",", "other", path));
    std::string status = "unchanged";
    EXPECT_TRUE(db->NextExportStatus(status));
    Release();
    ASSERT_TRUE(WaitFor([&] { return !db->IsUploadRunning(); }));
    EXPECT_EQ(m_inserts, 2);
    DrainStatus(*db);
    ASSERT_TRUE(db->StartExport(",", "people2", path));
    ASSERT_TRUE(WaitFor([&] { return !db->IsUploadRunning(); }));
    EXPECT_EQ(m_inserts, 4);
    auto creates = m_fake.Statements("INSERT");
    EXPECT_EQ(creates[0], "CREATE TABLE `people` (CLSID varchar(64),`Name` text , `City` text );");
    EXPECT_EQ(creates[3], "CREATE TABLE `people2` (CLSID varchar(64),`Name` text , `City` text );");
}

TEST_F(UploadTest, DestructorStopsAndJoinsTheWorker) {
    auto db = Connect(m_fake, "100");
    std::string path = WriteCsv(50);
    ASSERT_TRUE(db->StartExport(",", "people", path));
    WaitForInserts(1);
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Release();
    });
    db.reset();  // returns once the row in flight is done, without sending the rest
    releaser.join();
    EXPECT_EQ(m_inserts, 1);
}

TEST_F(UploadTest, StatusBeforeTheWorkerRunsIsFalse) {
    auto db = Connect(m_fake, "100");
    std::string status = "unchanged";
    EXPECT_FALSE(db->NextExportStatus(status));
    EXPECT_EQ(status, "unchanged");
    // A stop that comes before the worker has set its flag still holds.
    Release();
    ASSERT_TRUE(db->StartExport(",", "people", WriteCsv(3)));
    db->StopExport();
    ASSERT_TRUE(WaitFor([&] { return !db->IsUploadRunning(); }));
    EXPECT_EQ(m_inserts, 0);
}

}  // namespace
