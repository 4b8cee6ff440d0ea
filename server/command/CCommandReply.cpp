#include "CCommandReply.h"

#include "../db/CDbEngine.h"
#include "../http/CErrorPage.h"
#include "../core/CRequestCancel.h"
#include "../core/CServerLog.h"

#include <cstdio>

namespace {

// The statement time bound: MariaDB's ER_STATEMENT_TIMEOUT and MySQL's ER_QUERY_TIMEOUT.
constexpr unsigned int kStatementTimeout = 1969;
constexpr unsigned int kMySqlQueryTimeout = 3024;

std::string Seconds(double dSeconds) {
  char szText[32];
  std::snprintf(szText, sizeof szText, "%g", dSeconds);
  return szText;
}

}  // namespace

void CCommandReply::SetJson(std::string strJson) {
  m_nStatus = 200;
  m_strContentType = "application/json; charset=utf-8";
  m_strBody = std::move(strJson);
  m_strOutcome = "ok";
}

void CCommandReply::SetError(int nStatus, const std::string& strTitle, const std::string& strReason,
                             const std::string& strOutcome) {
  m_nStatus = nStatus;
  m_strContentType = "text/html; charset=utf-8";
  m_strBody = CErrorPage::Build(strTitle, strReason);
  m_strOutcome = strOutcome;
}

void CCommandReply::SetCancelled() {
  // Nobody reads this answer; the status tells the access log what happened.
  SetError(499, "Request cancelled", "The client went away; the statement was stopped.", "cancelled");
}

void CCommandReply::SetDbError(const CDbError& error, const CDbEngine& engine, const CRequestCancel* pCancel) {
  if (pCancel && pCancel->IsCancelled()) {
    SetCancelled();
    return;
  }
  if (error.m_bUnavailable) {
    CServerLog::Error("database unavailable: error " + std::to_string(error.m_nCode));
    SetError(503, "Database unavailable", "The database cannot be reached at the moment. Please try again later.",
             "db-unavailable");
    return;
  }
  if (error.m_nCode == kStatementTimeout || error.m_nCode == kMySqlQueryTimeout) {
    SetError(504, "Statement took too long",
             "The statement ran longer than this gateway allows (" + Seconds(engine.MaxStatementTimeSec()) +
                 " s) and was stopped.",
             "statement-timeout");
    return;
  }
  // The database's own message goes to the user; it may quote values, so only the code is logged.
  SetError(400, "Statement rejected by the database", error.m_strMessage, "db-error " + std::to_string(error.m_nCode));
}

void CCommandReply::SetTooLarge(bool bRows, const CReplyLimits& limits) {
  const std::string strReason =
      bRows ? "The result has more than " + std::to_string(limits.m_nMaxRows) +
                  " rows, more than this gateway answers at once. Ask for fewer rows (for example with LIMIT)."
            : "The result is larger than " + std::to_string(limits.m_nMaxBytes) +
                  " bytes, more than this gateway answers at once. Ask for fewer rows or columns.";
  SetError(413, "Result too large", strReason, "result-too-large");
}
