// Decides what each complete request is (a command, the health check, a file, or an error
// page) by plain comparison of its path with the configured ones, and does the work of the
// first three on a database worker thread: the command through CCommandHandler (or the
// function given instead), the health check through the worker's own database connection,
// files through CFileStore. Route is called on connection threads and Run on workers; both
// only read the object's state, so any number may run at once.
#pragma once

#include "CCommandHandler.h"
#include "CFileStore.h"
#include "CHttpExchange.h"

#include <functional>
#include <string>

class CDbEngine;
class CServerConfig;

class CRequestDispatcher {
public:
  // Runs one command body; fills the reply; may watch the cancel link.
  using FnCommand = std::function<void(const std::string& strBody, CCommandReply& reply, CRequestCancel* pCancel)>;

  // fnCommand empty: commands run through CCommandHandler on engine.
  CRequestDispatcher(const CServerConfig& config, CDbEngine& engine, FnCommand fnCommand = FnCommand());

  // Routes the request in exchange (method and target set; the target is parsed here).
  // Returns true when a worker must run it (m_eWork set); false when the answer is set.
  bool Route(const std::string& strTarget, CHttpExchange& exchange) const;

  // Does the work of a routed request and sets its answer. On a worker thread.
  void Run(CHttpExchange& exchange) const;

  // How a request target is shown in the access log: the command path as "<command>" (it
  // may be a deployment secret), any other path decoded and made printable.
  std::string LogPath(const std::string& strTarget) const;

  // Sets an error page with the reason as the answer.
  static void SetPage(CHttpExchange& exchange, int nStatus, const std::string& strReason);

  // Makes a command's reply the answer (its texts are moved).
  static void TakeReply(CHttpExchange& exchange, CCommandReply& reply);

  // The command handler, or null when commands run through the function given instead.
  const CCommandHandler* Commands() const { return m_fnCommand ? nullptr : &m_handler; }

private:
  CDbEngine& m_engine;
  CCommandHandler m_handler;
  FnCommand m_fnCommand;
  CFileStore m_files;
  std::string m_strPostPath;
  std::string m_strDataPath;
};
