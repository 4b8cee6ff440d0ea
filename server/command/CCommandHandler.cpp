#include "CCommandHandler.h"

#include "CCommandBody.h"
#include "CCommandStatement.h"
#include "../db/CDbEngine.h"
#include "CJsonReply.h"
#include "../core/CRequestCancel.h"
#include "../core/CServerLog.h"

#include <exception>

namespace {

std::string TrimBlanks(const std::string& strText) {
  const char* pszBlank = " \t\r\n";
  const auto nBegin = strText.find_first_not_of(pszBlank);
  if (nBegin == std::string::npos) return std::string();
  return strText.substr(nBegin, strText.find_last_not_of(pszBlank) - nBegin + 1);
}

void SetInternalError(CCommandReply& reply, const std::exception& e) {
  CServerLog::Error(std::string("command failed: ") + e.what());
  reply.SetError(500, "Internal error", "The gateway could not answer this command.", "internal");
}

}  // namespace

bool CCommandHandler::Prepare(const std::string& strBody, CCommandPlan& plan, CCommandReply& reply) const {
  reply = CCommandReply();
  reply.m_strKind = "-";
  try {
    CCommandBody body;
    std::string strError;
    if (!body.Parse(strBody, strError)) {
      reply.SetError(400, "Malformed command", strError, "bad-body");
      return false;
    }
    if (!CSqlGuard::ParseKind(body.m_strFindType, plan.m_eKind)) {
      reply.SetError(400, "Unknown command kind", "The command kind must be QUERY, COUNT, INSERT, DELETE or TABLEINFO.",
                     "bad-kind");
      return false;
    }
    reply.m_strKind = CSqlGuard::KindName(plan.m_eKind);
    if (plan.m_eKind == CSqlGuard::EKind::TableInfo) {
      plan.m_strStatement = TrimBlanks(body.m_strFindSqlQuery);
      plan.m_bSessionState = false;
      if (plan.m_strStatement.empty() || plan.m_strStatement == "NONE") {
        reply.SetError(400, "Malformed command", "TABLEINFO needs a table name.", "bad-body");
        return false;
      }
      return true;
    }
    std::string strReason;
    // Only a statement that can read or keep session state needs a clean session, and a
    // reset after it; the others can neither see nor leave anything, and skip the cost.
    if (!CSqlGuard::Check(plan.m_eKind, body.m_strFindSqlQuery, strReason, plan.m_bSessionState)) {
      reply.SetError(403, "Statement refused", strReason, "refused");
      return false;
    }
    if (CServerLog::IsEnabled(CServerLog::ELevel::Debug))
      CServerLog::Debug(std::string(reply.m_strKind) + " " + CSqlGuard::MaskLiterals(body.m_strFindSqlQuery));
    plan.m_strStatement = std::move(body.m_strFindSqlQuery);
    return true;
  } catch (const std::exception& e) {
    SetInternalError(reply, e);
    return false;
  }
}

void CCommandHandler::Run(const CCommandPlan& plan, CDbConnection& connection, CCommandReply& reply,
                          CRequestCancel* pCancel) const {
  try {
    if (pCancel && pCancel->IsCancelled()) {
      reply.SetCancelled();
      return;
    }
    CDbError error;
    if (plan.m_eKind == CSqlGuard::EKind::TableInfo) {
      std::vector<CColumnInfo> vecColumns;
      if (!connection.DescribeTable(plan.m_strStatement, vecColumns, error)) {
        reply.SetDbError(error, m_engine, pCancel);
        return;
      }
      reply.SetJson(CJsonReply::TableInfo(vecColumns));
      return;
    }
    if (plan.m_bSessionState && !connection.CleanSession(error)) {
      reply.SetDbError(error, m_engine, pCancel);
      return;
    }
    {
      CCommandStatement statement(m_engine, plan.m_eKind, plan.m_strStatement, connection, pCancel);
      statement.Run();
      // What the statement left in the session is dropped before any other request sees it.
      if (plan.m_bSessionState) connection.ResetSession();
      statement.Finish(reply);
    }
  } catch (const std::exception& e) {
    SetInternalError(reply, e);
  }
}

void CCommandHandler::Handle(const std::string& strBody, CCommandReply& reply, CRequestCancel* pCancel) const {
  CCommandPlan plan;
  if (!Prepare(strBody, plan, reply)) return;
  Run(plan, m_engine.ThreadConnection(), reply, pCancel);
}
