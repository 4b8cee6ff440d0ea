// The log entries of failed exchanges, with logging switched on for ERROR. A binary of its
// own: the log instance binds to the application folder of its first use.
#include "CTestAppFolder.h"
#include "CTestHttpServer.h"

#include "transport/CCurl_Util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(CCurlUtilLog, FailedExchangesWriteTheirErrorEntries)
{
    CTestAppFolder app;
    std::filesystem::create_directories(app / "QRYMILL_Log/ERROR");
    CTestHttpServer server;
    const std::string page500 = "<div id=\"container\"><p>Boom</p></div>";
    const std::string page200 = "<div id=\"Message\"><p>Not JSON</p></div>";
    server.Server().Post("/e500", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content(page500, "text/html");
    });
    server.Server().Post("/html", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page200, "text/html");
    });
    server.Server().Post("/ok", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"AUTOCODE\":\"reply-body\"}", "application/json");
    });
    server.Start();
    app.WriteClientConfig(server.BaseUrl());
    {
        CCurl_Util curl;
        std::string out;
        EXPECT_FALSE(curl.HttpPutGet(50, false, out, server.Url("/e500"), "x"));
        EXPECT_FALSE(curl.HttpPutGet(50, false, out, server.Url("/html"), "x"));
        EXPECT_FALSE(curl.HttpPutGet(
            50, false, out, "http://127.0.0.1:" + std::to_string(CTestHttpServer::UnusedPort()) + "/", "x"));
        EXPECT_TRUE(curl.HttpPutGet(50, false, out, server.Url("/ok"), "x"));
    }
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(app / "QRYMILL_Log")) {
        if (entry.path().filename().string().rfind("QRYMILL_Log_", 0) == 0) {
            std::ifstream in(entry.path(), std::ios::binary);
            log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    ASSERT_FALSE(log.empty());
    const std::string tail = "\r\n\r\n\r\n";  // the format's two line breaks, then the entry's
    EXPECT_NE(log.find("\t , CCurl_Util::HttpPutGet::Error(2)" + page500 + tail), std::string::npos) << log;
    EXPECT_NE(log.find("\t , CCurl_Util::HttpPutGet::Error(3)" + page200 + tail), std::string::npos) << log;
    EXPECT_NE(log.find("\t , CCurl_Util::Http_PutGet::Error(1)" + tail), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nERROR "), std::string::npos);
    // INFO and NOTICE entries (successful replies among them) are never written.
    EXPECT_EQ(log.find("CurlWriteCallback"), std::string::npos);
    EXPECT_EQ(log.find("Request -IN"), std::string::npos);
    EXPECT_EQ(log.find("HttpPutGet:URL:"), std::string::npos);
    EXPECT_EQ(log.find("reply-body"), std::string::npos);
}
