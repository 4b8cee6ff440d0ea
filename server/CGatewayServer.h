// The HTTP(S) side of the gateway: the command endpoint (POST on the post path), the file
// endpoint (GET under the data path), /healthz, error pages and the access log.
// Requests are served by a fixed pool of worker threads; Run blocks the calling thread until
// Stop is called from another thread, then waits for the requests in flight.
#pragma once

#include "CCommandHandler.h"
#include "CFileStore.h"
#include "CServerConfig.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

class CDbEngine;

class CGatewayServer {
public:
  CGatewayServer(const CServerConfig& config, CDbEngine& engine);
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

  // Asks Run to return; callable from any thread, also before Run has started (Run then
  // returns true at once).
  void Stop();

private:
  void Configure();

  CServerConfig m_config;
  CDbEngine& m_engine;
  CCommandHandler m_handler;
  CFileStore m_files;
  std::string m_strPostPath;
  std::string m_strDataPath;
  std::unique_ptr<httplib::Server> m_pServer;
  int m_nListenSocket = -1;
};
