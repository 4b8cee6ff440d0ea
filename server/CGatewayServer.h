// The gateway put together: the listening socket, the I/O loops that serve the connections
// (event-driven, Boost.Asio), the database sessions dealt out to those loops, the worker
// threads for the work that blocks, and the dispatcher that hands each request to the
// command endpoint, the file endpoint, /healthz or a mounted service. A connection reads
// each request whole before anything is done for it, so idle and slow connections hold no
// database session, and many more connections than sessions are served, in turn.
// Run blocks the calling thread until Stop is called from another thread, then finishes the
// requests in flight.
#pragma once

#include "CRequestDispatcher.h"

#include <memory>
#include <string>

class CDbEngine;
class CServerConfig;

class CGatewayServer {
public:
  CGatewayServer(const CServerConfig& config, CDbEngine& engine);
  // Commands run through fnCommand instead of the database (tests of the HTTP side).
  CGatewayServer(const CServerConfig& config, CDbEngine& engine, CRequestDispatcher::FnCommand fnCommand);
  ~CGatewayServer();
  CGatewayServer(const CGatewayServer&) = delete;
  CGatewayServer& operator=(const CGatewayServer&) = delete;

  // Creates the listening socket on the configured address and port (0: a free port).
  // Returns the port, or -1 with a message (TLS files unusable, port in use, bad address).
  int Bind(std::string& strError);

  // Serves until Stop; returns false when serving could not start.
  bool Run();

  // True while Run is serving.
  bool IsRunning() const;

  // True when Run ended with threads still waiting in a call to a stalled database: the
  // object must then not be destroyed; the process ends without it (std::_Exit).
  bool ThreadsLeftBehind() const;

  // Asks Run to return; callable from any thread, also before Run has started (Run then
  // returns true at once).
  void Stop();

private:
  struct CImpl;
  std::unique_ptr<CImpl> m_pImpl;
};
