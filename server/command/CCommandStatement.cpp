#include "CCommandStatement.h"

#include "CCommandReply.h"
#include "../db/CDbEngine.h"
#include "CJsonReply.h"
#include "CJsonRowWriter.h"
#include "../core/CRequestCancel.h"
#include "../core/CServerLog.h"

#include <errmsg.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// Keeps the first value of a result and counts its rows, within the row bound.
class CFirstValueSink : public CDbRowSink {
public:
  explicit CFirstValueSink(std::uint64_t nMaxRows) : m_nMaxRows(nMaxRows) {}
  void Columns(const std::vector<std::string>& vecNames) override { m_nColumns = vecNames.size(); }
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override {
    if (m_nRows >= m_nMaxRows) {
      m_bExceeded = true;
      return false;
    }
    if (m_nRows == 0 && m_nColumns > 0 && ppValues[0]) m_strFirst = std::string(ppValues[0], pLengths[0]);
    ++m_nRows;
    return true;
  }
  const std::optional<std::string>& First() const { return m_strFirst; }
  bool Exceeded() const { return m_bExceeded; }

private:
  std::uint64_t m_nMaxRows;
  std::size_t m_nColumns = 0;
  std::uint64_t m_nRows = 0;
  std::optional<std::string> m_strFirst;
  bool m_bExceeded = false;
};

// While a statement runs, a cancel of its request kills it over a connection of the
// cancelling thread's own; afterwards a late cancel does nothing. No lock is held while the
// kill travels: the statement may end meanwhile, and its connection then waits until the
// kill has been answered (AfterKill) before it takes another statement the kill could hit.
class CStatementCancel {
public:
  CStatementCancel(CDbEngine& engine, const CDbConnection& connection, CRequestCancel* pCancel)
      : m_pCancel(pCancel), m_pState(std::make_shared<CState>()) {
    if (!m_pCancel) return;
    m_pState->m_pEngine = &engine;
    m_pState->m_pConnection = &connection;
    std::shared_ptr<CState> pState = m_pState;
    m_pCancel->OnCancel([pState] {
      unsigned long nId = 0;
      {
        std::lock_guard<std::mutex> lock(pState->m_mutex);
        if (!pState->m_bActive) return;
        pState->m_bKilling = true;
        nId = pState->m_pConnection->ServerThreadId();
      }
      std::string strError;
      if (nId != 0 && !pState->m_pEngine->KillQuery(nId, strError))
        CServerLog::Warning("cannot stop the statement of a client that went away: " + strError);
      std::function<void()> fnSettled;
      {
        std::lock_guard<std::mutex> lock(pState->m_mutex);
        pState->m_bKilling = false;
        fnSettled = std::move(pState->m_fnSettled);
        pState->m_fnSettled = nullptr;
      }
      pState->m_cv.notify_all();
      if (fnSettled) fnSettled();
    });
  }
  ~CStatementCancel() { Detach(); }
  CStatementCancel(const CStatementCancel&) = delete;
  CStatementCancel& operator=(const CStatementCancel&) = delete;

  // The statement has ended: a cancel from now on sends no kill. Never waits.
  void Detach() {
    if (!m_pCancel) return;
    {
      std::lock_guard<std::mutex> lock(m_pState->m_mutex);
      m_pState->m_bActive = false;
    }
    m_pCancel->OnCancel({});
    m_pCancel = nullptr;
  }

  // True when no kill is on its way; else false, and fnSettled runs on the thread that sent
  // the kill once it has been answered.
  bool AfterKill(std::function<void()> fnSettled) {
    std::lock_guard<std::mutex> lock(m_pState->m_mutex);
    if (!m_pState->m_bKilling) return true;
    m_pState->m_fnSettled = std::move(fnSettled);
    return false;
  }

  // Waits until a kill on its way has been answered; for threads that may block.
  void WaitForKill() {
    std::unique_lock<std::mutex> lock(m_pState->m_mutex);
    m_pState->m_cv.wait(lock, [this] { return !m_pState->m_bKilling; });
  }

private:
  struct CState {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bActive = true;
    bool m_bKilling = false;
    std::function<void()> m_fnSettled;
    CDbEngine* m_pEngine = nullptr;
    const CDbConnection* m_pConnection = nullptr;
  };
  CRequestCancel* m_pCancel;
  std::shared_ptr<CState> m_pState;
};

}  // namespace

struct CCommandStatement::CState {
  CState(CDbEngine& engine, CSqlGuard::EKind eKind, const std::string& strSql, CDbConnection& connection,
         CRequestCancel* pCancel)
      : m_engine(engine), m_eKind(eKind), m_strSql(strSql), m_connection(connection), m_pCancel(pCancel) {
    const CReplyLimits& limits = engine.ReplyLimits();
    if (eKind == CSqlGuard::EKind::Query) m_writer.emplace(limits.m_nMaxRows, limits.m_nMaxBytes);
    else m_first.emplace(limits.m_nMaxRows);
  }

  CDbRowSink& Sink() { return m_writer ? static_cast<CDbRowSink&>(*m_writer) : *m_first; }

  CDbEngine& m_engine;
  const CSqlGuard::EKind m_eKind;
  const std::string& m_strSql;
  CDbConnection& m_connection;
  CRequestCancel* const m_pCancel;
  std::optional<CJsonRowWriter> m_writer;  // QUERY
  std::optional<CFirstValueSink> m_first;  // the other kinds
  std::optional<CStatementCancel> m_cancel;
  CDbResult m_result;
  CDbError m_error;
  bool m_bOk = false;
};

CCommandStatement::CCommandStatement(CDbEngine& engine, CSqlGuard::EKind eKind, const std::string& strSql,
                                     CDbConnection& connection, CRequestCancel* pCancel)
    : m_pState(std::make_unique<CState>(engine, eKind, strSql, connection, pCancel)) {}

CCommandStatement::~CCommandStatement() = default;

void CCommandStatement::Begin() { m_pState->m_cancel.emplace(m_pState->m_engine, m_pState->m_connection, m_pState->m_pCancel); }

bool CCommandStatement::EndsUnrun() {
  CState& state = *m_pState;
  if (!state.m_pCancel || !state.m_pCancel->IsCancelled()) return false;
  // The client went away before the statement started: it is not run at all.
  state.m_bOk = false;
  state.m_error = {0, "cancelled", false};
  return true;
}

void CCommandStatement::Run() {
  CState& state = *m_pState;
  if (EndsUnrun()) return;
  Begin();
  state.m_bOk = state.m_connection.Execute(state.m_strSql, state.Sink(), state.m_result, state.m_error);
  state.m_cancel->Detach();
  // The caller may run its next statement on the connection at once: a kill must be done.
  state.m_cancel->WaitForKill();
}

CCommandStatement::EWait CCommandStatement::Ended(EWait eWait) {
  if (eWait != EWait::Done) return eWait;
  CState& state = *m_pState;
  state.m_bOk = state.m_connection.ExecuteSucceeded();
  state.m_cancel->Detach();
  return EWait::Done;
}

CCommandStatement::EWait CCommandStatement::Start() {
  CState& state = *m_pState;
  if (EndsUnrun()) return EWait::Done;
  Begin();
  return Ended(state.m_connection.StartExecute(state.m_strSql, state.Sink(), state.m_result, state.m_error));
}

CCommandStatement::EWait CCommandStatement::Continue() { return Ended(m_pState->m_connection.ContinueExecute()); }

void CCommandStatement::Abandon() {
  CState& state = *m_pState;
  state.m_connection.AbandonExecute();
  state.m_bOk = false;
  if (state.m_cancel) state.m_cancel->Detach();
}

bool CCommandStatement::AfterKill(std::function<void()> fnSettled) {
  CState& state = *m_pState;
  return !state.m_cancel || state.m_cancel->AfterKill(std::move(fnSettled));
}

bool CCommandStatement::MayRunAgain() const {
  const CState& state = *m_pState;
  // "Gone away" means the statement never reached the server, so running it again is safe;
  // a connection lost during the statement is not (it may have run).
  return !state.m_bOk && state.m_error.m_nCode == CR_SERVER_GONE_ERROR && state.m_result.m_nRows == 0 &&
         !(state.m_pCancel && state.m_pCancel->IsCancelled());
}

void CCommandStatement::Finish(CCommandReply& reply) {
  CState& state = *m_pState;
  const CReplyLimits& limits = state.m_engine.ReplyLimits();
  if (!state.m_bOk) {
    reply.SetDbError(state.m_error, state.m_engine, state.m_pCancel);
    return;
  }
  if (state.m_writer) {
    if (state.m_writer->Exceeded() != CJsonRowWriter::ELimit::None)
      reply.SetTooLarge(state.m_writer->Exceeded() == CJsonRowWriter::ELimit::Rows, limits);
    else reply.SetJson(state.m_writer->Finish());
    return;
  }
  if (state.m_first->Exceeded()) reply.SetTooLarge(true, limits);
  else if (state.m_eKind == CSqlGuard::EKind::Count) reply.SetJson(CJsonReply::Total(state.m_first->First()));
  else reply.SetJson(CJsonReply::Affected(state.m_result.m_nAffected));
}
