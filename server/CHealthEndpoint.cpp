#include "CHealthEndpoint.h"

#include "core/CWorkerPool.h"
#include "db/CDbEngine.h"
#include "http/CHttpExchange.h"

CHealthEndpoint::CHealthEndpoint(CDbEngine& engine, CWorkerPool& thread) : m_engine(engine), m_thread(thread) {}

bool CHealthEndpoint::Handle(const CHttpJob& job) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_vecWaiting.push_back(job);
  if (!m_bChecking) {
    m_bChecking = true;
    m_thread.Submit([this] { Check(); });
  }
  return true;
}

void CHealthEndpoint::Check() const {
  CDbError error;
  const bool bServes = m_engine.ThreadConnection().CheckServes(error);
  std::vector<CHttpJob> vecAnswered;
  {
    // Requests that came after this point wait for the next check.
    std::lock_guard<std::mutex> lock(m_mutex);
    vecAnswered.swap(m_vecWaiting);
    m_bChecking = false;
  }
  for (const CHttpJob& job : vecAnswered) {
    Answer(job.Exchange(), bServes);
    job.Done();
  }
}

void CHealthEndpoint::Answer(CHttpExchange& exchange, bool bServes) {
  if (bServes) {
    exchange.m_nStatus = 200;
    exchange.m_strContentType = "application/json";
    exchange.m_strAnswer = "{\"status\":\"ok\"}\n";
    exchange.m_strOutcome = "ok";
  } else {
    exchange.m_strOutcome = "db-unavailable";
    exchange.SetErrorPage(503, "The database cannot serve statements at the moment.");
  }
}
