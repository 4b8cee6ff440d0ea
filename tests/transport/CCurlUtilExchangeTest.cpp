// The command exchange against a real HTTP server inside the test, with short waits.
#include "CTestAppFolder.h"
#include "CTestHttpServer.h"

#include "transport/CCurl_Util.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kPostPath[] = "//api//example//jsondata";
const char kUnknown[] = "Known Error From Remote Server!";
const std::int32_t kWait = 50;  // 5 s for the caller, 50 s for the transfer

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A listening socket on 127.0.0.1 that accepts every connection and never sends a byte;
// the connections stay open until the object goes away.
class CStalledServer {
public:
    CStalledServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_nPort = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;  // the listening socket was shut down
                std::lock_guard<std::mutex> lock(m_mutex);
                m_accepted.push_back(fd);
            }
        });
    }
    ~CStalledServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        for (const int fd : m_accepted)
            ::close(fd);
    }
    int Port() const { return m_nPort; }
    int Accepted()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_accepted.size());
    }

private:
    int m_listen = -1;
    int m_nPort = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_accepted;
};

// Handlers are registered first; Serve() then starts the server and points the client's
// settings at it.
class CCurlUtilExchange : public ::testing::Test {
protected:
    void Serve()
    {
        m_server.Start();
        m_app.WriteClientConfig(m_server.BaseUrl());
    }
    void Reply(const std::string& path, int status, const std::string& body, const char* type)
    {
        m_server.Server().Post(path, [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, type);
        });
    }

    CTestAppFolder m_app;
    CTestHttpServer m_server;
};

}  // namespace

TEST_F(CCurlUtilExchange, AutoCodeReplyComesBackExactlyFromTheConfiguredPostUrl)
{
    // Spacing, a trailing line feed and a multi-byte character must survive unchanged.
    const std::string reply = "{ \"AUTOCODE\" : [ {\"firstName\":\"J\xc3\xb6rg\",\"n\":\"1\"} ] }\n";
    std::string seenBody, seenType, seenMethod, seenVersion;
    m_server.Server().Post(kPostPath, [&](const httplib::Request& req, httplib::Response& res) {
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        seenMethod = req.method;
        seenVersion = req.version;
        res.set_content(reply, "application/json");
    });
    Serve();
    CCurl_Util curl;
    EXPECT_EQ(curl.PostURL(), m_server.BaseUrl() + kPostPath);
    const std::string body = "<objAutCodeUser>\n\t<m_strFindSqlQuery>SELECT &apos;a&apos;</m_strFindSqlQuery>\n";
    std::string out = "stale";
    EXPECT_TRUE(curl.HttpPutGet(kWait, false, out, curl.PostURL(), body));
    EXPECT_EQ(out, reply);
    EXPECT_EQ(seenBody, body);
    EXPECT_EQ(seenMethod, "POST");
    EXPECT_EQ(seenVersion, "HTTP/1.1");
    EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
}

TEST_F(CCurlUtilExchange, ExchangesOnOneObjectShareOneConnectionAndEachSendsItsOwnBody)
{
    std::vector<int> ports;
    std::vector<std::string> bodies;
    m_server.Server().Post(kPostPath, [&](const httplib::Request& req, httplib::Response& res) {
        ports.push_back(req.remote_port);
        bodies.push_back(req.body);
        res.set_content("{\"AUTOCODE\":" + std::to_string(req.body.size()) + "}", "application/json");
    });
    // The test server would close a connection after five requests.
    m_server.Server().set_keep_alive_max_count(100);
    Serve();
    CCurl_Util curl;
    // Sizes up and down (the test server takes form bodies up to 8 KiB), an empty body,
    // zero bytes inside.
    const std::vector<std::string> sent = {std::string(5000, 'a'), "b", "", std::string("c\0d", 3),
                                           std::string(8000, 'e'), "f"};
    for (int round = 0; round < 3; ++round) {
        for (const std::string& body : sent) {
            std::string out;
            ASSERT_TRUE(curl.HttpPutGet(kWait, false, out, curl.PostURL(), body)) << body.size() << ": " << out;
            EXPECT_EQ(out, "{\"AUTOCODE\":" + std::to_string(body.size()) + "}");
        }
    }
    ASSERT_EQ(bodies.size(), 3 * sent.size());
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_TRUE(bodies[i] == sent[i % sent.size()]) << "request " << i;
    for (const int port : ports)
        EXPECT_EQ(port, ports.front()) << "a new connection for an exchange";
}

TEST_F(CCurlUtilExchange, AnswersThatAreNotRepliesBecomeErrorTexts)
{
    const std::string messagePage = "<html><body><div id=\"Message\"><h2>Bad request</h2><p></p>"
                                    "<p>Line 3</p><p>Line 4</p><p>Line 5</p></div></body></html>";
    const std::string containerPage = "<html><body><div id=\"container\">" + std::string("<p>One</p><p>Two</p>") +
                                      "<p>Three</p><p>Four</p><p>Five</p></div></body></html>";
    struct Row {
        const char* label;
        const char* path;
        int status;
        std::string body;
        const char* type;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"200 HTML: first three children of Message, empty ones looked at but not written", "/html", 200,
         messagePage, "text/html", "Bad request\r\nLine 3\r\n"},
        {"200 HTML without Message", "/html-plain", 200, "<html><body>oops</body></html>", "text/html", kUnknown},
        {"200 empty body", "/empty", 200, "", "text/plain", kUnknown},
        {"500 with five paragraphs in container: the first three", "/e500", 500, containerPage, "text/html",
         "One\r\nTwo\r\nThree\r\n"},
        {"404 without container", "/e404", 404, "<html><body><h1>Not Found</h1></body></html>", "text/html",
         kUnknown},
        {"500 with a JSON body that has AUTOCODE is still an error", "/e500json", 500,
         "{\"AUTOCODE\":1}", "application/json", kUnknown},
    };
    for (const auto& row : rows)
        Reply(row.path, row.status, row.body, row.type);
    // A redirect to a good reply is not followed.
    Reply("/good", 200, "{\"AUTOCODE\":\"redirected\"}", "application/json");
    m_server.Server().Post("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/good", 307);
    });
    Serve();
    CCurl_Util curl;
    for (const auto& row : rows) {
        std::string out;
        EXPECT_FALSE(curl.HttpPutGet(kWait, false, out, m_server.Url(row.path), "x")) << row.label;
        EXPECT_EQ(out, row.expected) << row.label;
    }
    std::string out;
    EXPECT_FALSE(curl.HttpPutGet(kWait, false, out, m_server.Url("/moved"), "x"));
    EXPECT_EQ(out, kUnknown);
}

TEST_F(CCurlUtilExchange, JsonWithoutAutoCodeRunsOutTheWait)
{
    Reply("/noauto", 200, "{\"total\":3}", "application/json");
    Reply("/ok", 200, "{\"AUTOCODE\":\"next\"}", "application/json");
    m_server.Server().Post("/late", [&](const httplib::Request&, httplib::Response& res) {
        m_server.Hold(std::chrono::milliseconds(1200));
        res.set_content("{\"AUTOCODE\":\"late\"}", "application/json");
    });
    Serve();
    CCurl_Util curl;
    std::string out;
    auto start = Clock::now();
    EXPECT_FALSE(curl.HttpPutGet(5, false, out, m_server.Url("/noauto"), "x"));  // 5 x 100 ms
    EXPECT_GE(SecondsSince(start), 0.45);
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(out, "timeout");
    // The object is usable afterwards.
    EXPECT_TRUE(curl.HttpPutGet(kWait, false, out, m_server.Url("/ok"), "x"));
    EXPECT_EQ(out, "{\"AUTOCODE\":\"next\"}");
    // A wait of 0 stands for 2000 x 100 ms (and no limit of the transfer's own), so an
    // answer a second later still arrives.
    start = Clock::now();
    EXPECT_TRUE(curl.HttpPutGet(0, false, out, m_server.Url("/late"), "x"));
    EXPECT_EQ(out, "{\"AUTOCODE\":\"late\"}");
    EXPECT_GE(SecondsSince(start), 1.1);
}

TEST_F(CCurlUtilExchange, TransferFailuresSayWhyTheServerCouldNotBeReached)
{
    Reply("/ok", 200, "{\"AUTOCODE\":1}", "application/json");
    Serve();
    const int unused = CTestHttpServer::UnusedPort();
    const std::string port = std::to_string(m_server.Port());
    struct Row {
        const char* label;
        std::string url;
        std::string expected;
    };
    std::vector<Row> rows = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(unused) + "/x",
         "connection refused (127.0.0.1:" + std::to_string(unused) + ")"},
        // The rows below model a settings file edited to reach other protocols.
        {"local file instead of the server", "file:///etc/hostname",
         "the server address is not an http:// or https:// address"},
        {"other protocol on the server's port", "ftp://127.0.0.1:" + port + "/",
         "the server address is not an http:// or https:// address"},
        {"mail protocol", "smtp://127.0.0.1:" + port + "/", "the server address is not an http:// or https:// address"},
        {"URL without a host", "http://", "the server address is not a valid address"},
    };
    // A name that cannot exist; only when this machine's resolver says so promptly.
    addrinfo* found = nullptr;
    const auto asked = Clock::now();
    const int lookup = ::getaddrinfo("nonexistent.invalid", "80", nullptr, &found);
    if (found)
        ::freeaddrinfo(found);
    if (lookup != 0 && SecondsSince(asked) < 1.0)
        rows.push_back({"host not found", "http://nonexistent.invalid:8080/x", "host not found (nonexistent.invalid:8080)"});
    CCurl_Util curl;
    for (const auto& row : rows) {
        std::string out;
        EXPECT_FALSE(curl.HttpPutGet(kWait, true, out, row.url, "x")) << row.label;
        EXPECT_EQ(out, CCurl_Util::kUnreachablePrefix + row.expected) << row.label;
    }
    // A plain HTTP server spoken to with TLS: the secure connection fails, and says how.
    std::string out;
    EXPECT_FALSE(curl.HttpPutGet(kWait, true, out, "https://127.0.0.1:" + port + "/ok", "x"));
    EXPECT_EQ(out.rfind(std::string(CCurl_Util::kUnreachablePrefix) + "the secure connection to 127.0.0.1:" + port +
                            " failed (",
                        0),
              0u)
        << out;
    // The object still works after all of them.
    EXPECT_TRUE(curl.HttpPutGet(kWait, true, out, m_server.Url("/ok"), "x")) << out;
}

// An answer past the bound ends the transfer as it passes it, announced by its length or
// streamed in chunks, for exchanges and downloads alike; what the server would still send
// is never fetched, so no more than the bound is held. One within the bound comes whole.
TEST_F(CCurlUtilExchange, RepliesPastTheirBoundEndTheExchangeWithoutBeingHeld)
{
    constexpr std::size_t kBound = 1024 * 1024;
    constexpr std::size_t kStreamed = 200 * 1024 * 1024;
    std::atomic<std::size_t> produced{0};
    auto fnStream = [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
            static const std::string piece(64 * 1024, ' ');
            if (produced >= kStreamed) {
                sink.done();
                return true;
            }
            produced += piece.size();
            return sink.write(piece.data(), piece.size());
        });
    };
    m_server.Server().Post("/streamed", fnStream);
    m_server.Server().Get("/streamed", fnStream);
    const std::string announced = "{\"AUTOCODE\":\"" + std::string(kBound + 1, 'x') + "\"}";
    Reply("/announced", 200, announced, "application/json");
    m_server.Server().Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(announced, "application/octet-stream");
    });
    const std::string within = "{\"AUTOCODE\":\"" + std::string(kBound - 100, 'x') + "\"}";
    Reply("/within", 200, within, "application/json");
    Serve();
    EXPECT_EQ(CCurl_Util::kDefaultMaxReplyMB * 1024 * 1024, CCurl_Util().MaxReplyBytes());
    WriteIniValue(m_app.ConfigPath(), "HTTP_SERVER", "HttpMaxReplyMB", "1");
    CCurl_Util curl;
    ASSERT_EQ(kBound, curl.MaxReplyBytes());
    for (const char* path : {"/announced", "/streamed"}) {
        std::string out;
        EXPECT_FALSE(curl.HttpPutGet(kWait, false, out, m_server.Url(path), "x")) << path;
        EXPECT_EQ(CCurl_Util::kReplyTooLargeText, out) << path;
        const std::string local = m_app / "download.bin";
        std::string status;
        std::string failure;
        EXPECT_FALSE(curl.HttpFileDownLoad(status, m_server.Url(path), local, &failure)) << path;
        EXPECT_EQ(CCurl_Util::kReplyTooLargeText, failure) << path;
        EXPECT_FALSE(std::filesystem::exists(local)) << path;
    }
    EXPECT_LT(produced.load(), kStreamed / 4);
    std::string out;
    EXPECT_TRUE(curl.HttpPutGet(kWait, false, out, m_server.Url("/within"), "x"));
    EXPECT_EQ(within, out);
}

TEST_F(CCurlUtilExchange, AStalledServerCostsOnlyTheCallersWait)
{
    // A socket that accepts connections and never answers, not even a TLS handshake.
    CStalledServer stalled;
    Reply("/ok", 200, "{\"AUTOCODE\":\"next\"}", "application/json");
    Serve();
    CCurl_Util curl;
    struct Row {
        const char* label;
        std::string url;
        std::string expected;
    };
    const std::string where = "127.0.0.1:" + std::to_string(stalled.Port());
    const std::vector<Row> rows = {
        {"reached, the answer never comes", "http://" + where + "/x", "timeout"},
        {"connected, the secure connection is never set up", "https://" + where + "/x",
         CCurl_Util::kUnreachablePrefix + std::string("time-out, no connection to ") + where + " within 1 s"},
    };
    for (const auto& row : rows) {
        std::string out;
        auto start = Clock::now();
        // The caller waits 1 s; the transfer's own limit would be 10 s.
        EXPECT_FALSE(curl.HttpPutGet(10, false, out, row.url, "x")) << row.label;
        EXPECT_GE(SecondsSince(start), 0.95) << row.label;
        EXPECT_EQ(out, row.expected) << row.label;
        // The abandoned transfer is over: the next exchange on the object goes out at once.
        start = Clock::now();
        EXPECT_TRUE(curl.HttpPutGet(kWait, false, out, m_server.Url("/ok"), "x")) << row.label << ": " << out;
        EXPECT_EQ(out, "{\"AUTOCODE\":\"next\"}") << row.label;
        EXPECT_LT(SecondsSince(start), 2.0) << row.label;
    }
    EXPECT_GE(stalled.Accepted(), 2);
}

TEST_F(CCurlUtilExchange, HostileAndEncodedRepliesReachTheCallerReadably)
{
    // The gateway's own page for a refused statement: the database message arrives as the
    // database wrote it.
    const std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Statement rejected by the database</title>"
        "</head>\n<body><div id=\"container\"><h1>Statement rejected by the database</h1><p>You have an error in "
        "your SQL syntax; check the manual near '&gt; 'b' &amp; 'c'' at line 1</p></div></body></html>\n";
    Reply("/refused", 400, page, "text/html; charset=utf-8");
    // Nesting 100,000 levels deep: refused before any recursive reader sees it.
    const std::string deep = "{\"AUTOCODE\":" + std::string(99999, '[') + std::string(99999, ']') + "}";
    Reply("/deep", 200, deep, "application/json");
    Serve();
    CCurl_Util curl;
    std::string out;
    EXPECT_FALSE(curl.HttpPutGet(kWait, false, out, m_server.Url("/refused"), "x"));
    EXPECT_EQ(out, "Statement rejected by the database\r\nYou have an error in your SQL syntax; check the manual "
                   "near '> 'b' & 'c'' at line 1\r\n");
    EXPECT_FALSE(curl.HttpPutGet(kWait, false, out, m_server.Url("/deep"), "x"));
    EXPECT_EQ(out, std::string(CCurl_Util::kBrokenReplyPrefix) + "it is nested more than 256 levels deep");
}

TEST_F(CCurlUtilExchange, LateAnswerIsNotHandedToTheNextCaller)
{
    m_server.Server().Post("/slow", [&](const httplib::Request&, httplib::Response& res) {
        m_server.Hold(std::chrono::milliseconds(1500));
        res.set_content("{\"AUTOCODE\":\"slow\"}", "application/json");
    });
    Reply("/fast", 200, "{\"AUTOCODE\":\"fast\"}", "application/json");
    Serve();
    CCurl_Util curl;
    std::string out;
    // Waits 0.5 s; the transfer's own limit (5 s) lets the answer come at 1.5 s, late.
    EXPECT_FALSE(curl.HttpPutGet(5, false, out, m_server.Url("/slow"), "1"));
    EXPECT_EQ(out, "timeout");
    // Queued behind the slow transfer; the late answer arrives first and must be dropped.
    EXPECT_TRUE(curl.HttpPutGet(kWait, false, out, m_server.Url("/fast"), "2"));
    EXPECT_EQ(out, "{\"AUTOCODE\":\"fast\"}");
    EXPECT_TRUE(curl.HttpPutGet(kWait, false, out, m_server.Url("/fast"), "3"));
    EXPECT_EQ(out, "{\"AUTOCODE\":\"fast\"}");
}

TEST_F(CCurlUtilExchange, ARequestWhoseCallerGaveUpEndsAtOnceAndIsNeverSentAgain)
{
    // Two callers give up on held requests; each transfer ends when its caller stops
    // waiting, so the third request goes out at once, and nothing is sent twice.
    std::vector<std::string> seen;
    std::mutex seenMutex;
    m_server.Server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.push_back(req.body);
        }
        if (req.body != "wanted")
            m_server.Hold(std::chrono::milliseconds(2000));
        res.set_content("{\"AUTOCODE\":\"" + req.body + "\"}", "application/json");
    });
    Serve();
    CCurl_Util curl;
    std::string out;
    const auto start = Clock::now();
    EXPECT_FALSE(curl.HttpPutGet(3, false, out, m_server.Url("/echo"), "busy"));
    EXPECT_FALSE(curl.HttpPutGet(3, false, out, m_server.Url("/echo"), "gave-up"));
    EXPECT_TRUE(curl.HttpPutGet(kWait, false, out, m_server.Url("/echo"), "wanted"));
    EXPECT_EQ(out, "{\"AUTOCODE\":\"wanted\"}");
    EXPECT_LT(SecondsSince(start), 1.9) << "a held request kept the worker busy";
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"busy", "gave-up", "wanted"}));
}

TEST_F(CCurlUtilExchange, ConcurrentCallersOnOneObjectEachGetTheirOwnAnswer)
{
    m_server.Server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        res.set_content("{\"AUTOCODE\":\"" + req.body + "\"}", "application/json");
    });
    Serve();
    CCurl_Util curl;
    const int kCalls = 8;
    std::vector<std::string> mismatches[2];
    auto caller = [&](int id) {
        for (int i = 0; i < kCalls; ++i) {
            const std::string body = "t" + std::to_string(id) + "-" + std::to_string(i);
            std::string out;
            if (!curl.HttpPutGet(kWait, false, out, m_server.Url("/echo"), body) ||
                out != "{\"AUTOCODE\":\"" + body + "\"}")
                mismatches[id].push_back(body + " got " + out);
        }
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    EXPECT_TRUE(mismatches[0].empty()) << mismatches[0].front();
    EXPECT_TRUE(mismatches[1].empty()) << mismatches[1].front();
}

TEST_F(CCurlUtilExchange, DestroyingDuringASlowTransferEndsQuicklyAndJoinsTheWorker)
{
    m_server.Server().Post("/stall", [&](const httplib::Request&, httplib::Response& res) {
        m_server.Hold(std::chrono::seconds(60));
        res.set_content("{\"AUTOCODE\":1}", "application/json");
    });
    Serve();
    const int threadsBefore = CTestHttpServer::ThreadCount();
    auto curl = std::make_unique<CCurl_Util>();
    EXPECT_EQ(CTestHttpServer::ThreadCount(), threadsBefore + 1);
    std::string out;
    // The caller waits 2 s; the transfer itself could run for 200 s.
    EXPECT_FALSE(curl->HttpPutGet(2000 / 100, false, out, m_server.Url("/stall"), "x"));
    EXPECT_EQ(out, "timeout");
    const auto start = Clock::now();
    curl.reset();
    // The progress callback aborts the transfer within about a second.
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(CTestHttpServer::ThreadCount(), threadsBefore);
}

TEST_F(CCurlUtilExchange, DestroyingAnIdleObjectRightAfterConstruction)
{
    Serve();
    for (int i = 0; i < 50; ++i) {
        CCurl_Util curl;
    }
    SUCCEED();
}

TEST_F(CCurlUtilExchange, UntrustedCertificateIsRefusedWhateverTheTlsFlag)
{
    const std::string cert = m_app / "cert.pem";
    const std::string key = m_app / "key.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + cert +
                             "' -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "openssl could not make a test certificate";
    CTestHttpServer tls(cert, key);
    tls.Server().Post("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"AUTOCODE\":1}", "application/json");
    });
    tls.Server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("data", "text/plain");
    });
    tls.Start();
    m_app.WriteClientConfig(tls.BaseUrl());
    // The server itself works for a client that skips the check.
    httplib::SSLClient check("127.0.0.1", tls.Port());
    check.enable_server_certificate_verification(false);
    const auto answer = check.Post("/ok", "x", "text/plain");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);

    CCurl_Util curl;
    for (const bool flag : {true, false}) {
        std::string out;
        EXPECT_FALSE(curl.HttpPutGet(kWait, flag, out, tls.Url("/ok"), "x")) << flag;
        EXPECT_EQ(out, std::string(CCurl_Util::kUnreachablePrefix) + "the secure connection to 127.0.0.1:" +
                           std::to_string(tls.Port()) + " failed (SSL certificate problem: self-signed certificate)")
            << flag;
    }
    std::string status = "left over";
    const std::string local = m_app / "file.txt";
    EXPECT_FALSE(curl.HttpFileDownLoad(status, tls.Url("/file"), local));
    EXPECT_EQ(status, "");
    EXPECT_FALSE(std::filesystem::exists(local));
}
