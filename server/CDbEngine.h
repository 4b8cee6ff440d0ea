// The database library for the whole process: starts the embedded MariaDB server in its
// data folder (or prepares remote connections in server mode), hands every worker thread
// its own connection, and shuts the library down at the end.
// Start must run before any other thread exists and Stop after every worker has ended.
#pragma once

#include "CDbConnection.h"

#include <string>
#include <vector>

class CServerConfig;

class CDbEngine {
public:
  CDbEngine() = default;
  ~CDbEngine();
  CDbEngine(const CDbEngine&) = delete;
  CDbEngine& operator=(const CDbEngine&) = delete;

  // Prepares the folders (embedded mode: <data-dir>/mariadb, an empty folder for
  // secure_file_priv and a temporary folder), locks the data folder against a second
  // gateway and starts the library. Returns false with a message for the operator when a
  // folder is unusable or in use, or the database does not start. After a failed library
  // start the process must end without running Stop (the library's state is unknown).
  bool Start(const CServerConfig& config, std::string& strError);

  // Ends the library; connections of ended threads are already closed.
  void Stop();

  const CDbSettings& Settings() const { return m_settings; }

  // The calling thread's own connection (opened lazily, closed when the thread ends).
  // Valid only between Start and Stop.
  CDbConnection& ThreadConnection();

  // Path of the embedded server's error log (empty in server mode).
  const std::string& ErrorLogPath() const { return m_strErrorLog; }

private:
  bool m_bStarted = false;
  int m_nLockFd = -1;  // holds the data folder's lock for the process's life
  CDbSettings m_settings;
  std::string m_strErrorLog;
  std::vector<std::string> m_vecArgs;  // kept alive: the library may refer to them
  std::vector<char*> m_vecArgv;
};
