#include "CDbSessionPool.h"

#include "../core/CIoLoop.h"

#include <boost/asio/post.hpp>

CDbSessionPool::CDbSessionPool(const CDbSettings& settings, const std::vector<CIoLoop*>& vecLoops, int nSessions,
                               int nPeerSessions)
    : m_nPeerSessions(nPeerSessions) {
  m_vecLoops.resize(vecLoops.size());
  for (std::size_t i = 0; i < vecLoops.size(); ++i) m_vecLoops[i].m_pLoop = vecLoops[i];
  // Dealt out in turn, so that every loop has its share (or, with fewer sessions than
  // loops, some loops none: their requests use the sessions of the others).
  for (int i = 0; i < nSessions && !m_vecLoops.empty(); ++i) {
    CLoopSessions& sessions = m_vecLoops[static_cast<std::size_t>(i) % m_vecLoops.size()];
    sessions.m_vecSessions.push_back(std::make_unique<CDbSession>(*sessions.m_pLoop, settings));
    sessions.m_vecFree.push_back(sessions.m_vecSessions.back().get());
    sessions.m_vecHolders.emplace_back();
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

std::shared_ptr<CPeerTable::CPeer>& CDbSessionPool::HolderOf(CDbSession& session) {
  CLoopSessions& sessions = SessionsOf(session.Loop());
  for (std::size_t i = 0; i < sessions.m_vecSessions.size(); ++i) {
    if (sessions.m_vecSessions[i].get() == &session) return sessions.m_vecHolders[i];
  }
  return sessions.m_vecHolders.front();
}

bool CDbSessionPool::PeerFull(const std::shared_ptr<CPeerTable::CPeer>& pPeer) const {
  return m_nPeerSessions > 0 && pPeer && pPeer->m_nSessions >= m_nPeerSessions;
}

void CDbSessionPool::Run(CIoLoop& loop, std::shared_ptr<CPeerTable::CPeer> pPeer, FnJob fnJob) {
  CLoopSessions& own = SessionsOf(loop);
  CDbSession* pSession = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A job waits only while no session is free or its client is at its bound, so a free
    // session is never passed over for a job that may have it.
    const bool bMayRun = !PeerFull(pPeer);
    for (CLoopSessions* pSessions = &own; bMayRun && pSessions && m_nFree > 0;) {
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
      m_queue.push_back({std::move(fnJob), std::move(pPeer)});
      return;
    }
    if (pPeer) ++pPeer->m_nSessions;
    HolderOf(*pSession) = std::move(pPeer);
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
    std::shared_ptr<CPeerTable::CPeer>& holder = HolderOf(session);
    if (holder) --holder->m_nSessions;
    holder.reset();
    auto it = m_queue.begin();
    while (it != m_queue.end() && PeerFull(it->m_pPeer)) ++it;
    if (it == m_queue.end()) {
      SessionsOf(session.Loop()).m_vecFree.push_back(&session);
      ++m_nFree;
      return;
    }
    fnJob = std::move(it->m_fnJob);
    if (it->m_pPeer) ++it->m_pPeer->m_nSessions;
    holder = std::move(it->m_pPeer);
    m_queue.erase(it);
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
