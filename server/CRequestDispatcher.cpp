#include "CRequestDispatcher.h"

#include "CDbEngine.h"
#include "CErrorPage.h"
#include "CHttpResponseHead.h"
#include "CPathUtil.h"
#include "CServerConfig.h"

namespace {

const char kHealthPath[] = "/healthz";

}  // namespace

CRequestDispatcher::CRequestDispatcher(const CServerConfig& config, CDbEngine& engine, FnCommand fnCommand)
    : m_engine(engine),
      m_handler(engine),
      m_fnCommand(std::move(fnCommand)),
      m_files(config.m_strFilesDir),
      m_strPostPath(CPathUtil::CollapseSlashes(config.m_strPostPath)),
      m_strDataPath(CPathUtil::CollapseSlashes(config.m_strDataPath)) {
  while (m_strDataPath.size() > 1 && m_strDataPath.back() == '/') m_strDataPath.pop_back();
}

void CRequestDispatcher::SetPage(CHttpExchange& exchange, int nStatus, const std::string& strReason) {
  exchange.m_nStatus = nStatus;
  exchange.m_strContentType = "text/html; charset=utf-8";
  exchange.m_strAnswer = CErrorPage::Build(CHttpResponseHead::PageTitle(nStatus), strReason);
}

void CRequestDispatcher::TakeReply(CHttpExchange& exchange, CCommandReply& reply) {
  exchange.m_nStatus = reply.m_nStatus;
  exchange.m_strContentType = std::move(reply.m_strContentType);
  exchange.m_strAnswer = std::move(reply.m_strBody);
  exchange.m_strKind = reply.m_strKind.empty() ? "-" : reply.m_strKind;
  exchange.m_strOutcome = reply.m_strOutcome.empty() ? "-" : reply.m_strOutcome;
}

std::string CRequestDispatcher::LogPath(const std::string& strTarget) const {
  std::string strDecoded;
  if (!CPathUtil::TargetPath(strTarget, strDecoded)) return CPathUtil::Printable(strTarget);
  const std::string strPath = CPathUtil::CollapseSlashes(strDecoded);
  return strPath == m_strPostPath ? std::string("<command>") : CPathUtil::Printable(strPath);
}

bool CRequestDispatcher::Route(const std::string& strTarget, CHttpExchange& exchange) const {
  exchange.m_strLogMethod = CPathUtil::Printable(exchange.m_strMethod, 20);
  exchange.m_eWork = CHttpExchange::EWork::None;
  if (!CPathUtil::TargetPath(strTarget, exchange.m_strPath)) {
    exchange.m_strLogPath = CPathUtil::Printable(strTarget);
    exchange.m_strOutcome = "bad-target";
    SetPage(exchange, 400, "The request names no valid path.");
    return false;
  }
  CPathUtil::CollapseSlashesInPlace(exchange.m_strPath);
  const std::string& strPath = exchange.m_strPath;
  const std::string& strMethod = exchange.m_strMethod;
  const bool bRead = strMethod == "GET" || strMethod == "HEAD";
  exchange.m_bHead = strMethod == "HEAD";

  if (strPath == m_strPostPath) {
    // The command path may be a deployment secret; it is logged by its role only.
    exchange.m_strLogPath = "<command>";
    if (strMethod != "POST") {
      exchange.m_strOutcome = "bad-method";
      exchange.m_strExtraFields = "Allow: POST\r\n";
      SetPage(exchange, 405, "The command endpoint takes POST requests only.");
      return false;
    }
    exchange.m_eWork = CHttpExchange::EWork::Command;
    return true;
  }
  exchange.m_strLogPath = CPathUtil::Printable(strPath);
  std::string strRest;
  const bool bHealth = strPath == kHealthPath;
  const bool bFile = !bHealth && CPathUtil::StripPrefix(strPath, m_strDataPath, strRest);
  if (!bHealth && !bFile) {
    exchange.m_strOutcome = "no-route";
    SetPage(exchange, 404, strMethod == "POST" ? "There is no command endpoint at this address."
                                               : "The requested file does not exist.");
    return false;
  }
  if (!bRead) {
    exchange.m_strOutcome = "bad-method";
    exchange.m_strExtraFields = "Allow: GET, HEAD\r\n";
    SetPage(exchange, 405, "This address takes GET and HEAD requests only.");
    return false;
  }
  if (bHealth) {
    exchange.m_eWork = CHttpExchange::EWork::Health;
  } else {
    exchange.m_eWork = CHttpExchange::EWork::File;
    exchange.m_strFile = std::move(strRest);
  }
  return true;
}

void CRequestDispatcher::Run(CHttpExchange& exchange) const {
  switch (exchange.m_eWork) {
    case CHttpExchange::EWork::None:
      return;
    case CHttpExchange::EWork::Command: {
      if (exchange.m_cancel->IsCancelled()) {
        // The client left while the request waited for a worker: nothing is run for it.
        exchange.m_strOutcome = "client-gone";
        return;
      }
      CCommandReply reply;
      if (m_fnCommand) m_fnCommand(exchange.m_strBody, reply, &*exchange.m_cancel);
      else m_handler.Handle(exchange.m_strBody, reply, &*exchange.m_cancel);
      TakeReply(exchange, reply);
      return;
    }
    case CHttpExchange::EWork::Health: {
      CDbError error;
      if (m_engine.ThreadConnection().Ping(error)) {
        exchange.m_nStatus = 200;
        exchange.m_strContentType = "application/json";
        exchange.m_strAnswer = "{\"status\":\"ok\"}\n";
        exchange.m_strOutcome = "ok";
      } else {
        exchange.m_strOutcome = "db-unavailable";
        SetPage(exchange, 503, "The database cannot be reached.");
      }
      return;
    }
    case CHttpExchange::EWork::File: {
      std::string strType;
      if (m_files.Read(exchange.m_strFile, exchange.m_strAnswer, strType)) {
        exchange.m_nStatus = 200;
        exchange.m_strContentType = std::move(strType);
        exchange.m_strOutcome = "ok";
      } else {
        exchange.m_strOutcome = "not-found";
        SetPage(exchange, 404, "The requested file does not exist.");
      }
      return;
    }
  }
}
