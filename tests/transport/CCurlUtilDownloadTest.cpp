// File downloads on the calling thread, against a real HTTP server inside the test.
#include "CTestAppFolder.h"
#include "CTestHttpServer.h"

#include "transport/CCurl_Util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

const char kOldContent[] = "old content";

class CCurlUtilDownload : public ::testing::Test {
protected:
    void Serve()
    {
        m_server.Start();
        m_app.WriteClientConfig(m_server.BaseUrl());
    }
    void Answer(const std::string& path, int status, const std::string& body)
    {
        m_server.Server().Get(path, [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/octet-stream");
        });
    }

    CTestAppFolder m_app;
    CTestHttpServer m_server;
};

}  // namespace

TEST_F(CCurlUtilDownload, AnswersAndTheLocalFile)
{
    const std::string binary("{\"a\":1}\0\0tail\xff", 14);
    struct Row {
        const char* label;
        const char* path;
        int status;
        std::string body;
        bool result;
        std::string status_text;  // expected
        std::string file;         // expected content of a file that held kOldContent
    };
    const std::vector<Row> rows = {
        {"200 replaces the file", "/ok", 200, "new", true, "", "new"},
        {"200 with an empty body empties the file", "/empty", 200, "", true, "", ""},
        {"zero bytes are kept", "/bin", 200, binary, true, "", binary},
        {"404 keeps the file and returns the page", "/missing", 404, "<h1>Not Found</h1>", false,
         "<h1>Not Found</h1>", kOldContent},
        {"500 keeps the file", "/broken", 500, "boom", false, "boom", kOldContent},
    };
    for (const auto& row : rows)
        Answer(row.path, row.status, row.body);
    m_server.Server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/ok", 302);
    });
    Serve();
    CCurl_Util curl;
    for (const auto& row : rows) {
        const std::string local = m_app / "file.json";
        WriteText(local, kOldContent);
        std::string status = "left over";
        EXPECT_EQ(curl.HttpFileDownLoad(status, m_server.Url(row.path), local), row.result) << row.label;
        EXPECT_EQ(status, row.status_text) << row.label;
        EXPECT_EQ(FileText(local), row.file) << row.label;
    }
    // A missing file is created by a 200 answer, even an empty one.
    const std::string fresh = m_app / "fresh.json";
    std::string status;
    EXPECT_TRUE(curl.HttpFileDownLoad(status, m_server.Url("/empty"), fresh));
    EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
    EXPECT_EQ(std::filesystem::file_size(fresh), 0u);
    // A redirect is an answer of its own, not followed.
    const std::string local = m_app / "file.json";
    WriteText(local, kOldContent);
    EXPECT_FALSE(curl.HttpFileDownLoad(status, m_server.Url("/moved"), local));
    EXPECT_EQ(FileText(local), kOldContent);
}

TEST_F(CCurlUtilDownload, DownloadFileAppendsThePathToTheDataUrlUnchanged)
{
    std::string seenPath;
    m_server.Server().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        seenPath = req.path;
        res.set_content("[]", "application/json");
    });
    Serve();
    CCurl_Util curl;
    std::string status;
    const std::string local = m_app / "UserAppLanguage.json";
    ASSERT_TRUE(curl.DownloadFile(status, "//quorvendal_addressbook//UserAppLanguage.json", local));
    EXPECT_EQ(seenPath, "//Vellicord//quorvendal_addressbook//UserAppLanguage.json");
    EXPECT_EQ(FileText(local), "[]");
}

TEST_F(CCurlUtilDownload, FailuresLeaveTheFileAlone)
{
    Answer("/ok", 200, "new");
    Serve();
    CCurl_Util curl;
    const std::string local = m_app / "file.json";
    struct Row {
        const char* label;
        std::string url;
        std::string failure;  // why, after the prefix of "no server answered"; empty: any reason
    };
    const int unused = CTestHttpServer::UnusedPort();
    const std::vector<Row> rows = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(unused) + "/x",
         "connection refused (127.0.0.1:" + std::to_string(unused) + ")"},
        // A data URL edited to read a local file must not copy it.
        {"local file URL", "file:///etc/hostname", "the server address is not an http:// or https:// address"},
        {"URL without a host", "http:///x", ""},
    };
    for (const auto& row : rows) {
        WriteText(local, kOldContent);
        std::string status = "left over";
        std::string failure;
        EXPECT_FALSE(curl.HttpFileDownLoad(status, row.url, local, &failure)) << row.label;
        EXPECT_EQ(status, "") << row.label;
        EXPECT_EQ(failure.rfind(CCurl_Util::kUnreachablePrefix + row.failure, 0), 0u) << row.label << ": " << failure;
        EXPECT_EQ(FileText(local), kOldContent) << row.label;
    }
}

TEST_F(CCurlUtilDownload, A200BodyThatCannotBeStoredIsAFailure)
{
    Answer("/ok", 200, "new");
    Serve();
    CCurl_Util curl;
    std::string status;
    // The folder is missing.
    const std::string nowhere = m_app / "no-such-folder/file.json";
    EXPECT_FALSE(curl.HttpFileDownLoad(status, m_server.Url("/ok"), nowhere));
    EXPECT_NE(status.find("could not be written"), std::string::npos) << status;
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // The target is a folder.
    const std::string folder = m_app / "folder";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(curl.HttpFileDownLoad(status, m_server.Url("/ok"), folder));
    EXPECT_FALSE(status.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A read-only folder (as root, rights are not enforced, so only check without them).
    if (::geteuid() != 0) {
        const std::string locked = m_app / "locked";
        std::filesystem::create_directory(locked);
        WriteText(locked + "/file.json", kOldContent);
        ::chmod(locked.c_str(), 0500);
        EXPECT_FALSE(curl.HttpFileDownLoad(status, m_server.Url("/ok"), locked + "/file.json"));
        EXPECT_EQ(FileText(locked + "/file.json"), kOldContent);
    }
}

TEST_F(CCurlUtilDownload, TransportInstanceIsOneObjectThatDownloads)
{
    Answer("//Vellicord//cat.json", 200, "{\"lang\":[]}");
    Serve();
    // Made on first use, from the settings present then.
    CCurl_Util& transport = TransportInstance();
    EXPECT_EQ(&transport, &TransportInstance());
    EXPECT_EQ(transport.DataURL(), m_server.BaseUrl() + "//Vellicord");
    std::string status;
    const std::string local = m_app / "cat.json";
    EXPECT_TRUE(transport.DownloadFile(status, "//cat.json", local));
    EXPECT_EQ(FileText(local), "{\"lang\":[]}");
}
