#include "CRequestDispatcher.h"

#include "CHealthEndpoint.h"

#include "command/CCommandRunner.h"
#include "core/CServerConfig.h"
#include "core/CWorkerPool.h"
#include "db/CDbEngine.h"
#include "http/CHttpJob.h"
#include "http/CPathUtil.h"

#include <algorithm>

namespace {

const char kHealthPath[] = "/healthz";

}  // namespace

CRequestDispatcher::CRequestDispatcher(const CServerConfig& config, CDbEngine& engine, CWorkerPool& workers,
                                       FnCommand fnCommand)
    : m_engine(engine),
      m_workers(workers),
      m_handler(engine),
      m_fnCommand(std::move(fnCommand)),
      m_files(config.m_strFilesDir, workers),
      // Without the command endpoint no path is the post path (every request path starts with "/").
      m_strPostPath(config.m_bCommands ? CPathUtil::CollapseSlashes(config.m_strPostPath) : std::string()),
      m_strDataPath(CPathUtil::CollapseSlashes(config.m_strDataPath)) {
  while (m_strDataPath.size() > 1 && m_strDataPath.back() == '/') m_strDataPath.pop_back();
}

void CRequestDispatcher::Mount(const std::string& strPrefix, const CHttpHandler& service) {
  std::string strPath = CPathUtil::CollapseSlashes(strPrefix);
  // Kept without a trailing "/", so that "/" (now empty) is a prefix of every path.
  while (!strPath.empty() && strPath.back() == '/') strPath.pop_back();
  m_vecMounts.emplace_back(std::move(strPath), &service);
  std::stable_sort(m_vecMounts.begin(), m_vecMounts.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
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
    exchange.SetErrorPage(400, "The request names no valid path.");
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
      exchange.SetErrorPage(405, "The command endpoint takes POST requests only.");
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
    for (const auto& mount : m_vecMounts) {
      if (CPathUtil::StripPrefix(strPath, mount.first, strRest)) {
        exchange.m_eWork = CHttpExchange::EWork::Service;
        exchange.m_pService = mount.second;
        return true;
      }
    }
    exchange.m_strOutcome = "no-route";
    exchange.SetErrorPage(404, strMethod == "POST" ? "There is no command endpoint at this address."
                                                   : "The requested file does not exist.");
    return false;
  }
  if (!bRead) {
    exchange.m_strOutcome = "bad-method";
    exchange.m_strExtraFields = "Allow: GET, HEAD\r\n";
    exchange.SetErrorPage(405, "This address takes GET and HEAD requests only.");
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

bool CRequestDispatcher::Handle(const CHttpJob& job) const {
  CHttpExchange& exchange = job.Exchange();
  if (!Route(exchange.m_strTarget, exchange)) return false;
  switch (exchange.m_eWork) {
    case CHttpExchange::EWork::Command:
      if (m_pRunner) return m_pRunner->Handle(job);
      break;
    case CHttpExchange::EWork::File: return m_files.Handle(job);
    case CHttpExchange::EWork::Service: return exchange.m_pService->Handle(job);
    case CHttpExchange::EWork::Health:
      if (m_pHealth) return m_pHealth->Handle(job);
      break;
    case CHttpExchange::EWork::None: break;
  }
  m_workers.Submit([this, job] {
    RunOnWorker(job.Exchange());
    job.Done();
  });
  return true;
}

void CRequestDispatcher::RunOnWorker(CHttpExchange& exchange) const {
  switch (exchange.m_eWork) {
    case CHttpExchange::EWork::Command: {
      if (exchange.m_cancel->IsCancelled()) {
        // The client left while the request waited for a worker: nothing is run for it.
        exchange.m_strOutcome = "client-gone";
        return;
      }
      CCommandReply reply;
      if (m_fnCommand) m_fnCommand(exchange.m_strBody, reply, &*exchange.m_cancel);
      else m_handler.Handle(exchange.m_strBody, reply, &*exchange.m_cancel);
      CCommandRunner::TakeReply(exchange, reply);
      return;
    }
    case CHttpExchange::EWork::Health: {
      CDbError error;
      CHealthEndpoint::Answer(exchange, m_engine.ThreadConnection().CheckServes(error));
      return;
    }
    default:
      return;
  }
}
