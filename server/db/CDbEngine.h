// The database side of the whole process: starts the gateway's private database server in
// its data folder (or, in server mode, prepares connections to the configured server),
// hands every worker thread its own connection, stops statements on request, and stops the
// private server at the end.
// Start and Stop on one thread, Start before the workers run and Stop after they ended;
// ThreadConnection and KillQuery from any thread in between.
#pragma once

#include "CDbConnection.h"

#include <cstdint>
#include <memory>
#include <string>

class CPrivateDbServer;
class CServerConfig;

// The bounds of one command's answer, from the settings.
struct CReplyLimits {
  std::uint64_t m_nMaxRows = 100000;
  std::size_t m_nMaxBytes = 64u * 1024u * 1024u;
};

class CDbEngine {
public:
  CDbEngine();
  ~CDbEngine();
  CDbEngine(const CDbEngine&) = delete;
  CDbEngine& operator=(const CDbEngine&) = delete;

  // Server mode: only settles the connection settings. Otherwise: locks the data folder
  // against a second gateway, prepares it (a new folder is set up, one of an earlier
  // version moved over) and starts the private server. Returns false with a message for
  // the operator when a folder is unusable or in use, or the database does not start.
  bool Start(const CServerConfig& config, std::string& strError);

  // Stops the private server cleanly; connections of ended threads are already closed.
  void Stop();
  // Stops only the private server (SIGTERM, killed after a grace), for a process that ends
  // while threads are still inside the client library: the library is left as it is.
  void StopServer();

  // The workers' connection settings.
  const CDbSettings& Settings() const { return m_settings; }
  // The settings for the schema set-up at start: the private server's owner account (no
  // statement time bound), in server mode the same as Settings.
  const CDbSettings& SetupSettings() const { return m_setup; }
  bool IsPrivateServer() const { return m_pPrivate != nullptr; }
  const CReplyLimits& ReplyLimits() const { return m_limits; }
  // The statement time bound in seconds, for the texts of the pages.
  double MaxStatementTimeSec() const { return m_settings.m_dMaxStatementTimeSec; }

  // The calling thread's own connection (opened lazily, closed when the thread ends).
  // Valid only between Start and Stop.
  CDbConnection& ThreadConnection();

  // Stops the statement that runs on the connection with the server id nServerThreadId,
  // over a connection of the calling thread's own (kept for the thread's life), blocking
  // that thread for the round trip. Returns false with the reason when the kill could not
  // be sent. Safe from any thread; never from an I/O thread.
  bool KillQuery(unsigned long nServerThreadId, std::string& strError);

  // Path of the private server's log (empty in server mode).
  const std::string& ErrorLogPath() const { return m_strErrorLog; }

private:
  std::unique_ptr<CPrivateDbServer> m_pPrivate;
  CDbSettings m_settings;
  CDbSettings m_setup;
  CReplyLimits m_limits;
  std::string m_strErrorLog;
  std::uint64_t m_nGeneration = 0;  // tells thread connections of an earlier start apart
  bool m_bLibrary = false;
};
