// The vCard export against a scripted server, for the answers the real gateway gives only
// under load or limits: a page it refuses is not asked for again and its reason reaches the
// user; a page without an answer is asked for again; a page it finds too large is asked for
// in halves, down to one record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "../../records/CAutoCode_User.h"
#include "../../vcard/CVCardExport.h"
#include "../dbremote/CFakeGateway.h"
#include "CTestAppFolder.h"

namespace {

using Answer = CFakeGateway::Answer;
using Command = CFakeGateway::Command;

const char* const kTableInfo =
    R"({"AUTOCODE":[{"name":"CLSID","type":"varchar","max_length":"64","primary_key":"1","default":""},)"
    R"({"name":"user_id","type":"int","max_length":null,"primary_key":"0","default":"0"},)"
    R"({"name":"firstName","type":"varchar","max_length":"255","primary_key":"0","default":""}]})";

Answer ErrorPage(int status, const std::string& title, const std::string& reason) {
    return Answer{status, "<html><body><div id=\"container\"><h1>" + title + "</h1><p>" + reason + "</p></div></body></html>",
                  "text/html"};
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(VCardExportFake, OnlyAPageWithoutAnAnswerIsAskedAgain) {
    enum class EFailure { TimeOut, Refused, TooLarge };
    struct Row {
        const char* name;
        EFailure failure;
        int failures;          // before the page answers (-1: always)
        std::size_t queries;   // page statements sent
        const char* headline;  // the start of what the user is told
    };
    const std::vector<Row> rows = {
        {"refused", EFailure::Refused, -1, 1,
         "vCard export failed: records 1 to 1000 could not be fetched: Statement refused: not allowed here"},
        {"too large even for one record", EFailure::TooLarge, -1, 10,
         "vCard export failed: records 1 to 1 could not be fetched: Result too large: The result is larger than"},
        {"no answer in three tries", EFailure::TimeOut, -1, 3,
         "vCard export failed: records 1 to 1000 could not be fetched: timeout"},
        {"one time-out, then the answer", EFailure::TimeOut, 1, 2, "1 record written to "},
    };
    for (const Row& row : rows) {
        CTestAppFolder app;
        std::atomic<int> failuresLeft{row.failures};
        CFakeGateway fake([&](const Command& c) {
            if (c.m_strKind == "TABLEINFO") return CFakeGateway::Json(kTableInfo);
            // The records' More details: none.
            if (c.m_strSql.find("quorvendal_addressbook_details") != std::string::npos)
                return CFakeGateway::Json(R"({"AUTOCODE":[]})");
            if (row.failures < 0 || failuresLeft-- > 0) {
                switch (row.failure) {
                case EFailure::TimeOut:
                    // Longer than the client waits (300 ms).
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                    break;
                case EFailure::Refused:
                    return ErrorPage(403, "Statement refused", "not allowed here");
                case EFailure::TooLarge:
                    return ErrorPage(413, "Result too large", "The result is larger than 1000 bytes.");
                }
            }
            return CFakeGateway::Json(R"({"AUTOCODE":[{"CLSID":"k","user_id":"7","firstName":"Ann"}]})");
        });
        app.WriteClientConfig(fake.BaseUrl(), "3");
        CAutoCode_User records;
        const std::string path = app / "out.vcf";
        std::ofstream(path) << "an earlier file";
        CVCardExport exporter(records);
        const CVCardExportResult result =
            exporter.ExportFile(path, 7, CVCardFindCriterion(), CVCardWriter::Version::V4_0);
        EXPECT_EQ(result.Headline().rfind(row.headline, 0), 0u) << row.name << ": " << result.Headline();
        std::size_t pages = 0;
        for (const std::string& sql : fake.Statements("QUERY"))
            pages += sql.find("quorvendal_addressbook_details") == std::string::npos ? 1 : 0;
        EXPECT_EQ(pages, row.queries) << row.name;
        if (!result.m_bWritten) {
            EXPECT_EQ(FileText(path), "an earlier file") << row.name;
        }
    }
}

}  // namespace
