#include "CDbSessionPool.h"

#include "../core/CIoLoop.h"

#include <boost/asio/post.hpp>

CDbSessionPool::CDbSessionPool(const CDbSettings& settings, const std::vector<CIoLoop*>& vecLoops, int nSessions) {
  m_vecLoops.resize(vecLoops.size());
  for (std::size_t i = 0; i < vecLoops.size(); ++i) m_vecLoops[i].m_pLoop = vecLoops[i];
  // Dealt out in turn, so that every loop has its share (or, with fewer sessions than
  // loops, some loops none: their requests use the sessions of the others).
  for (int i = 0; i < nSessions && !m_vecLoops.empty(); ++i) {
    CLoopSessions& sessions = m_vecLoops[static_cast<std::size_t>(i) % m_vecLoops.size()];
    sessions.m_vecSessions.push_back(std::make_unique<CDbSession>(*sessions.m_pLoop, settings));
    sessions.m_vecFree.push_back(sessions.m_vecSessions.back().get());
    ++m_nFree;
  }
  for (CLoopSessions& sessions : m_vecLoops) {
    CLoopSessions* pSessions = &sessions;
    sessions.m_pLoop->AddTickTask([pSessions](CDbSession::Clock::time_point tpNow) {
      for (const auto& pSession : pSessions->m_vecSessions) pSession->CheckDeadline(tpNow);
    });
  }
}

CDbSessionPool::~CDbSessionPool() = default;

CDbSessionPool::CLoopSessions& CDbSessionPool::SessionsOf(CIoLoop& loop) {
  for (CLoopSessions& sessions : m_vecLoops) {
    if (sessions.m_pLoop == &loop) return sessions;
  }
  return m_vecLoops.front();
}

void CDbSessionPool::Run(CIoLoop& loop, FnJob fnJob) {
  CLoopSessions& own = SessionsOf(loop);
  CDbSession* pSession = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A job waits only while no session is free, so a free one is never passed over.
    for (CLoopSessions* pSessions = &own; pSessions && m_nFree > 0;) {
      if (!pSessions->m_vecFree.empty()) {
        pSession = pSessions->m_vecFree.back();
        pSessions->m_vecFree.pop_back();
        --m_nFree;
        break;
      }
      pSessions = nullptr;
      for (CLoopSessions& other : m_vecLoops) {
        if (!other.m_vecFree.empty()) pSessions = &other;
      }
    }
    if (!pSession) {
      m_queue.push_back(std::move(fnJob));
      return;
    }
  }
  if (&pSession->Loop() == &loop) {
    fnJob(*pSession);
    return;
  }
  // A session of another loop: the job runs there.
  boost::asio::post(pSession->Loop().Context(), [pSession, fnJob = std::move(fnJob)] { fnJob(*pSession); });
}

void CDbSessionPool::Release(CDbSession& session) {
  FnJob fnJob;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty()) {
      SessionsOf(session.Loop()).m_vecFree.push_back(&session);
      ++m_nFree;
      return;
    }
    fnJob = std::move(m_queue.front());
    m_queue.pop_front();
  }
  // Not run from inside the job that released the session: at the loop's next turn.
  CDbSession* pSession = &session;
  boost::asio::post(session.Loop().Context(), [pSession, fnJob = std::move(fnJob)] { fnJob(*pSession); });
}

std::size_t CDbSessionPool::Free() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nFree;
}

std::size_t CDbSessionPool::Waiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}
