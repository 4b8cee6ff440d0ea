// Acknowledged writes survive kill -9: the gateway and its database server are killed at
// once, like a power cut, at different moments while acknowledged INSERTs stream in, right
// after tables are created, and within the first seconds on a new folder; each restart
// opens the data and finds every acknowledged row. A gateway killed alone leaves a database
// server that does not block the next start. A database server killed alone is started
// again within seconds, and SIGTERM ends the gateway within 10 s at any moment of that.
#include "CGatewayProcess.h"
#include "CGatewayTestClient.h"
#include "CKillableGateway.h"
#include "../platform/CTestTempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Posts commands one after another until told to stop or the gateway stops answering, and
// keeps what was acknowledged.
class CWriter {
public:
  // fnNext gives the statements of step n; a step is acknowledged when all of them were.
  CWriter(int nPort, std::function<std::vector<std::string>(int)> fnNext)
      : m_thread([this, nPort, fnNext] {
          CGatewayTestClient client(nPort);
          client.Raw().set_read_timeout(10, 0);
          for (int n = 0; !m_bStop; ++n) {
            for (const std::string& strSql : fnNext(n)) {
              if (client.Command("INSERT", strSql).m_nStatus != 200) return;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vecDone.push_back(n);
          }
        }) {}
  ~CWriter() { Join(); }
  void Join() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<int> Done() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecDone;
  }

private:
  std::atomic<bool> m_bStop{false};
  std::mutex m_mutex;
  std::vector<int> m_vecDone;
  std::thread m_thread;
};

std::set<std::string> Column(CGatewayTestClient& client, const std::string& strSql) {
  std::set<std::string> setOut;
  const auto rows = CGatewayTestClient::Autocode(client.Command("QUERY", strSql));
  if (rows.is_array()) {
    for (const auto& row : rows) setOut.insert(row.begin().value().get<std::string>());
  }
  return setOut;
}

// The delays of the ten rounds of a scenario, in milliseconds.
const int kDelaysMs[] = {30, 90, 160, 250, 380, 520, 700, 900, 1150, 1500};

TEST(GatewayCrash, AcknowledgedInsertsSurvivePowerCuts) {
  CTestTempDir dir;
  const std::string strDataDir = dir.Path() + "/db";
  std::set<std::string> setAcknowledged;
  int nRound = 0;
  for (int nDelayMs : kDelaysMs) {
    SCOPED_TRACE("round " + std::to_string(nRound) + ", power cut after " + std::to_string(nDelayMs) + " ms");
    CKillableGateway gateway;
    std::string strError;
    ASSERT_TRUE(gateway.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
    ASSERT_TRUE(gateway.WaitListening(120, strError)) << strError;
    {
      // Every row acknowledged before any earlier power cut is there.
      CGatewayTestClient client(gateway.Port());
      const std::set<std::string> setFound = Column(client, "SELECT CLSID FROM quorvendal_addressbook");
      for (const std::string& strKey : setAcknowledged) ASSERT_EQ(1u, setFound.count(strKey)) << strKey << " was lost";
    }
    const std::string strPrefix = "r" + std::to_string(nRound) + "-";
    CWriter writer(gateway.Port(), [&](int n) {
      return std::vector<std::string>{"INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName) VALUES ('" +
                                      strPrefix + std::to_string(n) + "', 7, 'Row')"};
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
    gateway.PowerCut();
    writer.Join();
    for (int n : writer.Done()) setAcknowledged.insert(strPrefix + std::to_string(n));
    ++nRound;
  }
  EXPECT_GT(setAcknowledged.size(), 50u);  // the stream was real
  CKillableGateway last;
  std::string strError;
  ASSERT_TRUE(last.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
  ASSERT_TRUE(last.WaitListening(120, strError)) << strError;
  CGatewayTestClient client(last.Port());
  const std::set<std::string> setFound = Column(client, "SELECT CLSID FROM quorvendal_addressbook");
  for (const std::string& strKey : setAcknowledged) EXPECT_EQ(1u, setFound.count(strKey)) << strKey << " was lost";
}

TEST(GatewayCrash, TablesCreatedJustBeforeAPowerCutSurvive) {
  CTestTempDir dir;
  const std::string strDataDir = dir.Path() + "/db";
  // Each step is a CSV import: a new table and its rows.
  auto fnImport = [](const std::string& strTable) {
    return std::vector<std::string>{
        "CREATE TABLE `" + strTable + "` (`name` varchar(255), `age` int)",
        "INSERT INTO `" + strTable + "` (`name`, `age`) VALUES ('a', 1)",
        "INSERT INTO `" + strTable + "` (`name`, `age`) VALUES ('b', 2)",
    };
  };
  std::vector<std::string> vecAcknowledged;
  int nRound = 0;
  for (int nDelayMs : kDelaysMs) {
    SCOPED_TRACE("round " + std::to_string(nRound) + ", power cut after " + std::to_string(nDelayMs) + " ms");
    CKillableGateway gateway;
    std::string strError;
    ASSERT_TRUE(gateway.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
    ASSERT_TRUE(gateway.WaitListening(120, strError)) << strError;
    {
      CGatewayTestClient client(gateway.Port());
      for (const std::string& strTable : vecAcknowledged) {
        const auto count = CGatewayTestClient::Autocode(client.Command("COUNT", "SELECT COUNT(*) AS total FROM `" + strTable + "`"));
        ASSERT_TRUE(count.is_object()) << strTable << " cannot be read";
        ASSERT_EQ(2, count["total"]) << strTable;
      }
    }
    const std::string strPrefix = "imported " + std::to_string(nRound) + "-";
    CWriter writer(gateway.Port(), [&](int n) { return fnImport(strPrefix + std::to_string(n)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
    gateway.PowerCut();
    writer.Join();
    for (int n : writer.Done()) vecAcknowledged.push_back(strPrefix + std::to_string(n));
    ++nRound;
  }
  EXPECT_GT(vecAcknowledged.size(), 10u);
  CKillableGateway last;
  std::string strError;
  ASSERT_TRUE(last.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
  ASSERT_TRUE(last.WaitListening(120, strError)) << strError;
  CGatewayTestClient client(last.Port());
  for (const std::string& strTable : vecAcknowledged) {
    EXPECT_EQ(2, CGatewayTestClient::Autocode(client.Command("COUNT", "SELECT COUNT(*) AS total FROM `" + strTable + "`"))["total"])
        << strTable;
  }
}

TEST(GatewayCrash, NewFolderSurvivesAPowerCutInItsFirstSeconds) {
  CTestTempDir dir;
  // From before the database folder exists to the first acknowledged rows.
  const int aDelaysMs[] = {0, 40, 100, 180, 260, 350, 450, 600, 900, 1400};
  int nRound = 0;
  for (int nDelayMs : aDelaysMs) {
    SCOPED_TRACE("power cut " + std::to_string(nDelayMs) + " ms after the first start");
    const std::string strDataDir = dir.Path() + "/db" + std::to_string(nRound++);
    std::vector<int> vecDone;
    std::string strError;
    {
      CKillableGateway gateway;
      ASSERT_TRUE(gateway.Spawn(strDataDir, dir.Path() + "/first.log", {}, strError)) << strError;
      const auto tpCut = std::chrono::steady_clock::now() + std::chrono::milliseconds(nDelayMs);
      std::unique_ptr<CWriter> pWriter;
      // Writes start as soon as the gateway listens, if that comes before the cut.
      if (nDelayMs > 0 && gateway.WaitListeningUntil(tpCut, strError)) {
        pWriter = std::make_unique<CWriter>(gateway.Port(), [](int n) {
          return std::vector<std::string>{"INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('n" +
                                          std::to_string(n) + "', 'New')"};
        });
      }
      std::this_thread::sleep_until(tpCut);
      gateway.PowerCut();
      if (pWriter) {
        pWriter->Join();
        vecDone = pWriter->Done();
      }
    }
    CKillableGateway restart;
    ASSERT_TRUE(restart.Spawn(strDataDir, dir.Path() + "/restart.log", {}, strError)) << strError;
    ASSERT_TRUE(restart.WaitListening(120, strError)) << strError;
    CGatewayTestClient client(restart.Port());
    const std::set<std::string> setFound = Column(client, "SELECT CLSID FROM quorvendal_addressbook");
    for (int n : vecDone) EXPECT_EQ(1u, setFound.count("n" + std::to_string(n))) << "n" << n << " was lost";
    EXPECT_EQ(200, client.Command("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('after', 'A')")
                       .m_nStatus);
  }
}

TEST(GatewayCrash, DatabaseServerOfAKilledGatewayDoesNotBlockTheNextStart) {
  CTestTempDir dir;
  const std::string strDataDir = dir.Path() + "/db";
  std::set<std::string> setAcknowledged;
  int nRound = 0;
  for (int nDelayMs : kDelaysMs) {
    SCOPED_TRACE("kill -9 of the gateway alone after " + std::to_string(nDelayMs) + " ms");
    CKillableGateway gateway;
    std::string strError;
    ASSERT_TRUE(gateway.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
    ASSERT_TRUE(gateway.WaitListening(120, strError)) << strError;
    {
      CGatewayTestClient client(gateway.Port());
      const std::set<std::string> setFound = Column(client, "SELECT CLSID FROM quorvendal_addressbook");
      for (const std::string& strKey : setAcknowledged) ASSERT_EQ(1u, setFound.count(strKey)) << strKey << " was lost";
    }
    const std::string strPrefix = "k" + std::to_string(nRound++) + "-";
    CWriter writer(gateway.Port(), [&](int n) {
      return std::vector<std::string>{"INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('" + strPrefix +
                                      std::to_string(n) + "', 'K')"};
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
    // The database server lives on for a moment; the next start is made at once.
    gateway.KillGatewayOnly();
    writer.Join();
    for (int n : writer.Done()) setAcknowledged.insert(strPrefix + std::to_string(n));
  }
  CKillableGateway last;
  std::string strError;
  ASSERT_TRUE(last.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
  ASSERT_TRUE(last.WaitListening(120, strError)) << strError;
  CGatewayTestClient client(last.Port());
  const std::set<std::string> setFound = Column(client, "SELECT CLSID FROM quorvendal_addressbook");
  for (const std::string& strKey : setAcknowledged) EXPECT_EQ(1u, setFound.count(strKey)) << strKey << " was lost";
}

// The database servers running on strDatabaseDir, by their command lines.
std::vector<pid_t> ServersOn(const std::string& strDatabaseDir) {
  std::vector<pid_t> vecOut;
  const std::string strMark = "--datadir=" + strDatabaseDir;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const pid_t nPid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    if (nPid <= 0) continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    std::string strPart;
    while (std::getline(file, strPart, '\0')) {
      if (strPart == strMark) vecOut.push_back(nPid);
    }
  }
  return vecOut;
}

// The pid a pid file names, 0 when it names none (yet).
pid_t PidIn(const std::string& strPidFile) {
  std::ifstream file(strPidFile);
  long nPid = 0;
  return (file >> nPid) ? static_cast<pid_t>(nPid) : 0;
}

TEST(GatewayCrash, AKilledDatabaseServerComesBackAndSigtermEndsTheGatewayWithinTenSecondsMeanwhile) {
  CTestTempDir dir;
  const std::string strDataDir = dir.Path() + "/db";
  const std::string strDatabaseDir = fs::weakly_canonical(strDataDir).string() + "/database";
  // How long after the kill of the database server the gateway gets SIGTERM: while it waits
  // to start the server again, while the server starts and recovers, and once it serves.
  const int aDelaysMs[] = {0, 200, 900, 1100, 1400, 2000, 4000};
  for (int nDelayMs : aDelaysMs) {
    SCOPED_TRACE("SIGTERM " + std::to_string(nDelayMs) + " ms after the database server was killed");
    CKillableGateway gateway;
    std::string strError;
    ASSERT_TRUE(gateway.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
    ASSERT_TRUE(gateway.WaitListening(120, strError)) << strError;
    const std::vector<pid_t> vecServers = ServersOn(strDatabaseDir);
    ASSERT_EQ(1u, vecServers.size());
    ASSERT_EQ(0, ::kill(vecServers.front(), SIGKILL));
    if (nDelayMs == aDelaysMs[std::size(aDelaysMs) - 1]) {
      // The last round sees it come back within a few seconds, twice over.
      CGatewayTestClient client(gateway.Port());
      for (int nKill = 0; nKill < 2; ++nKill) {
        const auto tpKilled = std::chrono::steady_clock::now();
        int nStatus = 0;
        while (nStatus != 200 && std::chrono::steady_clock::now() - tpKilled < std::chrono::seconds(6)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          nStatus = client.Command("QUERY", "SELECT 1 AS one").m_nStatus;
        }
        EXPECT_EQ(200, nStatus) << "not back within 6 s; log:\n" << gateway.Log();
        const std::vector<pid_t> vecAgain = ServersOn(strDatabaseDir);
        if (nKill == 0 && vecAgain.size() == 1) ::kill(vecAgain.front(), SIGKILL);
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
    }
    const auto tpTerm = std::chrono::steady_clock::now();
    const int nStatus = gateway.Stop();
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpTerm).count();
    EXPECT_LT(dSeconds, 10.0);
    EXPECT_TRUE(WIFEXITED(nStatus)) << nStatus;
    CKillableGateway::ReapOrphans();
    EXPECT_TRUE(ServersOn(strDatabaseDir).empty()) << "a database server was left running";
  }
  // A restarted server that hangs while it starts (SIGSTOP stands in for a long recovery):
  // SIGTERM still ends the gateway within 10 s, the server killed; and when the gateway
  // is killed alone meanwhile, the next start deals with the hanging server within 10 s.
  for (const bool bKillGateway : {false, true}) {
    SCOPED_TRACE(bKillGateway ? "kill -9 of the gateway while its database server hangs in its start"
                              : "SIGTERM while the database server hangs in its start");
    CKillableGateway gateway;
    std::string strError;
    ASSERT_TRUE(gateway.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
    ASSERT_TRUE(gateway.WaitListening(120, strError)) << strError;
    const std::vector<pid_t> vecServers = ServersOn(strDatabaseDir);
    ASSERT_EQ(1u, vecServers.size());
    ::kill(vecServers.front(), SIGKILL);
    pid_t nRestarted = 0;
    const auto tpKilled = std::chrono::steady_clock::now();
    while (nRestarted == 0 && std::chrono::steady_clock::now() - tpKilled < std::chrono::seconds(6)) {
      for (pid_t nPid : ServersOn(strDatabaseDir)) {
        if (nPid != vecServers.front()) nRestarted = nPid;
      }
    }
    ASSERT_NE(0, nRestarted);
    // The gateway notes the server's pid just after it starts it; a kill -9 of the gateway
    // before that leaves a server that PR_SET_PDEATHSIG ends, unless it is stopped as here.
    const std::string strPidFile = strDataDir + "/run/mariadbd.pid";
    while (PidIn(strPidFile) != nRestarted && std::chrono::steady_clock::now() - tpKilled < std::chrono::seconds(6)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(nRestarted, PidIn(strPidFile));
    ::kill(nRestarted, SIGSTOP);
    const auto tpTerm = std::chrono::steady_clock::now();
    if (bKillGateway) {
      gateway.KillGatewayOnly();
      CKillableGateway next;
      ASSERT_TRUE(next.Spawn(strDataDir, dir.Path() + "/gateway.log", {}, strError)) << strError;
      ASSERT_TRUE(next.WaitListening(120, strError)) << strError;
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - tpTerm).count(), 15.0);
      EXPECT_EQ(200, CGatewayTestClient(next.Port()).Command("QUERY", "SELECT 1 AS one").m_nStatus);
      next.Stop();
    } else {
      const int nStatus = gateway.Stop();
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - tpTerm).count(), 10.0);
      EXPECT_TRUE(WIFEXITED(nStatus)) << nStatus;
    }
    CKillableGateway::ReapOrphans();
    EXPECT_TRUE(ServersOn(strDatabaseDir).empty()) << "a database server was left running";
  }
  // The log says what happened each time.
  std::ifstream log(dir.Path() + "/gateway.log");
  const std::string strLog((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, strLog.find("the database server ended unexpectedly (signal 9")) << strLog;
}

}  // namespace
