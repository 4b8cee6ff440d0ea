#include "CLoginThrottle.h"

#include <algorithm>
#include <vector>

CLoginThrottle::CLoginThrottle(int nFailures, std::chrono::seconds window)
    : m_nFailures(nFailures), m_window(window) {}

void CLoginThrottle::Prune(CPeer& peer, Clock::time_point tpNow) const {
  while (!peer.m_dqFailures.empty() && tpNow - peer.m_dqFailures.front() >= m_window) peer.m_dqFailures.pop_front();
}

bool CLoginThrottle::MayTry(const std::string& strPeer, int& nRetryAfterSec, Clock::time_point tpNow) {
  if (m_nFailures <= 0) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_mapPeers.find(strPeer);
  if (it == m_mapPeers.end()) return true;
  Prune(it->second, tpNow);
  if (static_cast<int>(it->second.m_dqFailures.size()) < m_nFailures) return true;
  const auto left = m_window - (tpNow - it->second.m_dqFailures.front());
  nRetryAfterSec = std::max<int>(1, static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count()));
  return false;
}

void CLoginThrottle::Failed(const std::string& strPeer, Clock::time_point tpNow) {
  if (m_nFailures <= 0) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mapPeers.size() >= kMaxPeers && m_mapPeers.find(strPeer) == m_mapPeers.end()) Shrink(tpNow);
  CPeer& peer = m_mapPeers[strPeer];
  Prune(peer, tpNow);
  peer.m_dqFailures.push_back(tpNow);
  // Only as many failures as decide are kept.
  while (static_cast<int>(peer.m_dqFailures.size()) > m_nFailures) peer.m_dqFailures.pop_front();
  peer.m_tpLast = tpNow;
}

void CLoginThrottle::Shrink(Clock::time_point tpNow) {
  // First the peers whose failures have all left the window, then the least recent half.
  for (auto it = m_mapPeers.begin(); it != m_mapPeers.end();) {
    Prune(it->second, tpNow);
    it = it->second.m_dqFailures.empty() ? m_mapPeers.erase(it) : std::next(it);
  }
  if (m_mapPeers.size() < kMaxPeers) return;
  std::vector<Clock::time_point> vecLast;
  vecLast.reserve(m_mapPeers.size());
  for (const auto& entry : m_mapPeers) vecLast.push_back(entry.second.m_tpLast);
  auto itMiddle = vecLast.begin() + static_cast<std::ptrdiff_t>(vecLast.size() / 2);
  std::nth_element(vecLast.begin(), itMiddle, vecLast.end());
  const Clock::time_point tpCut = *itMiddle;
  for (auto it = m_mapPeers.begin(); it != m_mapPeers.end();)
    it = it->second.m_tpLast <= tpCut ? m_mapPeers.erase(it) : std::next(it);
}
