// Decides what each complete request is by plain comparison of its path with the configured
// ones, and hands it to the handler of that path: the command endpoint (POST on the post
// path) to the command runner, files under the data path to the file endpoint, /healthz to
// the health check, and any other path to the service mounted at the longest prefix of it
// (Mount: a service of its own, such as an address-book protocol, plugs in here). Method
// checks of the gateway's own paths are made here; a mounted service checks its own.
// Unknown paths get a 404 page.
// Set up (SetCommandRunner, Mount) before serving; then Route and Handle only read the
// object's state, so any number may run at once, on the I/O threads.
#pragma once

#include "command/CCommandHandler.h"
#include "files/CFileEndpoint.h"
#include "http/CHttpExchange.h"
#include "http/CHttpHandler.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CDbEngine;
class CServerConfig;
class CWorkerPool;

class CRequestDispatcher : public CHttpHandler {
public:
  // Runs one command body; fills the reply; may watch the cancel link.
  using FnCommand = std::function<void(const std::string& strBody, CCommandReply& reply, CRequestCancel* pCancel)>;

  // The health check, the files and commands not given to a runner run on workers.
  // fnCommand empty: such commands run through CCommandHandler on engine.
  CRequestDispatcher(const CServerConfig& config, CDbEngine& engine, CWorkerPool& workers,
                     FnCommand fnCommand = FnCommand());

  // The command endpoint's handler (the runner on the database sessions); without one,
  // commands run blocking on the workers.
  void SetCommandRunner(const CHttpHandler* pRunner) { m_pRunner = pRunner; }
  // The health check's handler; without one, the check runs on the workers.
  void SetHealthCheck(const CHttpHandler* pHealth) { m_pHealth = pHealth; }

  // Hands every request whose path is strPrefix or lies below it to service, unless it is
  // one of the gateway's own paths; "/" takes every other path. The longest prefix wins.
  void Mount(const std::string& strPrefix, const CHttpHandler& service);

  // Routes the request in exchange (method and target set; the target is parsed here).
  // Returns true when a handler must work on it (m_eWork set); false when the answer is set.
  bool Route(const std::string& strTarget, CHttpExchange& exchange) const;

  // Routes the job's request and hands it to its handler (CHttpHandler's contract).
  bool Handle(const CHttpJob& job) const override;

  // The command path is shown as "<command>" (it may be a deployment secret), any other
  // path decoded and made printable.
  std::string LogPath(const std::string& strTarget) const override;

  // The command handler, or null when commands run through the function given instead.
  const CCommandHandler* Commands() const { return m_fnCommand ? nullptr : &m_handler; }

private:
  // The work of a routed request that runs blocking on a worker: the health check, and
  // commands without a runner.
  void RunOnWorker(CHttpExchange& exchange) const;

  CDbEngine& m_engine;
  CWorkerPool& m_workers;
  CCommandHandler m_handler;
  FnCommand m_fnCommand;
  const CHttpHandler* m_pRunner = nullptr;
  const CHttpHandler* m_pHealth = nullptr;
  CFileEndpoint m_files;
  std::string m_strPostPath;
  std::string m_strDataPath;
  std::vector<std::pair<std::string, const CHttpHandler*>> m_vecMounts;  // longest prefix first
};
