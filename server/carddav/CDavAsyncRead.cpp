#include "CDavAsyncRead.h"

#include "../core/CIoLoop.h"
#include "../core/CServerLog.h"
#include "../db/CDbSession.h"
#include "../db/CDbSessionPool.h"
#include "../http/CHttpExchange.h"
#include "CCardDavContext.h"
#include "CDavAccounts.h"
#include "CDavCardStore.h"
#include "CDavSyncState.h"
#include "CDavXml.h"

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

const char kXmlType[] = "application/xml; charset=utf-8";
const char kDavHeader[] = "DAV: 1, 3, addressbook, sync-collection\r\n";

}  // namespace

struct CDavAsyncRead::CState {
  CState(CHttpExchange& exchange, CDbConnection& connection) : m_ctx(exchange, connection) {}
  CCardDavService::CContext m_ctx;
  std::string m_strName;
  std::string m_strPassword;
  CRowsSink m_account{4};
  CRowsSink m_counters{3};
  CDavSyncState m_state;   // the book's, read first
  CDavSyncState m_pruned;
  CDavSyncState m_since;
  std::size_t m_nSeen = 0;  // changes reported, against the client's limit
  bool m_bTruncated = false;
  std::uint32_t m_nLastNode = 0;
  std::uint64_t m_nLastVersion = 0;
  std::optional<CDavCardSink> m_cards;
  CDavDetailsMap m_details;
  std::optional<CDavDetailsSink> m_detailsSink;
  CDavMultistatus m_out;
  std::vector<std::unique_ptr<CStep>> m_vecSteps;  // kept until the request ends
  std::vector<std::pair<std::string, std::string>> m_vecHrefNames;
  std::vector<std::string> m_vecAnswered;
  bool m_bFound = false;
  bool m_bVersion4 = false;
};

bool CDavAsyncRead::Takes(const CHttpExchange& exchange) {
  const std::string& strMethod = exchange.m_strMethod;
  return strMethod == "PROPFIND" || strMethod == "REPORT" || strMethod == "GET" || strMethod == "HEAD";
}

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

void CDavAsyncRead::Run(std::string strSql, CDbRowSink& sink, std::function<void()> fnNext) {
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

void CDavAsyncRead::AnswerMultistatus() {
  CHttpExchange& exchange = m_job.Exchange();
  exchange.m_nStatus = 207;
  exchange.m_strContentType = kXmlType;
  exchange.m_strAnswer = m_pState->m_out.Take();
  exchange.m_strOutcome = "ok";
  Finish();
}

void CDavAsyncRead::Begin() {
  CHttpExchange& exchange = m_job.Exchange();
  CState& state = *m_pState;
  state.m_ctx.m_target = CCardDavService::Parse(exchange.m_strPath);
  const auto eKind = state.m_ctx.m_target.m_eKind;
  const std::string& strMethod = exchange.m_strMethod;
  const bool bShape = (strMethod == "PROPFIND" && eKind != CCardDavService::ETarget::None &&
                       eKind != CCardDavService::ETarget::Card) ||
                      ((strMethod == "GET" || strMethod == "HEAD") && eKind == CCardDavService::ETarget::Card) ||
                      (strMethod == "REPORT" && eKind == CCardDavService::ETarget::Book);
  if (!bShape || !m_service.m_accounts.Readable(std::string(exchange.Field("Authorization")), m_job.Peer(),
                                                state.m_strName, state.m_strPassword)) {
    Fallback();
    return;
  }
  Run(CDavAccounts::LookupSql(state.m_strName), state.m_account, [this] { Authenticated(); });
}

void CDavAsyncRead::Authenticated() {
  CState& state = *m_pState;
  CCardDavService::CContext& ctx = state.m_ctx;
  if (!m_service.m_accounts.CheckRemembered(state.m_strName, state.m_strPassword, state.m_account.m_rows, ctx.m_user) ||
      CCardDavService::Scope(ctx) == CCardDavService::ETarget::None) {
    Fallback();
    return;
  }
  CHttpExchange& exchange = m_job.Exchange();
  exchange.m_strExtraFields = kDavHeader;
  if (exchange.m_strMethod == "PROPFIND") return Propfind();
  if (exchange.m_strMethod != "REPORT") return Get();
  std::string strReason;
  if (!CDavXml::ReadReport(exchange.m_strBody, ctx.m_request, strReason)) return Fallback();
  const std::string& strVersion = ctx.m_request.m_strAddressVersion;
  state.m_bVersion4 = (strVersion.empty() ? std::string(exchange.Field("Accept")) : strVersion).find("4.0") !=
                      std::string::npos;
  if (ctx.m_request.m_eKind == CDavRequest::EKind::Multiget) return Multiget();
  if (ctx.m_request.m_eKind == CDavRequest::EKind::SyncCollection && !ctx.m_request.m_bAddressData)
    return SyncCollection();
  Fallback();
}

void CDavAsyncRead::Propfind() {
  CState& state = *m_pState;
  CCardDavService::CContext& ctx = state.m_ctx;
  CHttpExchange& exchange = m_job.Exchange();
  std::string strReason;
  if (!CDavXml::ReadPropfind(exchange.m_strBody, ctx.m_request, strReason)) return Fallback();
  const bool bChildren = exchange.Field("Depth") != "0";
  const auto eKind = ctx.m_target.m_eKind;
  auto fnAnswer = [this] { AnswerMultistatus(); };
  if (eKind == CCardDavService::ETarget::Root || eKind == CCardDavService::ETarget::Principal) {
    state.m_out.BeginResponse(eKind == CCardDavService::ETarget::Principal ? ctx.m_strPrincipal
                              : exchange.m_strPath == "/"                  ? std::string("/")
                                                                           : std::string(CCardDavService::kRoot));
    m_service.CollectionProps(ctx, state.m_out, eKind, state.m_state);
    state.m_out.EndResponse();
    return fnAnswer();
  }
  Run(CDavCardStore::CountersSql(ctx.m_user.m_nUserId), state.m_counters, [this, bChildren, eKind, fnAnswer] {
    CState& stateCtag = *m_pState;
    CCardDavService::CContext& ctxCtag = stateCtag.m_ctx;
    CDavCardStore::ReadCounters(stateCtag.m_counters.m_rows, stateCtag.m_state, stateCtag.m_pruned);
    const bool bHome = eKind == CCardDavService::ETarget::Home;
    stateCtag.m_out.BeginResponse(bHome ? ctxCtag.m_strHome : ctxCtag.m_strBook);
    m_service.CollectionProps(ctxCtag, stateCtag.m_out, eKind, stateCtag.m_state);
    stateCtag.m_out.EndResponse();
    if (bHome && bChildren) {
      stateCtag.m_out.BeginResponse(ctxCtag.m_strBook);
      m_service.CollectionProps(ctxCtag, stateCtag.m_out, CCardDavService::ETarget::Book, stateCtag.m_state);
      stateCtag.m_out.EndResponse();
    }
    if (bHome || !bChildren) return fnAnswer();
    stateCtag.m_cards.emplace(false, [this](CDavCard& card) {
      m_service.CardProps(m_pState->m_ctx, m_pState->m_out, card, false);
    });
    Run(CDavCardStore::ListSql(ctxCtag.m_user.m_nUserId), *stateCtag.m_cards, fnAnswer);
  });
}

void CDavAsyncRead::Get() {
  CState& state = *m_pState;
  CCardDavService::CContext& ctx = state.m_ctx;
  const std::string strName = ctx.m_target.m_strName;
  state.m_bVersion4 = m_job.Exchange().Field("Accept").find("4.0") != std::string::npos;
  state.m_cards.emplace(true, [this, strName](CDavCard& card) {
    if (m_pState->m_bFound || CDavCardStore::NameOf(card.m_strHref, card.m_record.CLSID) != strName) return;
    m_pState->m_bFound = true;
    CCardDavService::AnswerCard(m_job.Exchange(), card, m_pState->m_bVersion4);
  }, &state.m_details);
  // The card's More details first, then the card, which takes them along.
  state.m_detailsSink.emplace(state.m_details);
  const std::uint32_t nUserId = ctx.m_user.m_nUserId;
  Run(CDavCardStore::DetailsByNamesSql(nUserId, {strName}), *state.m_detailsSink, [this, nUserId, strName] {
    Run(CDavCardStore::FetchByNamesSql(nUserId, {strName}), *m_pState->m_cards, [this] {
      if (!m_pState->m_bFound) m_pState->m_ctx.SetPage(404, "There is no such card.", "not-found");
      Finish();
    });
  });
}

void CDavAsyncRead::Multiget() {
  CState& state = *m_pState;
  CCardDavService::CContext& ctx = state.m_ctx;
  std::vector<std::string> vecNames;
  CCardDavService::MultigetNames(ctx, vecNames, state.m_vecHrefNames);
  auto fnAnswer = [this] {
    CCardDavService::MultigetMissing(m_pState->m_out, m_pState->m_vecHrefNames, m_pState->m_vecAnswered);
    AnswerMultistatus();
  };
  if (vecNames.empty()) return fnAnswer();
  std::vector<std::string> vecSorted = vecNames;
  std::sort(vecSorted.begin(), vecSorted.end());
  state.m_cards.emplace(true, [this, vecSorted = std::move(vecSorted)](CDavCard& card) {
    const std::string strName = CDavCardStore::NameOf(card.m_strHref, card.m_record.CLSID);
    if (!std::binary_search(vecSorted.begin(), vecSorted.end(), strName)) return;
    m_service.CardProps(m_pState->m_ctx, m_pState->m_out, card, m_pState->m_bVersion4);
    m_pState->m_vecAnswered.push_back(strName);
  }, &state.m_details);
  state.m_detailsSink.emplace(state.m_details);
  const std::uint32_t nUserId = ctx.m_user.m_nUserId;
  Run(CDavCardStore::DetailsByNamesSql(nUserId, vecNames), *state.m_detailsSink,
      [this, nUserId, vecNames = std::move(vecNames), fnAnswer] {
        Run(CDavCardStore::FetchByNamesSql(nUserId, vecNames), *m_pState->m_cards, fnAnswer);
      });
}

void CDavAsyncRead::SyncCollection() {
  CState& state = *m_pState;
  // The counters are read first: a change that commits meanwhile is reported (again) next time.
  Run(CDavCardStore::CountersSql(state.m_ctx.m_user.m_nUserId), state.m_counters, [this] {
    CState& stateRead = *m_pState;
    CCardDavService::CContext& ctx = stateRead.m_ctx;
    CDavCardStore::ReadCounters(stateRead.m_counters.m_rows, stateRead.m_state, stateRead.m_pruned);
    bool bInitial = false;
    if (!CCardDavService::SinceToken(ctx, stateRead.m_state, stateRead.m_pruned, bInitial, stateRead.m_since))
      return Finish();  // answered with its condition
    const std::size_t nLimit = ctx.m_request.m_nLimit;
    stateRead.m_cards.emplace(false, [this, nLimit](CDavCard& card) {
      CState& stateCard = *m_pState;
      if (nLimit > 0 && ++stateCard.m_nSeen > nLimit) {
        stateCard.m_bTruncated = true;
        return;
      }
      stateCard.m_nLastNode = card.m_nNode;
      stateCard.m_nLastVersion = card.m_nVersion;
      if (card.m_bDeleted) stateCard.m_out.StatusResponse(stateCard.m_ctx.CardHref(card), 404);
      else m_service.CardProps(stateCard.m_ctx, stateCard.m_out, card, stateCard.m_bVersion4);
    });
    const std::uint32_t nUserId = ctx.m_user.m_nUserId;
    const std::string strSql = bInitial ? CDavCardStore::ListSql(nUserId, nLimit)
                                        : CDavCardStore::ChangesSql(nUserId, stateRead.m_since, stateRead.m_state, nLimit);
    Run(strSql, *stateRead.m_cards, [this] {
      CState& stateDone = *m_pState;
      CDavSyncState next = stateDone.m_state;
      if (stateDone.m_bTruncated) {
        stateDone.m_out.StatusResponse(stateDone.m_ctx.m_strBook, 507);
        next = stateDone.m_since.CutAt(stateDone.m_state, stateDone.m_nLastNode, stateDone.m_nLastVersion);
      }
      stateDone.m_out.SyncToken(next.Token());
      AnswerMultistatus();
    });
  });
}
