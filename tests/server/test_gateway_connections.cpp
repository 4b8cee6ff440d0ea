// Connection handling of the gateway over real sockets: header and body limits, slow and
// idle clients beside legitimate ones, fair turns for more keep-alive clients than workers,
// pipelined requests, the connection limit, the shares of one client address (connections,
// statements, bodies), the access log, and the cancel link of a client that goes away while
// its command runs.
#include "CGatewayProcess.h"
#include "CGatewayTestClient.h"
#include "CRawHttpSocket.h"

#include "../../server/CGatewayServer.h"
#include "../../server/core/CServerConfig.h"
#include "../../server/db/CDbEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kCommandPath = "/api/example/jsondata";

std::string Query(const std::string& strSql) { return CGatewayProcess::CommandBody("QUERY", strSql); }

std::string Chunked(const std::string& strPath, const std::string& strBody) {
  std::string strRequest = "POST " + strPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t i = 0; i < strBody.size(); i += 100) {
    const std::string strPiece = strBody.substr(i, 100);
    char szSize[16];
    std::snprintf(szSize, sizeof szSize, "%zx\r\n", strPiece.size());
    strRequest += szSize + strPiece + "\r\n";
  }
  return strRequest + "0\r\n\r\n";
}

std::unique_ptr<CGatewayProcess> StartGateway(const std::vector<std::string>& vecArgs, std::string& strError) {
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = vecArgs;
  auto pGateway = std::make_unique<CGatewayProcess>(options);
  if (!pGateway->Start(strError)) pGateway.reset();
  return pGateway;
}

TEST(GatewayConnections, OversizedOrBrokenRequestsGetTheirPageAndTheConnectionEnds) {
  std::string strError;
  auto pGateway = StartGateway({"--max-body", "1K"}, strError);
  ASSERT_TRUE(pGateway) << strError;
  const int nPort = pGateway->Port();
  std::string strManyFields;
  for (int i = 0; i < 100; ++i) strManyFields += "X-Field-" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char* pszAttack;
    std::string strRequest;
    int nStatus;
    bool bCloses = true;  // the end of the request is not known, or it was refused whole
  };
  const Case cases[] = {
      {"request line longer than the header limit", "GET /" + std::string(17000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"one field larger than the header limit", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(17000, 'b') + "\r\n\r\n", 431},
      {"more header fields than allowed", "GET /healthz HTTP/1.1\r\nHost: x\r\n" + strManyFields + "\r\n", 431},
      {"smuggling: a length beside chunked coding",
       "POST " + kCommandPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"smuggling: two different lengths",
       "POST " + kCommandPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400},
      {"chunk size that is no number",
       "POST " + kCommandPath + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 400},
      {"not HTTP at all", "HELLO THERE\r\n\r\n", 400},
      {"a version other than 1.x", "GET /healthz HTTP/2.0\r\nHost: x\r\n\r\n", 400},
      {"a broken escape in the path", "GET /Vellicord/%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400, false},
      {"a body announced longer than allowed", CRawHttpSocket::Post(kCommandPath, std::string(2000, ' ')), 413},
      {"a chunked body longer than allowed", Chunked(kCommandPath, std::string(2000, ' ')), 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszAttack);
    CRawHttpSocket socket(nPort);
    ASSERT_TRUE(socket.IsOpen());
    socket.Send(c.strRequest);
    const CRawAnswer answer = socket.ReadAnswer();
    EXPECT_EQ(c.nStatus, answer.m_nStatus) << answer.m_strHead;
    EXPECT_FALSE(CGatewayTestClient::ContainerReason(answer.m_strBody).empty()) << answer.m_strBody;
    if (c.bCloses) {
      EXPECT_EQ("close", answer.Field("Connection"));
      EXPECT_TRUE(socket.WaitClosed(5000));
    } else {
      socket.Send(CRawHttpSocket::Get("/healthz"));
      EXPECT_EQ(200, socket.ReadAnswer().m_nStatus);
    }
  }
  CGatewayTestClient client(nPort);
  EXPECT_EQ(200, client.Get("/healthz").m_nStatus);
}

TEST(GatewayConnections, ChunkedBodiesInterimAnswersAndHttp10Clients) {
  std::string strError;
  auto pGateway = StartGateway({"--max-body", "4K"}, strError);
  ASSERT_TRUE(pGateway) << strError;
  CRawHttpSocket socket(pGateway->Port());

  // A chunked body is read whole; exactly as many fields as allowed (Host, Transfer-Encoding
  // and 98 more) pass.
  std::string strFields;
  for (int i = 0; i < 98; ++i) strFields += "X-Field-" + std::to_string(i) + ": v\r\n";
  std::string strChunked = Chunked(kCommandPath, Query("SELECT 'in chunks' AS v"));
  strChunked.insert(strChunked.find("\r\n\r\n") + 2, strFields);
  socket.Send(strChunked);
  CRawAnswer answer = socket.ReadAnswer();
  EXPECT_EQ(200, answer.m_nStatus) << answer.m_strBody;
  EXPECT_NE(std::string::npos, answer.m_strBody.find("in chunks"));

  // A client that waits for "100 Continue" before its body gets it, then the answer.
  const std::string strBody = Query("SELECT 'after continue' AS v");
  const std::string strPost = CRawHttpSocket::Post(kCommandPath, strBody, "Expect: 100-continue\r\n");
  socket.Send(strPost.substr(0, strPost.size() - strBody.size()));
  EXPECT_EQ(100, socket.ReadAnswer(5000).m_nStatus);
  socket.Send(strBody);
  answer = socket.ReadAnswer();
  EXPECT_EQ(200, answer.m_nStatus);
  EXPECT_NE(std::string::npos, answer.m_strBody.find("after continue"));

  // Too large a body is refused before the client sends it, without "100 Continue".
  socket.Send("POST " + kCommandPath + " HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 99999\r\n\r\n");
  EXPECT_EQ(413, socket.ReadAnswer(5000).m_nStatus);

  // HTTP/1.0: keep-alive only when asked for, and then said so.
  CRawHttpSocket old(pGateway->Port());
  old.Send("GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  answer = old.ReadAnswer();
  EXPECT_EQ(200, answer.m_nStatus);
  EXPECT_EQ("keep-alive", answer.Field("Connection"));
  old.Send("GET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(200, old.ReadAnswer().m_nStatus);
  EXPECT_TRUE(old.WaitClosed(5000));
}

TEST(GatewayConnections, SlowAndIdleClientsDoNotKeepOthersWaiting) {
  std::string strError;
  auto pGateway = StartGateway({"--threads", "4", "--header-timeout", "4", "--body-timeout", "3", "--read-timeout", "1",
                                "--keep-alive-timeout", "4"}, strError);
  ASSERT_TRUE(pGateway) << strError;
  const int nPort = pGateway->Port();

  // 160 connections that never send anything, 160 idle after one answered request, and
  // 40 that send a header one line at a time and never finish it.
  std::vector<std::unique_ptr<CRawHttpSocket>> vecSilent, vecKeptIdle, vecSlowloris;
  for (int i = 0; i < 160; ++i) vecSilent.push_back(std::make_unique<CRawHttpSocket>(nPort));
  for (int i = 0; i < 160; ++i) {
    vecKeptIdle.push_back(std::make_unique<CRawHttpSocket>(nPort));
    vecKeptIdle.back()->Send(CRawHttpSocket::Get("/healthz"));
    ASSERT_EQ(200, vecKeptIdle.back()->ReadAnswer().m_nStatus);
  }
  const auto tpSlowStart = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) {
    vecSlowloris.push_back(std::make_unique<CRawHttpSocket>(nPort));
    vecSlowloris.back()->Send("POST " + kCommandPath + " HTTP/1.1\r\nHost: x\r\n");
  }
  std::atomic<bool> bTrickle{true};
  std::thread trickler([&] {
    for (int nLine = 0; bTrickle; ++nLine) {
      for (auto& pSocket : vecSlowloris) pSocket->Send("X-Slow-" + std::to_string(nLine) + ": a\r\n");
      for (int i = 0; i < 6 && bTrickle; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // A slow body: its header is complete, its bytes stop coming.
  CRawHttpSocket slowBody(nPort);
  slowBody.Send("POST " + kCommandPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n<objAutCodeUser>");

  // Meanwhile legitimate clients are served at once.
  std::atomic<int> nFailures{0};
  std::atomic<long> nSlowestMs{0};
  std::vector<std::thread> vecClients;
  for (int t = 0; t < 8; ++t) {
    vecClients.emplace_back([&] {
      CGatewayTestClient client(nPort);
      for (int i = 0; i < 10; ++i) {
        const auto tpStart = std::chrono::steady_clock::now();
        auto rows = CGatewayTestClient::Autocode(client.Command("QUERY", "SELECT 1 AS one"));
        const long nMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tpStart).count();
        if (!rows.is_array() || rows.size() != 1) ++nFailures;
        long nKnown = nSlowestMs;
        while (nMs > nKnown && !nSlowestMs.compare_exchange_weak(nKnown, nMs)) {
        }
      }
    });
  }
  for (auto& thread : vecClients) thread.join();
  EXPECT_EQ(0, nFailures.load());
  EXPECT_LT(nSlowestMs.load(), 1000);

  // The slow ones are ended by their time limits: a 408 page for the unfinished requests
  // (a pause in the body after the read time-out; a header that keeps trickling after the
  // header time-out), a plain close for the connections that never began one.
  const CRawAnswer bodyAnswer = slowBody.ReadAnswer(5000);
  EXPECT_EQ(408, bodyAnswer.m_nStatus);
  EXPECT_FALSE(CGatewayTestClient::ContainerReason(bodyAnswer.m_strBody).empty());
  for (auto& pSocket : vecSlowloris) EXPECT_EQ(408, pSocket->ReadAnswer(8000).m_nStatus);
  EXPECT_GE(std::chrono::steady_clock::now() - tpSlowStart, std::chrono::milliseconds(3500));
  bTrickle = false;
  trickler.join();
  EXPECT_TRUE(vecSilent.front()->WaitClosed(8000));
  EXPECT_TRUE(vecSilent.back()->WaitClosed(2000));
  EXPECT_TRUE(vecKeptIdle.front()->WaitClosed(8000));
  EXPECT_TRUE(vecKeptIdle.back()->WaitClosed(2000));
}

TEST(GatewayConnections, MoreKeepAliveClientsThanWorkersTakeFairTurns) {
  std::string strError;
  auto pGateway = StartGateway({"--threads", "2"}, strError);
  ASSERT_TRUE(pGateway) << strError;
  constexpr int kClients = 12;
  std::vector<int> vecAnswered(kClients, 0);
  std::atomic<int> nFailures{0};
  const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::vector<std::thread> vecClients;
  for (int t = 0; t < kClients; ++t) {
    vecClients.emplace_back([&, t] {
      CGatewayTestClient client(pGateway->Port());
      while (std::chrono::steady_clock::now() < tpEnd) {
        if (client.Command("QUERY", "SELECT SLEEP(0.02) AS s").m_nStatus == 200) ++vecAnswered[static_cast<size_t>(t)];
        else ++nFailures;
      }
    });
  }
  for (auto& thread : vecClients) thread.join();
  EXPECT_EQ(0, nFailures.load());
  // Two workers give about 3 s / 20 ms * 2 / 12 = 25 answers to each client.
  for (int t = 0; t < kClients; ++t) EXPECT_GE(vecAnswered[static_cast<size_t>(t)], 10) << "client " << t;
}

TEST(GatewayConnections, PipelinedRequestsAreAnsweredInOrder) {
  std::string strError;
  auto pGateway = StartGateway({}, strError);
  ASSERT_TRUE(pGateway) << strError;
  const int nPort = pGateway->Port();
  {
    // Different kinds of request in one write; the slow first one must not be overtaken.
    CRawHttpSocket socket(nPort);
    socket.Send(CRawHttpSocket::Post(kCommandPath, Query("SELECT SLEEP(0.2) AS s, 'first' AS v")) +
                CRawHttpSocket::Get("/healthz") +
                CRawHttpSocket::Post(kCommandPath, Query("SELECT 'third' AS v")) +
                CRawHttpSocket::Get("/Vellicord/quorvendal_addressbook/UserAppLanguage.json") +
                CRawHttpSocket::Get("/nowhere") + Chunked(kCommandPath, Query("SELECT 'sixth' AS v")) +
                "HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n" + CRawHttpSocket::Post(kCommandPath, Query("SELECT 'last' AS v")));
    struct Expected {
      int nStatus;
      const char* pszPart;
    };
    const Expected expected[] = {{200, "first"}, {200, "\"status\":\"ok\""}, {200, "third"}, {200, "UserAppLanguage"},
                                 {404, "container"}, {200, "sixth"}, {200, ""}, {200, "last"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const CRawAnswer answer = socket.ReadAnswer(10000, i == 6);
      EXPECT_EQ(expected[i].nStatus, answer.m_nStatus) << "answer " << i;
      EXPECT_NE(std::string::npos, answer.m_strBody.find(expected[i].pszPart)) << "answer " << i << ": " << answer.m_strBody;
      if (i == 6) {
        EXPECT_EQ("16", answer.Field("Content-Length"));
      }
    }
  }
  {
    // More requests at once than the gateway reads ahead: it pauses and carries on.
    CRawHttpSocket socket(nPort);
    constexpr int kCount = 300;
    std::string strBurst;
    for (int i = 0; i < kCount; ++i) strBurst += CRawHttpSocket::Post(kCommandPath, Query("SELECT '#" + std::to_string(i) + "#' AS v"));
    std::thread sender([&] { socket.Send(strBurst); });
    int nInOrder = 0;
    for (int i = 0; i < kCount; ++i) {
      const CRawAnswer answer = socket.ReadAnswer();
      if (answer.m_nStatus == 200 && answer.m_strBody.find("#" + std::to_string(i) + "#") != std::string::npos) ++nInOrder;
    }
    sender.join();
    EXPECT_EQ(kCount, nInOrder);
  }
  {
    // "Connection: close" in the middle: what came before is answered, then the connection ends.
    CRawHttpSocket socket(nPort);
    socket.Send(CRawHttpSocket::Get("/healthz") + CRawHttpSocket::Get("/healthz", "Connection: close\r\n") +
                CRawHttpSocket::Get("/healthz"));
    EXPECT_EQ(200, socket.ReadAnswer().m_nStatus);
    const CRawAnswer closing = socket.ReadAnswer();
    EXPECT_EQ(200, closing.m_nStatus);
    EXPECT_EQ("close", closing.Field("Connection"));
    EXPECT_TRUE(socket.WaitClosed(5000));
  }
  {
    // A broken request in the middle: the one before is answered, the broken one refused.
    CRawHttpSocket socket(nPort);
    socket.Send(CRawHttpSocket::Post(kCommandPath, Query("SELECT 'fine' AS v")) + "GARBAGE\r\n\r\n" +
                CRawHttpSocket::Get("/healthz"));
    const CRawAnswer fine = socket.ReadAnswer();
    EXPECT_EQ(200, fine.m_nStatus);
    EXPECT_NE(std::string::npos, fine.m_strBody.find("fine"));
    EXPECT_EQ(400, socket.ReadAnswer().m_nStatus);
    EXPECT_TRUE(socket.WaitClosed(5000));
  }
}

TEST(GatewayConnections, BeyondTheConnectionLimitClientsAreToldToComeBack) {
  std::string strError;
  // All from one address: its own bound is off here, so that the gateway's is reached.
  auto pGateway = StartGateway({"--max-connections", "20", "--peer-connections", "0"}, strError);
  ASSERT_TRUE(pGateway) << strError;
  const int nPort = pGateway->Port();
  std::vector<std::unique_ptr<CRawHttpSocket>> vecHeld;
  for (int i = 0; i < 20; ++i) vecHeld.push_back(std::make_unique<CRawHttpSocket>(nPort));
  vecHeld.back()->Send(CRawHttpSocket::Get("/healthz"));
  ASSERT_EQ(200, vecHeld.back()->ReadAnswer().m_nStatus);  // all 20 are counted by now

  CRawHttpSocket refused(nPort);
  refused.Send(CRawHttpSocket::Get("/healthz"));
  const CRawAnswer answer = refused.ReadAnswer();
  EXPECT_EQ(503, answer.m_nStatus);
  EXPECT_NE(std::string::npos, CGatewayTestClient::ContainerReason(answer.m_strBody).find("connections"));
  EXPECT_EQ("close", answer.Field("Connection"));
  EXPECT_EQ("1", answer.Field("Retry-After"));

  vecHeld.resize(15);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  CRawHttpSocket later(nPort);
  later.Send(CRawHttpSocket::Get("/healthz"));
  EXPECT_EQ(200, later.ReadAnswer().m_nStatus);
}

TEST(GatewayConnections, LargeBodiesArrivingTogetherAreBoundedInSumAndOthersAreServed) {
  std::string strError;
  auto pGateway = StartGateway({"--max-body", "1M", "--max-bodies", "1M"}, strError);
  ASSERT_TRUE(pGateway) << strError;
  const int nPort = pGateway->Port();
  const std::size_t nLarge = 700 * 1024;
  auto fnHead = [](std::size_t nLength) {
    return "POST " + kCommandPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(nLength) + "\r\n\r\n";
  };
  // One client sends a large body slowly and holds its room.
  CRawHttpSocket slow(nPort);
  ASSERT_TRUE(slow.Send(fnHead(nLarge) + std::string(1000, 'x')));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // A second large body has no room: told to come back, before it is sent.
  CRawHttpSocket refused(nPort);
  refused.Send(fnHead(nLarge) + "x");
  const CRawAnswer answer = refused.ReadAnswer();
  EXPECT_EQ(503, answer.m_nStatus);
  EXPECT_NE(std::string::npos, CGatewayTestClient::ContainerReason(answer.m_strBody).find("large requests"));
  EXPECT_EQ("1", answer.Field("Retry-After"));
  EXPECT_EQ("close", answer.Field("Connection"));

  // Everyday commands go on meanwhile.
  CRawHttpSocket small(nPort);
  const std::string strQuery = Query("select 1 as one");
  small.Send(fnHead(strQuery.size()) + strQuery);
  EXPECT_EQ(200, small.ReadAnswer().m_nStatus);

  // Once the slow client is gone its room is free again: the large body is read (and
  // refused for what it holds, not for its size).
  slow.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  CRawHttpSocket later(nPort);
  later.Send(fnHead(nLarge) + std::string(nLarge, 'x'));
  const CRawAnswer laterAnswer = later.ReadAnswer();
  EXPECT_NE(503, laterAnswer.m_nStatus);
  EXPECT_NE(0, laterAnswer.m_nStatus);
}

// One client address (127.0.0.2, as a second machine would be) takes what it can; the
// client at 127.0.0.1 is served as if it were not there. Each resource in turn: idle
// connections, sleeping statements, slow large uploads.
TEST(GatewayConnections, OneAddressHoldsNoMoreThanItsShareAndOthersAreServed) {
  std::string strError;
  auto pGateway = StartGateway({}, strError);
  ASSERT_TRUE(pGateway) << strError;
  const int nPort = pGateway->Port();
  auto fnServedAlone = [&](const char* pszWhile) {
    SCOPED_TRACE(pszWhile);
    // New connections, a page of records and a save of a record with its photo (1 MB).
    for (int i = 0; i < 5; ++i) {
      CGatewayTestClient client(nPort);
      const auto tpStart = std::chrono::steady_clock::now();
      EXPECT_EQ(200, client.Get("/healthz").m_nStatus);
      EXPECT_EQ(200, client.Command("QUERY", "SELECT CLSID FROM quorvendal_addressbook LIMIT 20").m_nStatus);
      const std::string strSave = "INSERT INTO quorvendal_addressbook (CLSID, firstName, user_image) VALUES ('photo-" +
                                  std::to_string(i) + "', 'P', '" + std::string(1024 * 1024, 'A') + "') " +
                                  "ON DUPLICATE KEY UPDATE firstName = 'P'";
      EXPECT_EQ(200, client.Command("INSERT", strSave).m_nStatus);
      EXPECT_LT(std::chrono::steady_clock::now() - tpStart, std::chrono::seconds(2));
    }
  };
  {
    // Idle connections: more than the gateway holds at all (2000); a quarter of those for
    // one address, the rest refused.
    std::vector<std::unique_ptr<CRawHttpSocket>> vecIdle;
    for (int i = 0; i < 500; ++i) vecIdle.push_back(std::make_unique<CRawHttpSocket>(nPort, "127.0.0.2"));
    vecIdle.back()->Send(CRawHttpSocket::Get("/healthz"));
    ASSERT_EQ(200, vecIdle.back()->ReadAnswer().m_nStatus);  // all 500 are counted by now
    CRawHttpSocket beyond(nPort, "127.0.0.2");
    const CRawAnswer refused = beyond.ReadAnswer();
    EXPECT_EQ(503, refused.m_nStatus);
    EXPECT_NE(std::string::npos, CGatewayTestClient::ContainerReason(refused.m_strBody).find("Your address"));
    EXPECT_EQ("1", refused.Field("Retry-After"));
    // Those beyond are refused or, many at once, closed at once.
    while (vecIdle.size() < 2100) vecIdle.push_back(std::make_unique<CRawHttpSocket>(nPort, "127.0.0.2"));
    fnServedAlone("2,100 idle connections from another address");
  }
  {
    // Sleeping statements: three quarters of the database sessions at most; the others wait.
    std::vector<std::unique_ptr<CRawHttpSocket>> vecSleeping;
    for (int i = 0; i < 48; ++i) {
      vecSleeping.push_back(std::make_unique<CRawHttpSocket>(nPort, "127.0.0.2"));
      vecSleeping.back()->Send(CRawHttpSocket::Post(kCommandPath, Query("SELECT SLEEP(6) AS s")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fnServedAlone("48 sleeping statements from another address");
  }
  {
    // Slow uploads of 32 MB: a quarter of the bodies' budget for one address, the rest
    // told to come back.
    std::vector<std::unique_ptr<CRawHttpSocket>> vecUploads;
    int nRefused = 0;
    for (int i = 0; i < 12; ++i) {
      vecUploads.push_back(std::make_unique<CRawHttpSocket>(nPort, "127.0.0.2"));
      vecUploads.back()->Send("POST " + kCommandPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(32 * 1024 * 1024) + "\r\n\r\n" + std::string(1000, 'x'));
    }
    for (auto& pUpload : vecUploads) {
      if (pUpload->ReadAnswer(300).m_nStatus == 503) ++nRefused;
    }
    EXPECT_EQ(10, nRefused);
    fnServedAlone("12 slow 32 MB uploads from another address");
  }
}

TEST(GatewayConnections, AccessLogLinesComeOnATickAndAllOfThemAtShutdown) {
  std::string strError;
  auto pGateway = StartGateway({}, strError);
  ASSERT_TRUE(pGateway) << strError;
  pGateway->KeepFolder(true);
  const std::string strFolder = pGateway->TempDir();
  auto fnCount = [](const std::string& strLog) {
    std::size_t nLines = 0;
    for (std::size_t n = strLog.find("GET /healthz 200"); n != std::string::npos; n = strLog.find("GET /healthz 200", n + 1)) ++nLines;
    return nLines;
  };
  {
    CGatewayTestClient client(pGateway->Port());
    ASSERT_EQ(200, client.Get("/healthz").m_nStatus);
    // One quiet request reaches the log without any traffic after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(1u, fnCount(pGateway->LogText()));
    for (int i = 0; i < 499; ++i) ASSERT_EQ(200, client.Get("/healthz").m_nStatus);
  }
  pGateway->Stop();
  std::ifstream file(strFolder + "/gateway.log");
  const std::string strLog((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(500u, fnCount(strLog));
  EXPECT_NE(std::string::npos, strLog.find("INFO stopped"));
  std::error_code ec;
  std::filesystem::remove_all(strFolder, ec);
}

// The gateway's HTTP side in this process, with a command double that waits until it is
// released or cancelled: the database cannot show when a cancel arrives.
class CancelLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_config.m_nPort = 0;
    m_config.m_nThreads = 1;
    m_config.m_strFilesDir = "/nonexistent";
    m_pServer = std::make_unique<CGatewayServer>(
        m_config, m_engine, [this](const std::string& strBody, CCommandReply& reply, CRequestCancel* pCancel) {
          pCancel->OnCancel([this, strBody] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vecCancelled.push_back(strBody);
            m_cv.notify_all();
          });
          {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_vecStarted.push_back(strBody);
            m_cv.notify_all();
            m_cv.wait_for(lock, std::chrono::seconds(10), [&] {
              return m_bRelease || std::find(m_vecCancelled.begin(), m_vecCancelled.end(), strBody) != m_vecCancelled.end();
            });
          }
          pCancel->OnCancel(nullptr);
          reply.m_nStatus = 200;
          reply.m_strContentType = "application/json";
          reply.m_strBody = "{\"AUTOCODE\":{\"affected_rows\":0}}";
        });
    std::string strError;
    m_nPort = m_pServer->Bind(strError);
    ASSERT_GT(m_nPort, 0) << strError;
    m_runner = std::thread([this] { m_pServer->Run(); });
  }

  void TearDown() override {
    Release();
    m_pServer->Stop();
    if (m_runner.joinable()) m_runner.join();
  }

  bool WaitFor(const std::vector<std::string>& vecList, const std::string& strBody, int nMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(nMs), [&] {
      return std::find(vecList.begin(), vecList.end(), strBody) != vecList.end();
    });
  }

  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRelease = true;
    m_cv.notify_all();
  }

  CServerConfig m_config;
  CDbEngine m_engine;  // not started: the double stands in for the database
  std::unique_ptr<CGatewayServer> m_pServer;
  std::thread m_runner;
  int m_nPort = 0;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_vecStarted;
  std::vector<std::string> m_vecCancelled;
  bool m_bRelease = false;
};

TEST_F(CancelLinkTest, ClientLeavingDuringItsCommandCancelsIt) {
  CRawHttpSocket socket(m_nPort);
  socket.Send(CRawHttpSocket::Post(kCommandPath, "long command"));
  ASSERT_TRUE(WaitFor(m_vecStarted, "long command", 5000));
  socket.Close();
  EXPECT_TRUE(WaitFor(m_vecCancelled, "long command", 2000));
}

// Shutting only its sending side after a whole request is no leaving: the command runs to
// its end and is answered, then the connection closes; a client that closes altogether is
// told apart (the test above) by the reset its end answers the gateway's next bytes with.
TEST_F(CancelLinkTest, AClientThatOnlyShutsItsSendingSideIsAnswered) {
  for (const bool bSentAhead : {false, true}) {
    SCOPED_TRACE(bSentAhead ? "two requests, then the shutdown" : "one request, then the shutdown");
    const std::string strFirst = bSentAhead ? "first of two" : "half-closed";
    CRawHttpSocket socket(m_nPort);
    std::string strSent = CRawHttpSocket::Post(kCommandPath, strFirst);
    if (bSentAhead) strSent += CRawHttpSocket::Post(kCommandPath, "second of two");
    socket.Send(strSent);
    socket.ShutdownSending();
    ASSERT_TRUE(WaitFor(m_vecStarted, strFirst, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Release();
    EXPECT_EQ(200, socket.ReadFinalAnswer().m_nStatus);
    if (bSentAhead) {
      EXPECT_EQ(200, socket.ReadFinalAnswer().m_nStatus);
    }
    EXPECT_TRUE(socket.WaitClosed(5000));
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_TRUE(m_vecCancelled.empty());
    m_bRelease = false;
  }
}

TEST_F(CancelLinkTest, ClientLeavingBeforeItsTurnIsNeverRun) {
  CRawHttpSocket first(m_nPort);
  first.Send(CRawHttpSocket::Post(kCommandPath, "holds the only worker"));
  ASSERT_TRUE(WaitFor(m_vecStarted, "holds the only worker", 5000));
  {
    CRawHttpSocket leaving(m_nPort);
    leaving.Send(CRawHttpSocket::Post(kCommandPath, "left before its turn"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Release();
  EXPECT_EQ(200, first.ReadAnswer().m_nStatus);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::lock_guard<std::mutex> lock(m_mutex);
  EXPECT_EQ(std::vector<std::string>{"holds the only worker"}, m_vecStarted);
}

}  // namespace
