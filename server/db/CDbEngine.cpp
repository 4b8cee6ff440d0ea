#include "CDbEngine.h"

#include "CPrivateDbServer.h"
#include "../core/CServerConfig.h"

#include <mysql.h>

#include <atomic>

namespace {

std::atomic<std::uint64_t> g_nGenerations{0};

struct CThreadSlot {
  std::unique_ptr<CDbConnection> m_pConnection;
  const CDbEngine* m_pEngine = nullptr;
  std::uint64_t m_nGeneration = 0;
};

thread_local CThreadSlot t_slot;
// The connection a thread sends its statement kills over, apart from its own for statements.
thread_local CThreadSlot t_control;

}  // namespace

CDbEngine::CDbEngine() = default;

CDbEngine::~CDbEngine() { Stop(); }

bool CDbEngine::Start(const CServerConfig& config, std::string& strError) {
  Stop();
  // Once, before any worker thread: the client library's global set-up is not thread-safe.
  if (mysql_library_init(0, nullptr, nullptr) != 0) {
    strError = "the database client library could not be set up";
    return false;
  }
  m_bLibrary = true;
  m_nGeneration = ++g_nGenerations;
  m_strErrorLog.clear();
  m_limits.m_nMaxRows = config.m_nMaxRows;
  m_limits.m_nMaxBytes = config.m_nMaxReply;
  if (config.IsServerMode()) {
    m_settings = CDbSettings();
    m_settings.m_strDatabase = config.m_strDbName;
    m_settings.m_strHost = config.m_strDbHost;
    m_settings.m_nPort = config.m_nDbPort;
    m_settings.m_strSocket = config.m_strDbSocket;
    m_settings.m_strUser = config.m_strDbUser;
    m_settings.m_strPassword = config.m_strDbPassword;
    m_settings.m_nConnectTimeoutSec = config.m_nDbConnectTimeoutSec;
    m_settings.m_nReadTimeoutSec = config.m_nDbReadTimeoutSec;
    m_settings.m_nWriteTimeoutSec = config.m_nDbWriteTimeoutSec;
    m_settings.m_dMaxStatementTimeSec = config.m_dMaxStatementTimeSec;
    m_setup = m_settings;
    return true;
  }
  auto pPrivate = std::make_unique<CPrivateDbServer>(config.m_strDataDir);
  if (!pPrivate->Start(config, strError)) return false;
  m_settings = pPrivate->WorkerSettings();
  m_setup = pPrivate->OwnerSettings();
  m_setup.m_strDatabase = config.m_strDbName;
  m_strErrorLog = pPrivate->Folder().ErrorLog();
  m_pPrivate = std::move(pPrivate);
  return true;
}

void CDbEngine::Stop() {
  // Connections of the calling thread belong to this run.
  if (t_slot.m_pEngine == this) t_slot = CThreadSlot();
  if (t_control.m_pEngine == this) t_control = CThreadSlot();
  if (m_pPrivate) {
    m_pPrivate->Stop();
    m_pPrivate.reset();
  }
  if (m_bLibrary) {
    m_bLibrary = false;
    mysql_library_end();
  }
}

void CDbEngine::StopServer() {
  if (m_pPrivate) m_pPrivate->Stop();
}

CDbConnection& CDbEngine::ThreadConnection() {
  if (!t_slot.m_pConnection || t_slot.m_pEngine != this || t_slot.m_nGeneration != m_nGeneration) {
    t_slot.m_pConnection = std::make_unique<CDbConnection>(m_settings);
    t_slot.m_pEngine = this;
    t_slot.m_nGeneration = m_nGeneration;
  }
  return *t_slot.m_pConnection;
}

bool CDbEngine::KillQuery(unsigned long nServerThreadId, std::string& strError) {
  // Each cancelling thread has a connection of its own: no kill waits for another's round
  // trip, and none holds a lock while it travels.
  if (!t_control.m_pConnection || t_control.m_pEngine != this || t_control.m_nGeneration != m_nGeneration) {
    CDbSettings settings = m_settings;
    // A kill must come soon or not at all: the statement is bounded anyway.
    settings.m_nReadTimeoutSec = settings.m_nConnectTimeoutSec;
    settings.m_nWriteTimeoutSec = settings.m_nConnectTimeoutSec;
    t_control.m_pConnection = std::make_unique<CDbConnection>(settings);
    t_control.m_pEngine = this;
    t_control.m_nGeneration = m_nGeneration;
  }
  CDbRows rows;
  CDbError error;
  if (!t_control.m_pConnection->Execute("KILL QUERY " + std::to_string(nServerThreadId), rows, error)) {
    strError = error.m_strMessage;
    return false;
  }
  return true;
}
