#include "CBodyBudget.h"

bool CBodyBudget::Take(std::uint64_t nBytes) {
  std::uint64_t nHeld = m_nHeld.load();
  do {
    if (nBytes > m_nLimit || nHeld > m_nLimit - nBytes) return false;
  } while (!m_nHeld.compare_exchange_weak(nHeld, nHeld + nBytes));
  return true;
}

bool CBodyBudget::CShare::Cover(CBodyBudget& budget, std::uint64_t nTotal) {
  if (nTotal <= kFreeBytes || nTotal <= m_nBytes) return true;
  if (m_pBudget && m_pBudget != &budget) Release();
  if (!budget.Take(nTotal - m_nBytes)) return false;
  m_pBudget = &budget;
  m_nBytes = nTotal;
  return true;
}

void CBodyBudget::CShare::Release() {
  if (m_pBudget && m_nBytes > 0) m_pBudget->Give(m_nBytes);
  m_pBudget = nullptr;
  m_nBytes = 0;
}
