#include "CCommandRunner.h"

#include "../core/CIoLoop.h"
#include "../core/CServerLog.h"
#include "../core/CWorkerPool.h"
#include "../db/CDbSession.h"
#include "../db/CDbSessionPool.h"
#include "../http/CHttpExchange.h"
#include "../http/CHttpJob.h"
#include "CCommandHandler.h"
#include "CCommandReply.h"
#include "CCommandStatement.h"

#include <boost/asio/post.hpp>

#include <exception>
#include <memory>
#include <optional>

namespace {

// Command bodies up to this size are read and checked on the loop; larger ones (a record
// with its photo) on a worker, so that the loop goes on serving its other connections.
constexpr std::size_t kLoopCommandBody = 64u * 1024u;

void SetInternal(CCommandReply& reply, const char* pszWhat) {
  CServerLog::Error(std::string("command failed: ") + pszWhat);
  reply.SetError(500, "Internal error", "The gateway could not answer this command.", "internal");
}

}  // namespace

// One command on its way: the job, what was read of it, and its statement while it runs.
struct CCommandRunner::CRun {
  explicit CRun(const CHttpJob& job) : m_job(job) {}
  CHttpJob m_job;
  CCommandPlan m_plan;
  bool m_bPrepared = false;  // m_plan is read and checked
  CCommandReply m_reply;
  std::optional<CCommandStatement> m_statement;  // while it runs without blocking
};

CCommandRunner::CCommandRunner(const CCommandHandler& commands, CDbSessionPool& sessions, CWorkerPool& workers)
    : m_commands(commands), m_sessions(sessions), m_workers(workers) {}

void CCommandRunner::TakeReply(CHttpExchange& exchange, CCommandReply& reply) {
  exchange.m_nStatus = reply.m_nStatus;
  exchange.m_strContentType = std::move(reply.m_strContentType);
  exchange.m_strAnswer = std::move(reply.m_strBody);
  exchange.m_strKind = reply.m_strKind.empty() ? "-" : reply.m_strKind;
  exchange.m_strOutcome = reply.m_strOutcome.empty() ? "-" : reply.m_strOutcome;
}

bool CCommandRunner::Handle(const CHttpJob& job) const {
  CHttpExchange& exchange = job.Exchange();
  auto pRun = std::make_shared<CRun>(job);
  if (exchange.m_strBody.size() <= kLoopCommandBody) {
    pRun->m_bPrepared = true;
    if (!m_commands.Prepare(exchange.m_strBody, pRun->m_plan, pRun->m_reply)) {
      // Malformed or refused: answered without the database.
      TakeReply(exchange, pRun->m_reply);
      return false;
    }
  }
  m_sessions.Run(job.Loop(), job.PeerEntry(), [this, pRun](CDbSession& session) { OnSession(session, pRun); });
  return true;
}

void CCommandRunner::Answer(const std::shared_ptr<CRun>& pRun) {
  TakeReply(pRun->m_job.Exchange(), pRun->m_reply);
  pRun->m_job.Done();
}

void CCommandRunner::OnSession(CDbSession& session, const std::shared_ptr<CRun>& pRun) const {
  CHttpExchange& exchange = pRun->m_job.Exchange();
  if (exchange.m_cancel->IsCancelled()) {
    // The client left while the request waited for a session: nothing is run for it.
    m_sessions.Release(session);
    exchange.m_strOutcome = "client-gone";
    pRun->m_job.Done();
    return;
  }
  if (!pRun->m_bPrepared || !pRun->m_plan.IsPlainStatement() || !session.Connection().IsReadyNow()) {
    RunBlocking(session, pRun);
    return;
  }
  pRun->m_statement.emplace(m_commands.Engine(), pRun->m_plan.m_eKind, pRun->m_plan.m_strStatement,
                            session.Connection(), &*exchange.m_cancel);
  CDbSession* pSession = &session;
  session.Run(*pRun->m_statement,
              [this, pSession, pRun](const char* pszFailure) { EndStatement(*pSession, pRun, pszFailure); });
}

void CCommandRunner::EndStatement(CDbSession& session, const std::shared_ptr<CRun>& pRun,
                                  const char* pszFailure) const {
  if (pszFailure) {
    SetInternal(pRun->m_reply, pszFailure);
  } else if (pRun->m_statement->MayRunAgain()) {
    // The connection had gone away before the statement reached the database (its server
    // was restarted, say): a worker opens a new one and runs the statement there.
    pRun->m_statement.reset();
    RunBlocking(session, pRun);
    return;
  } else {
    try {
      pRun->m_statement->Finish(pRun->m_reply);
    } catch (const std::exception& e) {
      SetInternal(pRun->m_reply, e.what());
    }
  }
  // The session takes its next statement once no kill of this one can reach it any more;
  // the answer need not wait for that.
  CDbSession* pSession = &session;
  CDbSessionPool* pPool = &m_sessions;
  const bool bFree = pRun->m_statement->AfterKill([pSession, pPool] {
    boost::asio::post(pSession->Loop().Context(), [pSession, pPool] { pPool->Release(*pSession); });
  });
  pRun->m_statement.reset();
  if (bFree) m_sessions.Release(session);
  Answer(pRun);
}

void CCommandRunner::RunBlocking(CDbSession& session, const std::shared_ptr<CRun>& pRun) const {
  session.Lend();
  CDbSession* pSession = &session;
  m_workers.Submit([this, pSession, pRun] {
    CHttpExchange& exchange = pRun->m_job.Exchange();
    const CCommandHandler& commands = m_commands;
    if (pRun->m_bPrepared || commands.Prepare(exchange.m_strBody, pRun->m_plan, pRun->m_reply))
      commands.Run(pRun->m_plan, pSession->Connection(), pRun->m_reply, &*exchange.m_cancel);
    // The session goes back to its loop, where the next job may take it.
    CDbSessionPool* pPool = &m_sessions;
    boost::asio::post(pSession->Loop().Context(), [pSession, pPool] {
      pSession->Return();
      pPool->Release(*pSession);
    });
    Answer(pRun);
  });
}
