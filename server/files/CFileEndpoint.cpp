#include "CFileEndpoint.h"

#include "../core/CWorkerPool.h"
#include "../http/CHttpExchange.h"
#include "../http/CHttpJob.h"

CFileEndpoint::CFileEndpoint(std::string strRoot, CWorkerPool& workers)
    : m_store(std::move(strRoot)), m_workers(workers) {}

bool CFileEndpoint::Handle(const CHttpJob& job) const {
  m_workers.Submit([this, job] {
    Answer(job.Exchange());
    job.Done();
  });
  return true;
}

void CFileEndpoint::Answer(CHttpExchange& exchange) const {
  std::string strType;
  if (m_store.Read(exchange.m_strFile, exchange.m_strAnswer, strType)) {
    exchange.m_nStatus = 200;
    exchange.m_strContentType = std::move(strType);
    exchange.m_strOutcome = "ok";
  } else {
    exchange.m_strOutcome = "not-found";
    exchange.SetErrorPage(404, "The requested file does not exist.");
  }
}
