#include "CBodyBudget.h"

bool CBodyBudget::TakeFrom(std::atomic<std::uint64_t>& counter, std::uint64_t nLimit, std::uint64_t nBytes) {
  std::uint64_t nHeld = counter.load();
  do {
    if (nBytes > nLimit || nHeld > nLimit - nBytes) return false;
  } while (!counter.compare_exchange_weak(nHeld, nHeld + nBytes));
  return true;
}

bool CBodyBudget::Take(std::uint64_t nBytes) { return TakeFrom(m_nHeld, m_nLimit, nBytes); }

bool CBodyBudget::CShare::Cover(CBodyBudget& budget, std::uint64_t nTotal) {
  if (nTotal <= kFreeBytes || nTotal <= m_nBytes) return true;
  if (m_pBudget && m_pBudget != &budget) Release();
  const std::uint64_t nMore = nTotal - m_nBytes;
  // The client's part first: a client at its bound leaves the others' room untouched.
  const bool bPeer = m_pPeer && budget.m_nPeerLimit > 0;
  if (bPeer && !TakeFrom(m_pPeer->m_nBodyBytes, budget.m_nPeerLimit, nMore)) return false;
  if (!budget.Take(nMore)) {
    if (bPeer) m_pPeer->m_nBodyBytes.fetch_sub(nMore);
    return false;
  }
  m_pBudget = &budget;
  m_bPeerCounted = bPeer;
  m_nBytes = nTotal;
  return true;
}

void CBodyBudget::CShare::Release() {
  if (m_pBudget && m_nBytes > 0) {
    m_pBudget->Give(m_nBytes);
    if (m_bPeerCounted) m_pPeer->m_nBodyBytes.fetch_sub(m_nBytes);
  }
  m_pBudget = nullptr;
  m_bPeerCounted = false;
  m_nBytes = 0;
}
