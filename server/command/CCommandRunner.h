// The command endpoint's work on one request: the posted body is read and checked on the
// connection's loop (one that is refused is answered without the database), then the
// command waits for a database session (CDbSessionPool) and its statement runs on the
// session's loop without blocking, usually the connection's own. What cannot run so (a
// table description, a statement around which the session is reset, a connection to open
// again, a body over 64 KiB) runs blocking on a worker thread, with the session lent to it.
// The reply becomes the request's answer (an HTML page for every failure).
// Shared by all connections; the handler, pool and workers must outlive it.
#pragma once

#include "../http/CHttpHandler.h"

#include <memory>

class CCommandHandler;
class CDbSession;
class CDbSessionPool;
class CWorkerPool;
struct CCommandReply;
struct CHttpExchange;

class CCommandRunner : public CHttpHandler {
public:
  CCommandRunner(const CCommandHandler& commands, CDbSessionPool& sessions, CWorkerPool& workers);

  // Runs the command in the request's body (a POST on the command path).
  bool Handle(const CHttpJob& job) const override;

  // Makes a command's reply the request's answer (its texts are moved).
  static void TakeReply(CHttpExchange& exchange, CCommandReply& reply);

private:
  struct CRun;

  // Once the command has a session: on the session's loop, or on a worker for RunBlocking.
  void OnSession(CDbSession& session, const std::shared_ptr<CRun>& pRun) const;
  void EndStatement(CDbSession& session, const std::shared_ptr<CRun>& pRun, const char* pszFailure) const;
  void RunBlocking(CDbSession& session, const std::shared_ptr<CRun>& pRun) const;
  static void Answer(const std::shared_ptr<CRun>& pRun);

  const CCommandHandler& m_commands;
  CDbSessionPool& m_sessions;
  CWorkerPool& m_workers;
};
