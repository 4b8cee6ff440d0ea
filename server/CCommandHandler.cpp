#include "CCommandHandler.h"

#include "CCommandBody.h"
#include "CDbEngine.h"
#include "CErrorPage.h"
#include "CJsonReply.h"
#include "CJsonRowWriter.h"
#include "CRequestCancel.h"
#include "CServerLog.h"
#include "CSqlGuard.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The statement time bound: MariaDB's ER_STATEMENT_TIMEOUT and MySQL's ER_QUERY_TIMEOUT.
constexpr unsigned int kStatementTimeout = 1969;
constexpr unsigned int kMySqlQueryTimeout = 3024;

void SetError(CCommandReply& reply, int nStatus, const std::string& strTitle,
              const std::string& strReason, const std::string& strOutcome) {
  reply.m_nStatus = nStatus;
  reply.m_strContentType = "text/html; charset=utf-8";
  reply.m_strBody = CErrorPage::Build(strTitle, strReason);
  reply.m_strOutcome = strOutcome;
}

void SetJson(CCommandReply& reply, std::string strJson) {
  reply.m_nStatus = 200;
  reply.m_strContentType = "application/json; charset=utf-8";
  reply.m_strBody = std::move(strJson);
  reply.m_strOutcome = "ok";
}

void SetCancelled(CCommandReply& reply) {
  // Nobody reads this answer; the status tells the access log what happened.
  SetError(reply, 499, "Request cancelled", "The client went away; the statement was stopped.", "cancelled");
}

std::string TrimBlanks(const std::string& strText) {
  const char* pszBlank = " \t\r\n";
  const auto nBegin = strText.find_first_not_of(pszBlank);
  if (nBegin == std::string::npos) return std::string();
  return strText.substr(nBegin, strText.find_last_not_of(pszBlank) - nBegin + 1);
}

std::string Seconds(double dSeconds) {
  char szText[32];
  std::snprintf(szText, sizeof szText, "%g", dSeconds);
  return szText;
}

void SetDbError(CCommandReply& reply, const CDbError& error, const CDbEngine& engine,
                const CRequestCancel* pCancel) {
  if (pCancel && pCancel->IsCancelled()) {
    SetCancelled(reply);
    return;
  }
  if (error.m_bConnection) {
    CServerLog::Error("database unavailable: error " + std::to_string(error.m_nCode));
    SetError(reply, 503, "Database unavailable",
             "The database cannot be reached at the moment. Please try again later.",
             "db-unavailable");
    return;
  }
  if (error.m_nCode == kStatementTimeout || error.m_nCode == kMySqlQueryTimeout) {
    SetError(reply, 504, "Statement took too long",
             "The statement ran longer than this gateway allows (" + Seconds(engine.MaxStatementTimeSec()) +
                 " s) and was stopped.",
             "statement-timeout");
    return;
  }
  // The database's own message goes to the user; it may quote values, so only the code is logged.
  SetError(reply, 400, "Statement rejected by the database", error.m_strMessage,
           "db-error " + std::to_string(error.m_nCode));
}

void SetTooLarge(CCommandReply& reply, CJsonRowWriter::ELimit eLimit, const CReplyLimits& limits) {
  const std::string strReason =
      eLimit == CJsonRowWriter::ELimit::Rows
          ? "The result has more than " + std::to_string(limits.m_nMaxRows) +
                " rows, more than this gateway answers at once. Ask for fewer rows (for example with LIMIT)."
          : "The result is larger than " + std::to_string(limits.m_nMaxBytes) +
                " bytes, more than this gateway answers at once. Ask for fewer rows or columns.";
  SetError(reply, 413, "Result too large", strReason, "result-too-large");
}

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
// engine's own; afterwards a late cancel does nothing, so it can never hit the next
// statement on the same connection.
class CStatementCancel {
public:
  CStatementCancel(CDbEngine& engine, const CDbConnection& connection, CRequestCancel* pCancel)
      : m_pCancel(pCancel) {
    if (!m_pCancel) return;
    m_pState = std::make_shared<CState>();
    m_pState->m_pEngine = &engine;
    m_pState->m_pConnection = &connection;
    std::shared_ptr<CState> pState = m_pState;
    m_pCancel->OnCancel([pState] {
      // Held while the kill is sent: the statement cannot end and the next one start meanwhile.
      std::lock_guard<std::mutex> lock(pState->m_mutex);
      if (!pState->m_bActive) return;
      const unsigned long nId = pState->m_pConnection->ServerThreadId();
      std::string strError;
      if (nId != 0 && !pState->m_pEngine->KillQuery(nId, strError))
        CServerLog::Warning("cannot stop the statement of a client that went away: " + strError);
    });
  }
  ~CStatementCancel() {
    if (!m_pCancel) return;
    {
      std::lock_guard<std::mutex> lock(m_pState->m_mutex);
      m_pState->m_bActive = false;
    }
    m_pCancel->OnCancel({});
  }
  CStatementCancel(const CStatementCancel&) = delete;
  CStatementCancel& operator=(const CStatementCancel&) = delete;

private:
  struct CState {
    std::mutex m_mutex;
    bool m_bActive = true;
    CDbEngine* m_pEngine = nullptr;
    const CDbConnection* m_pConnection = nullptr;
  };
  CRequestCancel* m_pCancel;
  std::shared_ptr<CState> m_pState;
};

}  // namespace

void CCommandHandler::Handle(const std::string& strBody, CCommandReply& reply, CRequestCancel* pCancel) const {
  reply = CCommandReply();
  reply.m_strKind = "-";
  try {
    CCommandBody body;
    std::string strError;
    if (!body.Parse(strBody, strError)) {
      SetError(reply, 400, "Malformed command", strError, "bad-body");
      return;
    }
    CSqlGuard::EKind eKind;
    if (!CSqlGuard::ParseKind(body.m_strFindType, eKind)) {
      SetError(reply, 400, "Unknown command kind",
               "The command kind must be QUERY, COUNT, INSERT, DELETE or TABLEINFO.", "bad-kind");
      return;
    }
    reply.m_strKind = CSqlGuard::KindName(eKind);
    if (pCancel && pCancel->IsCancelled()) {
      SetCancelled(reply);
      return;
    }
    CDbConnection& connection = m_engine.ThreadConnection();

    if (eKind == CSqlGuard::EKind::TableInfo) {
      const std::string strTable = TrimBlanks(body.m_strFindSqlQuery);
      if (strTable.empty() || strTable == "NONE") {
        SetError(reply, 400, "Malformed command", "TABLEINFO needs a table name.", "bad-body");
        return;
      }
      std::vector<CColumnInfo> vecColumns;
      CDbError error;
      if (!connection.DescribeTable(strTable, vecColumns, error)) {
        SetDbError(reply, error, m_engine, pCancel);
        return;
      }
      SetJson(reply, CJsonReply::TableInfo(vecColumns));
      return;
    }

    std::string strReason;
    // Only a statement that can read or keep session state needs a clean session, and a
    // reset after it; the others can neither see nor leave anything, and skip the cost.
    bool bSessionState = true;
    if (!CSqlGuard::Check(eKind, body.m_strFindSqlQuery, strReason, bSessionState)) {
      SetError(reply, 403, "Statement refused", strReason, "refused");
      return;
    }
    if (CServerLog::IsEnabled(CServerLog::ELevel::Debug))
      CServerLog::Debug(std::string(reply.m_strKind) + " " + CSqlGuard::MaskLiterals(body.m_strFindSqlQuery));

    const CReplyLimits& limits = m_engine.ReplyLimits();
    CDbResult result;
    CDbError error;
    if (bSessionState && !connection.CleanSession(error)) {
      SetDbError(reply, error, m_engine, pCancel);
      return;
    }
    bool bOk = false;
    {
      CStatementCancel cancel(m_engine, connection, pCancel);
      if (eKind == CSqlGuard::EKind::Query) {
        CJsonRowWriter writer(limits.m_nMaxRows, limits.m_nMaxBytes);
        bOk = connection.Execute(body.m_strFindSqlQuery, writer, result, error);
        if (bOk && writer.Exceeded() != CJsonRowWriter::ELimit::None) SetTooLarge(reply, writer.Exceeded(), limits);
        else if (bOk) SetJson(reply, writer.Finish());
      } else {
        CFirstValueSink sink(limits.m_nMaxRows);
        bOk = connection.Execute(body.m_strFindSqlQuery, sink, result, error);
        if (bOk && sink.Exceeded()) SetTooLarge(reply, CJsonRowWriter::ELimit::Rows, limits);
        else if (bOk && eKind == CSqlGuard::EKind::Count) SetJson(reply, CJsonReply::Total(sink.First()));
        else if (bOk) SetJson(reply, CJsonReply::Affected(result.m_nAffected));
      }
    }
    // What the statement left in the session is dropped before any other request sees it.
    if (bSessionState) connection.ResetSession();
    if (!bOk) SetDbError(reply, error, m_engine, pCancel);
  } catch (const std::exception& e) {
    CServerLog::Error(std::string("command failed: ") + e.what());
    SetError(reply, 500, "Internal error", "The gateway could not answer this command.", "internal");
  }
}
