// The command side of the gateway against its private database server, in the test's own
// process: the reply and statement bounds, a clean session for every request, the stop of
// a statement whose client went away, and NUL characters; each through both ways a command
// runs (blocking its thread, and without blocking on a database session of an I/O loop, as
// the gateway runs plain statements). Then, over HTTP, a stalled database server in server
// mode.
#include "../../server/command/CCommandHandler.h"
#include "../../server/command/CCommandStatement.h"
#include "../../server/core/CIoLoop.h"
#include "../../server/core/CRequestCancel.h"
#include "../../server/core/CServerConfig.h"
#include "../../server/db/CDbEngine.h"
#include "../../server/db/CDbSession.h"
#include "../../server/db/CSchema.h"
#include "CGatewayProcess.h"
#include "CGatewayTestClient.h"
#include "CMariaDbServer.h"
#include "CRawHttpSocket.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point tpStart) {
  return std::chrono::duration<double>(Clock::now() - tpStart).count();
}

// The peak resident memory of this process, in kB.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string strLine;
  while (std::getline(status, strLine)) {
    if (strLine.rfind("VmHWM:", 0) == 0) return std::atol(strLine.c_str() + 6);
  }
  return -1;
}

// Runs commands as the gateway's loops do: a plain statement without blocking on a database
// session of an I/O loop of its own, anything else (and a statement to run again on a new
// connection) blocking on that session's connection, lent to the calling thread.
class CLoopRunner {
public:
  CLoopRunner(const CDbSettings& settings) : m_session(m_loop, settings) { m_loop.Start(); }
  ~CLoopRunner() { m_loop.Quit(); }

  CCommandReply Run(const CCommandHandler& handler, const std::string& strBody, CRequestCancel* pCancel) {
    CCommandReply reply;
    CCommandPlan plan;
    if (!handler.Prepare(strBody, plan, reply)) return reply;
    std::optional<CCommandStatement> statement;
    std::promise<bool> ran;  // false: run it blocking
    OnLoop([&] {
      if (!plan.IsPlainStatement() || !m_session.Connection().IsReadyNow()) {
        m_session.Lend();
        ran.set_value(false);
        return;
      }
      statement.emplace(handler.Engine(), plan.m_eKind, plan.m_strStatement, m_session.Connection(), pCancel);
      m_session.Run(*statement, [&](const char* pszFailure) {
        if (pszFailure) ADD_FAILURE() << pszFailure;
        const bool bAgain = !pszFailure && statement->MayRunAgain();
        if (bAgain) m_session.Lend();
        else statement->Finish(reply);
        ran.set_value(!bAgain);
      });
    });
    if (!ran.get_future().get()) {
      handler.Run(plan, m_session.Connection(), reply, pCancel);
      OnLoop([&] { m_session.Return(); });
    }
    return reply;
  }

private:
  void OnLoop(const std::function<void()>& fn) {
    std::promise<void> done;
    boost::asio::post(m_loop.Context(), [&] {
      fn();
      done.set_value();
    });
    done.get_future().get();
  }

  CIoLoop m_loop;
  CDbSession m_session;  // destroyed before the loop
};

enum class EPath { Blocking, Loop };

class CommandSideTest : public ::testing::TestWithParam<EPath> {
protected:
  static void SetUpTestSuite() {
    char szTemplate[] = "/tmp/cvx-store-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(szTemplate));
    s_strDir = szTemplate;
    CServerConfig config;
    config.m_strDataDir = s_strDir + "/db";
    config.m_strBufferPool = "16M";
    config.m_nMaxRows = 1000;
    config.m_nMaxReply = 256u * 1024u;
    config.m_dMaxStatementTimeSec = 2;
    config.m_nDbReadTimeoutSec = 10;
    s_pEngine = new CDbEngine;
    std::string strError;
    ASSERT_TRUE(s_pEngine->Start(config, strError)) << strError;
    CDbConnection setup(s_pEngine->SetupSettings());
    CDbError error;
    ASSERT_TRUE(setup.Open(error, false)) << error.m_strMessage;
    ASSERT_TRUE(CSchema::Ensure(setup, config.m_strDbName, true, strError)) << strError;
    s_pHandler = new CCommandHandler(*s_pEngine);
    s_pLoopRunner = new CLoopRunner(s_pEngine->Settings());
  }

  static void TearDownTestSuite() {
    delete s_pLoopRunner;
    s_pLoopRunner = nullptr;
    delete s_pHandler;
    s_pHandler = nullptr;
    if (s_pEngine) s_pEngine->Stop();
    delete s_pEngine;
    s_pEngine = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(s_strDir, ec);
  }

  void SetUp() override {
    ASSERT_NE(nullptr, s_pHandler);
    // Each test (and each path of it) starts with an empty address book.
    CCommandReply reply;
    s_pHandler->Handle(CGatewayProcess::CommandBody("DELETE", "DELETE FROM quorvendal_addressbook"), reply);
    ASSERT_EQ(200, reply.m_nStatus) << reply.m_strBody;
  }

  // Runs a command the way the test's parameter says: blocking on the calling thread's own
  // connection, or as the loops run it on the loop's session. Either way one connection
  // serves every command of a test.
  static CCommandReply Run(const std::string& strKind, const std::string& strSql, CRequestCancel* pCancel = nullptr) {
    return RunBody(CGatewayProcess::CommandBody(strKind, strSql), pCancel);
  }
  static CCommandReply RunBody(const std::string& strBody, CRequestCancel* pCancel = nullptr) {
    if (GetParam() == EPath::Loop) return s_pLoopRunner->Run(*s_pHandler, strBody, pCancel);
    CCommandReply reply;
    s_pHandler->Handle(strBody, reply, pCancel);
    return reply;
  }
  // Runs a command blocking on a thread of its own, so on another connection.
  static CCommandReply RunElsewhere(const std::string& strKind, const std::string& strSql) {
    return std::async(std::launch::async, [&] {
             CCommandReply reply;
             s_pHandler->Handle(CGatewayProcess::CommandBody(strKind, strSql), reply);
             return reply;
           }).get();
  }

  static nlohmann::json Rows(const CCommandReply& reply) {
    if (reply.m_nStatus != 200) return nullptr;
    return nlohmann::json::parse(reply.m_strBody)["AUTOCODE"];
  }
  // The single value of a one-row, one-column answer ("<error>" for anything else).
  static nlohmann::json Value(const CCommandReply& reply) {
    const nlohmann::json rows = Rows(reply);
    if (!rows.is_array() || rows.size() != 1 || rows[0].size() != 1) return "<error " + std::to_string(reply.m_nStatus) + ">";
    return rows[0].begin().value();
  }
  static std::string Reason(const CCommandReply& reply) { return CGatewayTestClient::ContainerReason(reply.m_strBody); }

  static std::string s_strDir;
  static CDbEngine* s_pEngine;
  static CCommandHandler* s_pHandler;
  static CLoopRunner* s_pLoopRunner;
};

std::string CommandSideTest::s_strDir;
CDbEngine* CommandSideTest::s_pEngine = nullptr;
CCommandHandler* CommandSideTest::s_pHandler = nullptr;
CLoopRunner* CommandSideTest::s_pLoopRunner = nullptr;

INSTANTIATE_TEST_SUITE_P(Paths, CommandSideTest, ::testing::Values(EPath::Blocking, EPath::Loop),
                         [](const ::testing::TestParamInfo<EPath>& info) {
                           return std::string(info.param == EPath::Blocking ? "Blocking" : "WithoutBlocking");
                         });

TEST_P(CommandSideTest, RepliesPastTheirBoundsAreRefusedWith413WithoutHoldingTheResult) {
  struct Case {
    const char* pszLabel;
    const char* pszKind;
    const char* pszSql;
    int nStatus;
    const char* pszReasonPart;
  };
  const Case cases[] = {
      {"exactly the row bound", "QUERY", "SELECT seq FROM seq_1_to_1000", 200, nullptr},
      {"one row past the row bound", "QUERY", "SELECT seq FROM seq_1_to_1001", 413, "more than 1000 rows"},
      {"a cross join of ten billion rows", "QUERY", "SELECT a.seq AS x, b.seq AS y FROM seq_1_to_100000 a, seq_1_to_100000 b",
       413, "rows"},
      {"few rows of many bytes", "QUERY", "SELECT REPEAT('x', 10000) AS v FROM seq_1_to_100", 413, "bytes"},
      {"a count that answers a row per group", "COUNT", "SELECT COUNT(*) AS total FROM seq_1_to_5000 GROUP BY seq", 413,
       "rows"},
  };
  const long nPeakBefore = PeakResidentKb();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLabel);
    const auto tpStart = Clock::now();
    const CCommandReply reply = Run(c.pszKind, c.pszSql);
    EXPECT_EQ(c.nStatus, reply.m_nStatus) << reply.m_strBody.substr(0, 300);
    EXPECT_LT(SecondsSince(tpStart), 5.0);
    if (c.nStatus == 200) {
      EXPECT_EQ(1000u, Rows(reply).size());
    } else {
      EXPECT_NE(std::string::npos, Reason(reply).find(c.pszReasonPart)) << Reason(reply);
      EXPECT_EQ("result-too-large", reply.m_strOutcome);
    }
  }
  // The answers were refused as they grew: nothing near the results' size was ever held.
  EXPECT_LT(PeakResidentKb() - nPeakBefore, 64 * 1024);
  // The connection the refused results ran on serves the next request.
  EXPECT_EQ("7", Value(Run("QUERY", "SELECT 7 AS v")));
}

TEST_P(CommandSideTest, StatementsPastTheTimeBoundAreStoppedWith504) {
  ASSERT_EQ(200, Run("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('kept', 'K')").m_nStatus);
  struct Case {
    const char* pszLabel;
    const char* pszKind;
    const char* pszSql;
  };
  const Case cases[] = {
      {"a sleep", "QUERY", "SELECT SLEEP(8) AS s"},
      {"a count over a huge cross join", "COUNT",
       "SELECT COUNT(*) AS total FROM seq_1_to_100000 a, seq_1_to_100000 b, seq_1_to_1000 c"},
      {"an insert waiting on its select", "INSERT",
       "INSERT INTO quorvendal_addressbook (CLSID, firstName) SELECT 'slow', 'S' FROM seq_1_to_1 WHERE SLEEP(8) = 0"},
      {"a delete waiting on its condition", "DELETE", "DELETE FROM quorvendal_addressbook WHERE SLEEP(8) = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLabel);
    const auto tpStart = Clock::now();
    const CCommandReply reply = Run(c.pszKind, c.pszSql);
    const double dSeconds = SecondsSince(tpStart);
    EXPECT_EQ(504, reply.m_nStatus) << reply.m_strBody.substr(0, 300);
    EXPECT_NE(std::string::npos, Reason(reply).find("(2 s)")) << Reason(reply);
    EXPECT_GT(dSeconds, 1.5);
    EXPECT_LT(dSeconds, 5.0);
  }
  // Neither the insert nor the delete changed anything.
  EXPECT_EQ("1", Value(Run("QUERY", "SELECT COUNT(*) AS n FROM quorvendal_addressbook")));
}

TEST_P(CommandSideTest, EveryRequestStartsWithACleanSession) {
  ASSERT_EQ(200, Run("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('rc-1', 'R'), ('rc-2', "
                                "'R'), ('rc-3', 'R')").m_nStatus);
  struct Case {
    const char* pszLabel;
    const char* pszKind;
    const char* pszFirst;  // leaves something in the session
    const char* pszProbe;  // what the next request of the same connection sees
    nlohmann::json expected;
  };
  const Case cases[] = {
      {"a user variable", "QUERY", "SELECT @cvx_secret := 42 AS v", "SELECT @cvx_secret AS v", nullptr},
      {"a user variable set by INTO", "QUERY", "SELECT 'pw' INTO @cvx_pw", "SELECT @cvx_pw AS v", nullptr},
      {"the last insert id", "QUERY", "SELECT LAST_INSERT_ID(77) AS v", "SELECT LAST_INSERT_ID() AS v", "0"},
      {"a user lock", "QUERY", "SELECT GET_LOCK('cvx-lock', 0) AS v", "SELECT IS_USED_LOCK('cvx-lock') IS NULL AS v",
       "1"},
      // Statements that keep nothing still leave their counts, which a later one may ask for.
      {"the row count of a delete", "DELETE", "DELETE FROM quorvendal_addressbook WHERE CLSID LIKE 'rc-%'",
       "SELECT ROW_COUNT() = 3 AS v", "0"},
      {"the found rows of a page", "QUERY", "SELECT seq FROM seq_1_to_50 LIMIT 7", "SELECT FOUND_ROWS() = 7 AS v",
       "0"},
      {"the found rows counted for a later statement", "QUERY", "SELECT SQL_CALC_FOUND_ROWS seq FROM seq_1_to_50 LIMIT 7",
       "SELECT FOUND_ROWS() = 50 AS v", "0"},
      // The gateway's own session settings survive the reset.
      {"the statement time bound", "QUERY", "SELECT @cvx := 1 AS v", "SELECT @@max_statement_time AS v", "2.000000"},
      {"the strict SQL mode", "QUERY", "SELECT @cvx := 1 AS v", "SELECT @@sql_mode LIKE '%STRICT_ALL_TABLES%' AS v",
       "1"},
      {"the character set", "QUERY", "SELECT @cvx := 1 AS v", "SELECT HEX('\xC3\xA9') AS v", "C3A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLabel);
    const nlohmann::json connection = Value(Run("QUERY", "SELECT CONNECTION_ID() AS v"));
    ASSERT_EQ(200, Run(c.pszKind, c.pszFirst).m_nStatus);
    EXPECT_EQ(c.expected, Value(Run("QUERY", c.pszProbe)));
    // The same connection answered: the session was reset, not replaced.
    EXPECT_EQ(connection, Value(Run("QUERY", "SELECT CONNECTION_ID() AS v")));
  }
  // A lock is free for every other connection as soon as its request has ended.
  ASSERT_EQ("1", Value(Run("QUERY", "SELECT GET_LOCK('cvx-shared', 0) AS v")));
  EXPECT_EQ("1", Value(RunElsewhere("QUERY", "SELECT IS_FREE_LOCK('cvx-shared') AS v")));
  EXPECT_EQ("1", Value(RunElsewhere("QUERY", "SELECT GET_LOCK('cvx-shared', 0) AS v")));
}

TEST_P(CommandSideTest, CancelStopsTheRunningStatementAndNothingElse) {
  // A cancel while the statement runs stops it on the database at once.
  CRequestCancel cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.Cancel();
  });
  const auto tpStart = Clock::now();
  const CCommandReply stopped = Run(
      "INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) SELECT 'gone', 'G' FROM seq_1_to_1 WHERE SLEEP(8) = 0",
      &cancel);
  const double dSeconds = SecondsSince(tpStart);
  canceller.join();
  EXPECT_EQ(499, stopped.m_nStatus) << stopped.m_strBody;
  EXPECT_EQ("cancelled", stopped.m_strOutcome);
  EXPECT_LT(dSeconds, 1.5);  // well before the 2 s statement bound
  // A second cancel of the ended request reaches nothing: the next statement on the same
  // connection runs to its end.
  cancel.Cancel();
  EXPECT_EQ("0", Value(Run("QUERY", "SELECT SLEEP(0.3) AS v")));

  // A request cancelled before its statement started does not run it.
  CRequestCancel early;
  early.Cancel();
  EXPECT_EQ(499, Run("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('early', 'E')", &early)
                     .m_nStatus);
  EXPECT_EQ("0", Value(Run("QUERY", "SELECT COUNT(*) AS n FROM quorvendal_addressbook WHERE CLSID IN ('gone', 'early')")));

  // A request that is never cancelled is not disturbed by having a cancel link.
  CRequestCancel unused;
  EXPECT_EQ("5", Value(Run("QUERY", "SELECT 5 AS v", &unused)));
}

TEST_P(CommandSideTest, NulCharactersAreRefusedAndChangeNothing) {
  for (const char* pszKey : {"n1", "n2", "n3"}) {
    ASSERT_EQ(200, Run("INSERT", std::string("INSERT INTO quorvendal_addressbook (CLSID, firstName, city) VALUES ('") +
                                     pszKey + "', 'N', 'Old')").m_nStatus);
  }
  // Cut at the NUL, each statement would be "UPDATE ... SET city='New' " and change every row.
  const std::string strBody =
      CGatewayProcess::CommandBody("INSERT", "UPDATE quorvendal_addressbook SET city='New' @NUL@ WHERE CLSID='n1'");
  struct Case {
    const char* pszLabel;
    std::string strNul;
  };
  const Case cases[] = {
      {"a decimal reference", "&#0;"},
      {"a decimal reference with zeros", "&#00;"},
      {"a hexadecimal reference", "&#x0;"},
      {"a hexadecimal reference with zeros", "&#x0000;"},
      {"a raw NUL byte", std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLabel);
    std::string strHostile = strBody;
    strHostile.replace(strHostile.find("@NUL@"), 5, c.strNul);
    const CCommandReply reply = RunBody(strHostile);
    EXPECT_EQ(400, reply.m_nStatus);
    EXPECT_NE(std::string::npos, Reason(reply).find("NUL")) << Reason(reply);
  }
  EXPECT_EQ("3", Value(Run("QUERY", "SELECT COUNT(*) AS n FROM quorvendal_addressbook WHERE city = 'Old'")));
}

TEST_P(CommandSideTest, MarkupInsideAStatementIsPartOfItsTextAndNeverEndsItEarly) {
  for (const char* pszKey : {"comment", "cdata", "pi", "keep"}) {
    ASSERT_EQ(200, Run("INSERT", std::string("INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('") +
                                     pszKey + "', 'M')").m_nStatus);
  }
  // Read up to its markup, each statement would be "DELETE FROM quorvendal_addressbook".
  struct Case {
    const char* pszLabel;
    const char* pszMarkup;
    const char* pszRest;
  };
  const Case cases[] = {
      {"a comment", "<!-- c -->", " WHERE CLSID='comment'"},
      {"a CDATA section", "<![CDATA[ WHERE CLSID=]]>", "'cdata'"},
      {"a processing instruction", "<?note x?>", " WHERE CLSID='pi'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLabel);
    std::string strBody = CGatewayProcess::CommandBody("DELETE", "DELETE FROM quorvendal_addressbook@MARKUP@");
    strBody.replace(strBody.find("@MARKUP@"), 8, std::string(c.pszMarkup) + c.pszRest);
    const CCommandReply reply = RunBody(strBody);
    ASSERT_EQ(200, reply.m_nStatus) << reply.m_strBody;
    EXPECT_EQ(1, nlohmann::json::parse(reply.m_strBody)["AUTOCODE"]["affected_rows"]);
  }
  EXPECT_EQ("keep", Value(Run("QUERY", "SELECT CLSID FROM quorvendal_addressbook")));
}

TEST_P(CommandSideTest, TablesAreMadeOnlyWithTheCrashSafeEngineAlsoPastTheGuard) {
  const char* const apszStatements[] = {
      "CREATE TABLE mem (a int) ENGINE=MEMORY",
      "CREATE TABLE mrg (a int) ENGINE=MRG_MyISAM UNION=()",
      "CREATE TABLE part (a int) PARTITION BY HASH(a) (PARTITION p0 ENGINE=MEMORY)",
  };
  CDbConnection direct(s_pEngine->Settings());  // the workers' account, without the guard
  for (const char* pszSql : apszStatements) {
    const CCommandReply reply = Run("INSERT", pszSql);
    EXPECT_EQ(403, reply.m_nStatus) << pszSql;
    EXPECT_NE(std::string::npos, Reason(reply).find("InnoDB")) << Reason(reply);
    CDbRows rows;
    CDbError error;
    EXPECT_FALSE(direct.Execute(pszSql, rows, error)) << pszSql;
  }
  EXPECT_EQ(200, Run("INSERT", "CREATE TABLE IF NOT EXISTS kept (a int) ENGINE=InnoDB").m_nStatus);
  EXPECT_EQ("0", Value(Run("QUERY", "SELECT COUNT(*) AS n FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                    "DATABASE() AND ENGINE <> 'InnoDB'")));
}

// Resumes a stopped server when the test ends, however it ends.
struct CResumeOnExit {
  pid_t m_nPid;
  ~CResumeOnExit() { ::kill(m_nPid, SIGCONT); }
};

// Server mode on a server of the test's own, reached over TCP when it listens on a port,
// else over its socket.
CGatewayProcess::Options ServerMode(const CMariaDbServer& mariadb, const std::vector<std::string>& vecArgs = {}) {
  const std::string strPasswordFile = mariadb.Dir() + "/gateway-password";
  std::ofstream(strPasswordFile) << mariadb.Password() << "\n";
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--db-user", mariadb.User(), "--db-password-file", strPasswordFile};
  if (mariadb.Port() > 0) {
    options.m_vecExtraArgs.insert(options.m_vecExtraArgs.end(),
                                  {"--db-host", "127.0.0.1", "--db-port", std::to_string(mariadb.Port())});
  } else {
    options.m_vecExtraArgs.insert(options.m_vecExtraArgs.end(), {"--db-socket", mariadb.Socket()});
  }
  options.m_vecExtraArgs.insert(options.m_vecExtraArgs.end(), vecArgs.begin(), vecArgs.end());
  return options;
}

TEST(StalledDatabase, ServerModeAnswers503WithinTheTimeOutsAndRecovers) {
  CMariaDbServer mariadb;
  std::string strError;
  ASSERT_TRUE(mariadb.Start("corvinadex", strError)) << strError;
  CGatewayProcess gateway(ServerMode(mariadb, {"--db-read-timeout", "2", "--db-write-timeout", "2",
                                               "--db-connect-timeout", "2", "--max-statement-time", "1"}));
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  CGatewayTestClient client(gateway.Port());
  ASSERT_EQ(200, client.Command("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('s', 'S')").m_nStatus);
  ASSERT_EQ(200, client.Get("/healthz").m_nStatus);

  ASSERT_EQ(0, ::kill(mariadb.Pid(), SIGSTOP));
  {
    CResumeOnExit resume{mariadb.Pid()};
    // Several clients at once: none hangs, each gets its 503 within the read and connect time-outs.
    std::vector<std::future<std::pair<int, double>>> vecAnswers;
    for (int i = 0; i < 4; ++i) {
      vecAnswers.push_back(std::async(std::launch::async, [&] {
        CGatewayTestClient other(gateway.Port());
        const auto tpStart = Clock::now();
        const int nStatus = other.Command("QUERY", "SELECT firstName FROM quorvendal_addressbook").m_nStatus;
        return std::make_pair(nStatus, SecondsSince(tpStart));
      }));
    }
    const auto tpHealth = Clock::now();
    EXPECT_EQ(503, client.Get("/healthz").m_nStatus);
    EXPECT_LT(SecondsSince(tpHealth), 6.0);
    for (auto& answer : vecAnswers) {
      const auto result = answer.get();
      EXPECT_EQ(503, result.first);
      EXPECT_LT(result.second, 6.0);
    }
  }
  // Once the server moves again, so does the gateway.
  int nStatus = 0;
  for (int i = 0; i < 20 && nStatus != 200; ++i) {
    nStatus = client.Command("QUERY", "SELECT firstName FROM quorvendal_addressbook").m_nStatus;
    if (nStatus != 200) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(200, nStatus);
  EXPECT_EQ(200, client.Get("/healthz").m_nStatus);
}

// Clients that give up on a stalled database server have their statements killed, and
// each kill waits for that server too; none of it may hold an I/O thread, so every other
// connection (files, the health check) is served meanwhile.
TEST(StalledDatabase, ClientsGivingUpNeverHoldAnIoThread) {
  CMariaDbServer mariadb;
  std::string strError;
  ASSERT_TRUE(mariadb.Start("corvinadex", strError)) << strError;
  CGatewayProcess gateway(ServerMode(mariadb, {"--db-read-timeout", "3", "--db-write-timeout", "3",
                                               "--db-connect-timeout", "3", "--max-statement-time", "1",
                                               "--io-threads", "4", "--threads", "8"}));
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  CGatewayTestClient warm(gateway.Port());
  ASSERT_EQ(200, warm.Command("QUERY", "SELECT 1 AS one").m_nStatus);

  ASSERT_EQ(0, ::kill(mariadb.Pid(), SIGSTOP));
  CResumeOnExit resume{mariadb.Pid()};
  const auto tpStalled = Clock::now();
  // A statement on every database session (two on each I/O thread); their clients give up
  // late, so that the kills are still on their way when the statements are given up.
  std::vector<std::unique_ptr<CRawHttpSocket>> vecGivingUp;
  for (int i = 0; i < 8; ++i) {
    vecGivingUp.push_back(std::make_unique<CRawHttpSocket>(gateway.Port()));
    vecGivingUp.back()->Send(CRawHttpSocket::Post("/api/example/jsondata",
                                                  CGatewayProcess::CommandBody("QUERY", "SELECT firstName FROM "
                                                                                        "quorvendal_addressbook")));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  vecGivingUp.clear();
  auto fnHealth = std::async(std::launch::async, [&] {
    CGatewayTestClient client(gateway.Port());
    const auto tpStart = Clock::now();
    const int nStatus = client.Get("/healthz").m_nStatus;
    return std::make_pair(nStatus, SecondsSince(tpStart));
  });
  // While the statements are given up (3 s) and the kills wait (until about 5.5 s), a
  // file comes at once, on new connections dealt out over every I/O thread.
  double dSlowest = 0;
  int nServed = 0;
  while (SecondsSince(tpStalled) < 5.5) {
    CRawHttpSocket socket(gateway.Port());
    const auto tpStart = Clock::now();
    socket.Send(CRawHttpSocket::Get("/Vellicord/quorvendal_addressbook/UserAppLanguage.json"));
    const CRawAnswer answer = socket.ReadAnswer(5000);
    dSlowest = std::max(dSlowest, SecondsSince(tpStart));
    if (answer.m_nStatus == 200) ++nServed;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(nServed, 10);
  EXPECT_LT(dSlowest, 1.0);
  const auto health = fnHealth.get();
  EXPECT_EQ(503, health.first);
  EXPECT_LT(health.second, 5.0);
}

// SIGTERM while every kind of thread waits for a stalled database server (a statement on a
// session's loop, one on a worker, a table description, the health check, a kill): the
// gateway ends within 10 s all the same, with the default time-outs of 40 s.
TEST(StalledDatabase, SigtermEndsTheGatewayWithinTenSeconds) {
  CMariaDbServer mariadb;
  std::string strError;
  ASSERT_TRUE(mariadb.Start("corvinadex", strError)) << strError;
  CGatewayProcess gateway(ServerMode(mariadb));
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  ASSERT_EQ(200, CGatewayTestClient(gateway.Port()).Command("QUERY", "SELECT 1 AS one").m_nStatus);

  ASSERT_EQ(0, ::kill(mariadb.Pid(), SIGSTOP));
  CResumeOnExit resume{mariadb.Pid()};
  std::vector<std::unique_ptr<CRawHttpSocket>> vecWaiting;
  const std::string astrBodies[] = {
      CGatewayProcess::CommandBody("QUERY", "SELECT firstName FROM quorvendal_addressbook"),
      CGatewayProcess::CommandBody("QUERY", "SELECT @x AS x"),
      CGatewayProcess::CommandBody("TABLEINFO", "quorvendal_addressbook "),
  };
  for (const std::string& strBody : astrBodies) {
    vecWaiting.push_back(std::make_unique<CRawHttpSocket>(gateway.Port()));
    vecWaiting.back()->Send(CRawHttpSocket::Post("/api/example/jsondata", strBody));
  }
  vecWaiting.push_back(std::make_unique<CRawHttpSocket>(gateway.Port()));
  vecWaiting.back()->Send(CRawHttpSocket::Get("/healthz"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  vecWaiting.front()->Close();  // its kill waits for the stalled server too
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const auto tpTerm = Clock::now();
  const int nStatus = gateway.Stop();
  EXPECT_LT(SecondsSince(tpTerm), 10.0);
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
}

// Statuses of nClients clients sending nEach commands each, all at once.
std::vector<int> CommandsAtOnce(int nPort, int nClients, int nEach) {
  std::vector<std::future<std::vector<int>>> vecClients;
  for (int i = 0; i < nClients; ++i) {
    vecClients.push_back(std::async(std::launch::async, [nPort, nEach] {
      CGatewayTestClient client(nPort);
      std::vector<int> vecStatuses;
      for (int n = 0; n < nEach; ++n) vecStatuses.push_back(client.Command("QUERY", "SELECT 1 AS one").m_nStatus);
      return vecStatuses;
    }));
  }
  std::vector<int> vecAll;
  for (auto& client : vecClients) {
    const std::vector<int> vecStatuses = client.get();
    vecAll.insert(vecAll.end(), vecStatuses.begin(), vecStatuses.end());
  }
  return vecAll;
}

// Every session the gateway pooled lost its server; none may hand a request the error of a
// connection that was dead before the request came: after a clean restart of the server (in
// server mode, over TCP, where a statement sent into a closed connection is lost with an
// error that cannot tell whether it ran) and after the gateway started its own server again.
TEST(ServerMode, AfterARestartOfTheDatabaseServerTheNextRequestsSucceed) {
  CMariaDbServer mariadb;
  std::string strError;
  ASSERT_TRUE(mariadb.Start("corvinadex", strError, true)) << strError;
  CGatewayProcess gateway(ServerMode(mariadb, {"--io-threads", "4", "--threads", "8"}));
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  for (int nStatus : CommandsAtOnce(gateway.Port(), 16, 20)) ASSERT_EQ(200, nStatus);  // every session in use
  ASSERT_TRUE(mariadb.Restart(strError)) << strError;
  for (int nStatus : CommandsAtOnce(gateway.Port(), 16, 5)) EXPECT_EQ(200, nStatus);
  CGatewayTestClient client(gateway.Port());
  EXPECT_EQ(200, client.Get("/healthz").m_nStatus);
}

TEST(PrivateServer, AfterItsDatabaseServerWasStartedAgainTheNextRequestsSucceed) {
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--io-threads", "4", "--threads", "8"};
  CGatewayProcess gateway(options);
  std::string strError;
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  for (int nStatus : CommandsAtOnce(gateway.Port(), 16, 20)) ASSERT_EQ(200, nStatus);
  std::ifstream pidFile(gateway.TempDir() + "/db/run/mariadbd.pid");
  pid_t nServer = 0;
  ASSERT_TRUE(pidFile >> nServer);
  ASSERT_EQ(0, ::kill(nServer, SIGKILL));
  // Back when a statement runs again (the health check asks on a connection of its own).
  CGatewayTestClient client(gateway.Port());
  int nStatus = 0;
  for (int i = 0; i < 100 && nStatus != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    nStatus = client.Get("/healthz").m_nStatus;
  }
  ASSERT_EQ(200, nStatus);
  for (int nAfter : CommandsAtOnce(gateway.Port(), 16, 5)) EXPECT_EQ(200, nAfter);
}

// A Galera node cut off from its cluster (here: told to join one that is not there) answers
// its clients' statements with 1047 and its wsrep_ready is OFF.
TEST(ServerMode, AGaleraNodeThatIsNotReadyGives503AndItsHealthCheckSaysSo) {
  CMariaDbServer mariadb;
  std::string strError;
  const std::string strGroupPort = std::to_string(CMariaDbServer::FreePort());
  ASSERT_TRUE(mariadb.Start("corvinadex", strError, false,
                            {"--wsrep-on=ON", "--wsrep-provider=/usr/lib/galera/libgalera_smm.so",
                             "--wsrep-cluster-address=gcomm://", "--wsrep-node-address=127.0.0.1",
                             "--wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:" + strGroupPort + ";pc.wait_prim_timeout=PT1S",
                             "--binlog-format=ROW", "--innodb-autoinc-lock-mode=2"}))
      << strError;
  CGatewayProcess gateway(ServerMode(mariadb));
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  CGatewayTestClient client(gateway.Port());
  ASSERT_EQ(200, client.Command("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('g', 'G')")
                     .m_nStatus);
  ASSERT_EQ(200, client.Get("/healthz").m_nStatus);

  ASSERT_EQ(0, mariadb.Sql("SET GLOBAL wsrep_cluster_address='gcomm://127.0.0.1:1'"));
  int nStatus = 200;
  for (int i = 0; i < 50 && nStatus == 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    nStatus = client.Get("/healthz").m_nStatus;
  }
  EXPECT_EQ(503, nStatus);
  for (const char* pszKind : {"QUERY", "COUNT", "INSERT", "DELETE"}) {
    const std::string strSql = std::string(pszKind) == "INSERT"   ? "INSERT INTO quorvendal_addressbook (CLSID) VALUES ('h')"
                               : std::string(pszKind) == "DELETE" ? "DELETE FROM quorvendal_addressbook WHERE CLSID='g'"
                                                                  : "SELECT COUNT(*) AS n FROM quorvendal_addressbook";
    const auto answer = client.Command(pszKind, strSql);
    EXPECT_EQ(503, answer.m_nStatus) << pszKind;
    EXPECT_NE(std::string::npos, answer.m_strBody.find("Database unavailable")) << pszKind;
  }

  // Back in a cluster of its own, it serves again.
  ASSERT_EQ(0, mariadb.Sql("SET GLOBAL wsrep_cluster_address='gcomm://'"));
  for (int i = 0; i < 50 && nStatus != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    nStatus = client.Get("/healthz").m_nStatus;
  }
  EXPECT_EQ(200, nStatus);
  EXPECT_EQ(200, client.Command("QUERY", "SELECT CLSID FROM quorvendal_addressbook").m_nStatus);
}

}  // namespace
