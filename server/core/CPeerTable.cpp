#include "CPeerTable.h"

CPeerTable::CPeerTable() : m_pEntries(std::make_shared<CEntries>()) {}

std::shared_ptr<CPeerTable::CPeer> CPeerTable::Find(const std::string& strAddress) {
  std::lock_guard<std::mutex> lock(m_pEntries->m_mutex);
  std::weak_ptr<CPeer>& slot = m_pEntries->m_map[strAddress];
  if (std::shared_ptr<CPeer> pPeer = slot.lock()) return pPeer;
  std::shared_ptr<CEntries> pEntries = m_pEntries;
  std::shared_ptr<CPeer> pPeer(new CPeer(strAddress), [pEntries](CPeer* pGone) {
    {
      std::lock_guard<std::mutex> lockGone(pEntries->m_mutex);
      // A newer entry of the same address may have taken the slot meanwhile.
      const auto it = pEntries->m_map.find(pGone->m_strAddress);
      if (it != pEntries->m_map.end() && it->second.expired()) pEntries->m_map.erase(it);
    }
    delete pGone;
  });
  slot = pPeer;
  return pPeer;
}

std::size_t CPeerTable::Size() const {
  std::lock_guard<std::mutex> lock(m_pEntries->m_mutex);
  return m_pEntries->m_map.size();
}
