#include "CDavAsyncRead.h"

#include "../core/CIoLoop.h"
#include "../core/CServerLog.h"
#include "../db/CDbSession.h"
#include "../db/CDbSessionPool.h"
#include "../http/CHttpExchange.h"
#include "CCardDavContext.h"
#include "CDavAccounts.h"

#include <optional>

namespace {

// One statement on the session, its rows to a sink.
class CStep : public CDbAsyncStatement {
public:
  CStep(CDbConnection& connection, std::string strSql, CDbRowSink& sink)
      : m_connection(connection), m_strSql(std::move(strSql)), m_sink(sink) {}
  EWait Start() override { return m_connection.StartExecute(m_strSql, m_sink, m_result, m_error); }
  EWait Continue() override { return m_connection.ContinueExecute(); }
  void Abandon() override { m_connection.AbandonExecute(); }

private:
  CDbConnection& m_connection;
  std::string m_strSql;
  CDbRowSink& m_sink;
  CDbResult m_result;
  CDbError m_error;
};

// Keeps a small result whole.
class CRowsSink : public CDbRowSink {
public:
  void Columns(const std::vector<std::string>&) override {}
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override {
    std::vector<std::optional<std::string>> vecRow;
    for (std::size_t i = 0; i < m_nColumns; ++i)
      vecRow.push_back(ppValues[i] ? std::optional<std::string>(std::string(ppValues[i], pLengths[i])) : std::nullopt);
    m_rows.m_vecRows.push_back(std::move(vecRow));
    return true;
  }
  explicit CRowsSink(std::size_t nColumns) : m_nColumns(nColumns) {}
  CDbRows m_rows;

private:
  std::size_t m_nColumns;
};

const char kDavHeader[] = "DAV: 1, 3, addressbook, sync-collection\r\n";

}  // namespace

struct CDavAsyncRead::CState {
  CState(CHttpExchange& exchange, CDbConnection& connection) : m_ctx(exchange, connection) {}
  CCardDavService::CContext m_ctx;
  std::string m_strName;
  std::string m_strPassword;
  CRowsSink m_account{4};
  std::unique_ptr<CDavReads> m_pReads;
  std::vector<std::unique_ptr<CStep>> m_vecSteps;  // kept until the request ends
};

bool CDavAsyncRead::Takes(const CHttpExchange& exchange) { return CDavReads::IsRead(exchange.m_strMethod); }

void CDavAsyncRead::Start(const CCardDavService& service, const CHttpJob& job, CDbSession& session,
                          FnFallback fnFallback) {
  auto pRead = std::make_shared<CDavAsyncRead>(service, job, session, std::move(fnFallback));
  pRead->Begin();
}

CDavAsyncRead::CDavAsyncRead(const CCardDavService& service, const CHttpJob& job, CDbSession& session,
                             FnFallback fnFallback)
    : m_service(service),
      m_job(job),
      m_session(session),
      m_fnFallback(std::move(fnFallback)),
      m_pState(std::make_unique<CState>(job.Exchange(), session.Connection())) {}

CDavAsyncRead::~CDavAsyncRead() {
  // The request's state first, then what it left free goes back (the answer is sent by now
  // or on its way, in blocks of its own).
  m_pState.reset();
  if (m_bLarge) CCardDavService::GiveBackMemory();
}

void CDavAsyncRead::Run(std::string strSql, CDbRowSink& sink, const char*, std::function<void()> fnNext) {
  if (!m_session.Connection().IsReadyNow()) {
    Fallback();
    return;
  }
  m_pState->m_vecSteps.push_back(std::make_unique<CStep>(m_session.Connection(), std::move(strSql), sink));
  auto self = shared_from_this();
  m_session.Run(*m_pState->m_vecSteps.back(), [self, fnNext = std::move(fnNext)](const char* pszFailure) {
    if (pszFailure || !self->m_session.Connection().ExecuteSucceeded()) {
      self->Fallback();
      return;
    }
    fnNext();
  });
}

void CDavAsyncRead::RunTolerant(std::string strSql, CDbRowSink& sink, std::function<void(bool bOk)> fnNext) {
  // A failure here goes to the worker path too, which answers without the state if it must.
  Run(std::move(strSql), sink, "keeping a sync state", [fnNext = std::move(fnNext)] { fnNext(true); });
}

void CDavAsyncRead::Fallback() {
  if (CServerLog::IsEnabled(CServerLog::ELevel::Debug))
    CServerLog::Debug("dav: " + m_job.Exchange().m_strMethod + " goes on on a worker");
  // The answer may hold a part of a multistatus: the worker path starts from nothing.
  CHttpExchange& exchange = m_job.Exchange();
  exchange.m_strExtraFields.clear();
  exchange.m_strAnswer.clear();
  m_fnFallback(m_session);
}

void CDavAsyncRead::Finish() {
  // Read now: once the answer is handed back, the exchange is the connection's again.
  m_bLarge = CCardDavService::IsLarge(m_job.Exchange());
  if (CServerLog::IsEnabled(CServerLog::ELevel::Debug))
    CServerLog::Debug("dav: " + m_job.Exchange().m_strMethod + " served on its loop");
  m_service.m_sessions.Release(m_session);
  m_job.Done();
}

void CDavAsyncRead::Begin() {
  CHttpExchange& exchange = m_job.Exchange();
  CState& state = *m_pState;
  state.m_ctx.m_target = CCardDavService::Parse(exchange.m_strPath);
  const auto eKind = state.m_ctx.m_target.m_eKind;
  const std::string& strMethod = exchange.m_strMethod;
  const bool bShape = (strMethod == "PROPFIND" && eKind != CCardDavService::ETarget::None) ||
                      ((strMethod == "GET" || strMethod == "HEAD") && eKind == CCardDavService::ETarget::Card) ||
                      (strMethod == "REPORT" && eKind == CCardDavService::ETarget::Book);
  if (!bShape || !m_service.m_accounts.Readable(std::string(exchange.Field("Authorization")), m_job.Peer(),
                                                state.m_strName, state.m_strPassword)) {
    Fallback();
    return;
  }
  Run(CDavAccounts::LookupSql(state.m_strName), state.m_account, "finding the account", [this] { Authenticated(); });
}

void CDavAsyncRead::Authenticated() {
  CState& state = *m_pState;
  CCardDavService::CContext& ctx = state.m_ctx;
  if (!m_service.m_accounts.CheckRemembered(state.m_strName, state.m_strPassword, state.m_account.m_rows, ctx.m_user) ||
      CCardDavService::Scope(ctx) == CCardDavService::ETarget::None) {
    Fallback();
    return;
  }
  m_job.Exchange().m_strExtraFields = kDavHeader;
  state.m_pReads = std::make_unique<CDavReads>(m_service, ctx, *this, [this] { Finish(); });
  if (!state.m_pReads->Prepare()) return Finish();  // answered: a body that does not read
  if (!state.m_pReads->Light()) return Fallback();
  state.m_pReads->Run();
}
