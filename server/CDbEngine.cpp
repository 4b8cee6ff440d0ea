#include "CDbEngine.h"

#include "CServerConfig.h"

#include <mysql.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct CThreadSlot {
  std::unique_ptr<CDbConnection> m_pConnection;
  bool m_bThreadInit = false;
  ~CThreadSlot() {
    m_pConnection.reset();
    if (m_bThreadInit) mysql_thread_end();
  }
};

thread_local CThreadSlot t_slot;

bool MakeFolder(const std::string& strPath, std::string& strError) {
  std::error_code ec;
  std::filesystem::create_directories(strPath, ec);
  if (ec) {
    strError = "cannot create folder " + strPath + ": " + ec.message();
    return false;
  }
  if (!std::filesystem::is_directory(strPath, ec)) {
    strError = strPath + " is not a folder";
    return false;
  }
  if (::access(strPath.c_str(), R_OK | W_OK | X_OK) != 0) {
    strError = "cannot use folder " + strPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

CDbEngine::~CDbEngine() { Stop(); }

bool CDbEngine::Start(const CServerConfig& config, std::string& strError) {
  m_settings = CDbSettings();
  m_settings.m_strDatabase = config.m_strDbName;
  m_settings.m_bEmbedded = !config.IsServerMode();
  m_settings.m_strHost = config.m_strDbHost;
  m_settings.m_nPort = config.m_nDbPort;
  m_settings.m_strSocket = config.m_strDbSocket;
  m_settings.m_strUser = config.m_strDbUser;
  m_settings.m_strPassword = config.m_strDbPassword;
  m_settings.m_nConnectTimeoutSec = config.m_nDbConnectTimeoutSec;

  std::error_code ec;
  const std::string strBase = std::filesystem::absolute(config.m_strDataDir, ec).lexically_normal().string();
  if (ec) {
    strError = "cannot use data folder " + config.m_strDataDir + ": " + ec.message();
    return false;
  }
  const std::string strDataDir = strBase + "/mariadb";
  const std::string strSecureDir = strBase + "/secure-files";
  const std::string strTmpDir = strBase + "/tmp";
  for (const std::string& strPath : {strBase, strDataDir, strSecureDir, strTmpDir}) {
    std::string strFolderError;
    if (!MakeFolder(strPath, strFolderError)) {
      strError = "unusable data folder: " + strFolderError;
      return false;
    }
  }
  m_strErrorLog = strBase + "/mariadb.err";

  // One gateway per data folder: the embedded server cannot share its files.
  m_nLockFd = ::open((strBase + "/gateway.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_nLockFd < 0) {
    strError = "unusable data folder: cannot create " + strBase + "/gateway.lock: " + std::strerror(errno);
    return false;
  }
  if (::flock(m_nLockFd, LOCK_EX | LOCK_NB) != 0) {
    strError = "data folder " + strBase + " is in use by another gateway";
    ::close(m_nLockFd);
    m_nLockFd = -1;
    return false;
  }

  m_vecArgs = {
      "corvinadex-server",
      "--no-defaults",
      "--datadir=" + strDataDir,
      "--tmpdir=" + strTmpDir,
      "--log-error=" + m_strErrorLog,
      // SQL never reaches files: an empty folder of our own, and no LOAD DATA LOCAL.
      "--secure-file-priv=" + strSecureDir,
      "--local-infile=0",
      "--symbolic-links=0",
      "--skip-grant-tables",
      "--character-set-server=utf8mb4",
      "--collation-server=utf8mb4_unicode_ci",
      "--sql-mode=STRICT_TRANS_TABLES,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION",
  };
  if (m_settings.m_bEmbedded) {
    // A statement may be as large as the largest body (a record with its photo).
    const std::size_t nPacket = std::max<std::size_t>(64u * 1024u * 1024u, config.m_nMaxBody + 1024u * 1024u);
    m_vecArgs.push_back("--max-allowed-packet=" + std::to_string(std::min<std::size_t>(nPacket, 1024u * 1024u * 1024u)));
    m_vecArgs.insert(m_vecArgs.end(), {
        "--default-storage-engine=InnoDB",
        "--innodb-buffer-pool-size=" + config.m_strBufferPool,
        "--innodb-log-file-size=16M",
        "--innodb-flush-log-at-trx-commit=1",
        "--innodb-file-per-table=1",
        "--innodb-doublewrite=1",
    });
  } else {
    // The in-process server is not used in server mode; keep it as small as it gets.
    m_vecArgs.insert(m_vecArgs.end(), {
        "--innodb=OFF",
        "--default-storage-engine=Aria",
        "--default-tmp-storage-engine=Aria",
    });
  }
  m_vecArgv.clear();
  for (std::string& strArg : m_vecArgs) m_vecArgv.push_back(&strArg[0]);
  m_vecArgv.push_back(nullptr);
  static char szGroupServer[] = "corvinadex_embedded";
  static char* apszGroups[] = {szGroupServer, nullptr};
  if (mysql_library_init(static_cast<int>(m_vecArgs.size()), m_vecArgv.data(), apszGroups) != 0) {
    strError = "the embedded database did not start in " + strDataDir + " (see " + m_strErrorLog +
               "); another gateway may be using this data folder";
    return false;
  }
  m_bStarted = true;
  return true;
}

void CDbEngine::Stop() {
  if (m_bStarted) {
    m_bStarted = false;
    mysql_library_end();
  }
  if (m_nLockFd >= 0) {
    ::close(m_nLockFd);
    m_nLockFd = -1;
  }
}

CDbConnection& CDbEngine::ThreadConnection() {
  if (!t_slot.m_bThreadInit) {
    mysql_thread_init();
    t_slot.m_bThreadInit = true;
  }
  if (!t_slot.m_pConnection) t_slot.m_pConnection = std::make_unique<CDbConnection>(m_settings);
  return *t_slot.m_pConnection;
}
