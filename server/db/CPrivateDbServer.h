// The gateway's own MariaDB server in its data folder (the default database): prepares the
// folder (CDataFolder), starts mariadbd on a socket inside it with no TCP port and with
// settings for durability (every commit on disk before it is acknowledged), supervises it
// (CDbServerProcess) and stops it.
// Two accounts: the folder owner's account, which the server lets in only for the same
// operating-system user (socket authentication, no password), sets up the schema; the
// workers use an account limited to the address-book database, whose password is made anew
// at every start and kept in memory only.
// Start and Stop on the main thread; the settings are plain values afterwards.
#pragma once

#include "CDataFolder.h"
#include "CDbConnection.h"
#include "CDbServerProcess.h"

#include <string>

class CServerConfig;

class CPrivateDbServer {
public:
  explicit CPrivateDbServer(const std::string& strDataDir) : m_folder(strDataDir) {}
  ~CPrivateDbServer() { Stop(); }
  CPrivateDbServer(const CPrivateDbServer&) = delete;
  CPrivateDbServer& operator=(const CPrivateDbServer&) = delete;

  // Locks the folder, ends a server an earlier gateway left running, prepares (or moves
  // over) the database folder, starts the server, waits until it answers and sets up the
  // workers' account. Returns false with a message for the operator; the server is then
  // stopped again and the folder unlocked.
  bool Start(const CServerConfig& config, std::string& strError);
  void Stop();

  // The workers' connections and the owner's (schema set-up, statement kills).
  const CDbSettings& WorkerSettings() const { return m_worker; }
  const CDbSettings& OwnerSettings() const { return m_owner; }
  const CDataFolder& Folder() const { return m_folder; }
  const CDbServerProcess& Process() const { return m_process; }

  static const char* ServerProgram();

private:
  bool Bootstrap(const std::string& strDir, const CServerConfig& config, std::string& strError);
  bool WaitUntilReady(int nTimeoutSec, std::string& strError);
  bool SetUpWorkerAccount(const std::string& strDatabase, std::string& strError);
  std::string LogErrors() const;

  CDataFolder m_folder;
  CDbServerProcess m_process;
  CDbSettings m_owner;
  CDbSettings m_worker;
  bool m_bStarted = false;
};
