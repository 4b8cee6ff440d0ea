#include "CPrivateDbServer.h"

#include "../core/CServerConfig.h"
#include "../core/CServerLog.h"
#include "../core/CStopRequest.h"

#include <pwd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

const char* const kProgram = "/usr/sbin/mariadbd";
// The system tables, as the server package's own installer makes them (without the help
// texts and the sys schema, which the gateway does not use).
const char* const kSystemTableFiles[] = {
    "/usr/share/mysql/mysql_system_tables.sql",
    "/usr/share/mysql/mysql_performance_tables.sql",
    "/usr/share/mysql/mysql_system_tables_data.sql",
};
const char* const kWorkerAccount = "'corvinadex_gw'@'localhost'";
const char* const kSqlMode =
    "STRICT_TRANS_TABLES,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION";
constexpr int kBootstrapTimeoutSec = 600;
// Crash recovery after a power cut may take a while on a large folder.
constexpr int kReadyTimeoutSec = 600;
// A clean stop of the server takes well under a second; one that is still starting (or
// recovering) may not heed the request, and is killed after this long, which its files
// survive as they survive a power cut. The whole stop of the gateway stays within 10 s.
constexpr int kStopGraceSec = 4;
// The same for a server that an earlier gateway left running.
constexpr int kLeftoverGraceSec = 5;

std::string CurrentUserName() {
  std::vector<char> vecBuffer(16384);
  passwd entry{};
  passwd* pResult = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, vecBuffer.data(), vecBuffer.size(), &pResult) != 0 || !pResult)
    return std::string();
  return pResult->pw_name ? pResult->pw_name : std::string();
}

// A value between single quotes in SQL text.
std::string Quote(const std::string& strValue) {
  std::string strOut = "'";
  for (char c : strValue) {
    if (c == '\'' || c == '\\') strOut += '\\';
    strOut += c;
  }
  return strOut + "'";
}

std::string RandomPassword() {
  std::random_device random;
  static const char kHex[] = "0123456789abcdef";
  std::string strOut;
  for (int i = 0; i < 40; ++i) strOut += kHex[random() & 15u];
  return strOut;
}


}  // namespace

const char* CPrivateDbServer::ServerProgram() { return kProgram; }

std::string CPrivateDbServer::LogErrors() const { return CDbServerProcess::LogErrors(m_folder.ErrorLog()); }

bool CPrivateDbServer::Bootstrap(const std::string& strDir, const CServerConfig& config, std::string& strError) {
  const std::string strUser = CurrentUserName();
  std::string strSql = "create database if not exists mysql;\nuse mysql;\n";
  // The folder owner's account, let in by the server only for this operating-system user.
  strSql += "SET @auth_root_socket=" + Quote(strUser) + ";\n";
  for (const char* pszFile : kSystemTableFiles) {
    std::ifstream file(pszFile, std::ios::binary);
    if (!file) {
      strError = std::string("cannot read ") + pszFile + " (is the mariadb-server package installed?)";
      return false;
    }
    std::ostringstream stream;
    stream << file.rdbuf();
    strSql += stream.str() + "\n";
  }
  const std::string strSqlFile = m_folder.TmpDir() + "/bootstrap.sql";
  {
    std::ofstream file(strSqlFile, std::ios::binary | std::ios::trunc);
    file << strSql;
    if (!file) {
      strError = "cannot write " + strSqlFile;
      return false;
    }
  }
  CDbServerProcess::CLaunch launch;
  launch.m_strProgram = kProgram;
  launch.m_strLogPath = m_folder.ErrorLog();
  launch.m_strPidFile = m_folder.BootstrapPidFile();
  launch.m_vecArgs = {"--no-defaults", "--bootstrap", "--datadir=" + strDir, "--tmpdir=" + m_folder.TmpDir(),
                      "--log-error=" + m_folder.ErrorLog(), "--log-warnings=0", "--enforce-storage-engine=",
                      "--max-allowed-packet=8M", "--net-buffer-length=16K",
                      "--innodb-buffer-pool-size=" + config.m_strBufferPool, "--innodb-log-file-size=32M",
                      "--innodb-flush-log-at-trx-commit=1", "--character-set-server=utf8mb4",
                      "--collation-server=utf8mb4_unicode_ci"};
  if (::geteuid() == 0) launch.m_vecArgs.push_back("--user=root");
  const bool bOk = CDbServerProcess::RunToEnd(launch, strSqlFile, kBootstrapTimeoutSec, strError);
  ::unlink(strSqlFile.c_str());
  if (!bOk) strError = "the database server could not set up " + strDir + ": " + strError + LogErrors();
  return bOk;
}

bool CPrivateDbServer::WaitUntilReady(int nTimeoutSec, std::string& strError) {
  CDbSettings probe = m_owner;
  probe.m_nConnectTimeoutSec = 2;
  probe.m_nReadTimeoutSec = 10;
  const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSec);
  CDbError error;
  while (std::chrono::steady_clock::now() < tpDeadline) {
    if (CStopRequest::IsRequested()) {
      strError = "the gateway was asked to stop while the database server started";
      return false;
    }
    if (!m_process.IsRunning()) {
      strError = "the database server ended while it started (" + m_process.LastEnd() + "; see " +
                 m_folder.ErrorLog() + ")" + LogErrors();
      return false;
    }
    CDbConnection connection(probe);
    if (connection.Open(error, false)) return true;
    CStopRequest::SleepFor(std::chrono::milliseconds(50));
  }
  strError = "the database server did not answer within " + std::to_string(nTimeoutSec) + " s (last error: " +
             error.m_strMessage + "; see " + m_folder.ErrorLog() + ")";
  return false;
}

bool CPrivateDbServer::SetUpWorkerAccount(const std::string& strDatabase, std::string& strError) {
  CDbConnection owner(m_owner);
  CDbError error;
  const std::string strPassword = RandomPassword();
  // strDatabase is an identifier checked by the configuration (letters, digits, _).
  const std::string aStatements[] = {
      std::string("CREATE USER IF NOT EXISTS ") + kWorkerAccount + " IDENTIFIED BY " + Quote(strPassword),
      std::string("ALTER USER ") + kWorkerAccount + " IDENTIFIED BY " + Quote(strPassword),
      "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE ON `" + strDatabase + "`.* TO " + kWorkerAccount,
  };
  CDbRows rows;
  for (const std::string& strSql : aStatements) {
    if (!owner.Execute(strSql, rows, error)) {
      strError = "cannot set up the gateway's database account: " + error.m_strMessage;
      return false;
    }
  }
  m_worker.m_strPassword = strPassword;
  return true;
}

bool CPrivateDbServer::Start(const CServerConfig& config, std::string& strError) {
  Stop();
  if (!m_folder.Lock(strError)) return false;
  auto fnFail = [&]() {
    m_process.Stop(kStopGraceSec);
    m_folder.Unlock();
    return false;
  };
  if (m_folder.SocketPath().size() >= sizeof(sockaddr_un::sun_path)) {
    strError = "the data folder's path is too long for the database server's socket (" + m_folder.SocketPath() +
               " has more than " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes); choose a shorter --data-dir";
    return fnFail();
  }
  if (::access(kProgram, X_OK) != 0) {
    strError = std::string("the database server program ") + kProgram +
               " cannot be run (is the mariadb-server-core package installed?)";
    return fnFail();
  }
  const std::string strUser = CurrentUserName();
  if (strUser.empty()) {
    strError = "the gateway's operating-system account has no name; the database server cannot let it in";
    return fnFail();
  }
  for (const auto& pair : {std::make_pair(m_folder.PidFile(), m_folder.DatabaseDir()),
                           std::make_pair(m_folder.BootstrapPidFile(), m_folder.DatabaseDir() + ".new")}) {
    std::string strLog;
    if (!CDbServerProcess::EndLeftover(pair.first, "--datadir=" + pair.second, kLeftoverGraceSec, strLog)) {
      strError = "data folder " + m_folder.Base() + " is in use by another gateway: " + strLog;
      return fnFail();
    }
    if (!strLog.empty()) CServerLog::Warning(strLog);
  }
  if (!m_folder.Prepare([&](const std::string& strDir, std::string& strStepError) {
        return Bootstrap(strDir, config, strStepError);
      }, strError)) {
    return fnFail();
  }

  m_owner = CDbSettings();
  m_owner.m_strSocket = m_folder.SocketPath();
  m_owner.m_strUser = strUser;
  m_owner.m_nConnectTimeoutSec = config.m_nDbConnectTimeoutSec;
  m_worker = m_owner;
  m_worker.m_strUser = "corvinadex_gw";
  m_worker.m_strDatabase = config.m_strDbName;
  m_worker.m_nReadTimeoutSec = config.m_nDbReadTimeoutSec;
  m_worker.m_nWriteTimeoutSec = config.m_nDbWriteTimeoutSec;
  m_worker.m_dMaxStatementTimeSec = config.m_dMaxStatementTimeSec;
  m_worker.m_bServerDefaultsFit = true;

  // A statement may be as large as the largest body (a record with its photo).
  const std::size_t nPacket = std::min<std::size_t>(
      std::max<std::size_t>(64u * 1024u * 1024u, config.m_nMaxBody + 1024u * 1024u), 1024u * 1024u * 1024u);
  char szStatementTime[64];
  std::snprintf(szStatementTime, sizeof szStatementTime, "--max-statement-time=%.3f", config.m_dMaxStatementTimeSec);
  CDbServerProcess::CLaunch launch;
  launch.m_strProgram = kProgram;
  launch.m_strLogPath = m_folder.ErrorLog();
  launch.m_strPidFile = m_folder.PidFile();
  launch.m_vecArgs = {
      "--no-defaults",
      "--datadir=" + m_folder.DatabaseDir(),
      // Reached only through its socket in the data folder: no TCP port at all.
      "--skip-networking",
      "--socket=" + m_folder.SocketPath(),
      "--pid-file=" + m_folder.PidFile(),
      "--tmpdir=" + m_folder.TmpDir(),
      "--log-error=" + m_folder.ErrorLog(),
      // SQL never reaches files: an empty folder of its own, and no LOAD DATA LOCAL.
      "--secure-file-priv=" + m_folder.SecureDir(),
      "--local-infile=0",
      "--symbolic-links=0",
      "--skip-name-resolve",
      "--character-set-server=utf8mb4",
      "--collation-server=utf8mb4_unicode_ci",
      // The workers' session settings are the server's own, so a reset session keeps them.
      std::string("--sql-mode=") + kSqlMode,
      szStatementTime,
      "--max-allowed-packet=" + std::to_string(nPacket),
      "--max-connections=" + std::to_string(std::max(151, config.m_nThreads * 2 + 20)),
      // Tables only with the engine that survives a crash and keeps its rows on disk: others
      // are refused (NO_ENGINE_SUBSTITUTION), and partitions, which could name one, are off.
      "--default-storage-engine=InnoDB",
      "--enforce-storage-engine=InnoDB",
      "--partition=OFF",
      "--innodb-buffer-pool-size=" + config.m_strBufferPool,
      "--innodb-log-file-size=32M",
      // A desktop's footprint: of the server's own defaults, these three take memory at
      // start whatever the book holds (measured: 99 MB for an empty book, 58 MB without
      // them). A log buffer of 2M still takes a record with its photo in a few writes;
      // the MyISAM key cache serves no table (every table is InnoDB), the Aria page cache
      // only the system tables and the temporary tables of large sorts.
      "--innodb-log-buffer-size=2M",
      "--key-buffer-size=64K",
      "--aria-pagecache-buffer-size=8M",
      // Every acknowledged commit is on disk, and pages survive a torn write.
      "--innodb-flush-log-at-trx-commit=1",
      "--innodb-doublewrite=1",
      "--innodb-file-per-table=1",
  };
  if (::geteuid() == 0) launch.m_vecArgs.push_back("--user=root");
  ::unlink(m_folder.SocketPath().c_str());
  if (!m_process.Start(launch, strError)) return fnFail();
  if (!WaitUntilReady(kReadyTimeoutSec, strError)) return fnFail();
  if (!SetUpWorkerAccount(config.m_strDbName, strError)) return fnFail();
  m_process.EnableRestarts();
  m_bStarted = true;
  CServerLog::Info("private database server ready on " + m_folder.SocketPath());
  return true;
}

void CPrivateDbServer::Stop() {
  m_process.Stop(kStopGraceSec);
  if (m_bStarted) CServerLog::Info("private database server stopped");
  m_bStarted = false;
  m_folder.Unlock();
}
