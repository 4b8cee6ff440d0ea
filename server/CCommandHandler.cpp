#include "CCommandHandler.h"

#include "CCommandBody.h"
#include "CDbEngine.h"
#include "CErrorPage.h"
#include "CJsonReply.h"
#include "CServerLog.h"
#include "CSqlGuard.h"

#include <exception>

namespace {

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

std::string TrimBlanks(const std::string& strText) {
  const char* pszBlank = " \t\r\n";
  const auto nBegin = strText.find_first_not_of(pszBlank);
  if (nBegin == std::string::npos) return std::string();
  return strText.substr(nBegin, strText.find_last_not_of(pszBlank) - nBegin + 1);
}

void SetDbError(CCommandReply& reply, const CDbError& error) {
  if (error.m_bConnection) {
    CServerLog::Error("database unavailable: error " + std::to_string(error.m_nCode));
    SetError(reply, 503, "Database unavailable",
             "The database cannot be reached at the moment. Please try again later.",
             "db-unavailable");
    return;
  }
  // The database's own message goes to the user; it may quote values, so only the code is logged.
  SetError(reply, 400, "Statement rejected by the database", error.m_strMessage,
           "db-error " + std::to_string(error.m_nCode));
}

}  // namespace

void CCommandHandler::Handle(const std::string& strBody, CCommandReply& reply, CRequestCancel*) const {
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
        SetDbError(reply, error);
        return;
      }
      SetJson(reply, CJsonReply::TableInfo(vecColumns));
      return;
    }

    std::string strReason;
    if (!CSqlGuard::Check(eKind, body.m_strFindSqlQuery, strReason)) {
      SetError(reply, 403, "Statement refused", strReason, "refused");
      return;
    }
    if (CServerLog::IsEnabled(CServerLog::ELevel::Debug))
      CServerLog::Debug(std::string(reply.m_strKind) + " " + CSqlGuard::MaskLiterals(body.m_strFindSqlQuery));

    CDbRows rows;
    CDbError error;
    if (!connection.Execute(body.m_strFindSqlQuery, rows, error)) {
      SetDbError(reply, error);
      return;
    }
    switch (eKind) {
      case CSqlGuard::EKind::Query: SetJson(reply, CJsonReply::Rows(rows)); break;
      case CSqlGuard::EKind::Count: SetJson(reply, CJsonReply::Total(rows)); break;
      default: SetJson(reply, CJsonReply::Affected(rows.m_nAffected)); break;
    }
  } catch (const std::exception& e) {
    CServerLog::Error(std::string("command failed: ") + e.what());
    SetError(reply, 500, "Internal error", "The gateway could not answer this command.", "internal");
  }
}
