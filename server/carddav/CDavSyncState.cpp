#include "CDavSyncState.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char kPrefix[] = "urn:x-corvinadex:sync:";

bool ReadNumber(const std::string& strText, std::size_t nMaxDigits, std::uint64_t nMax, std::uint64_t& nValue) {
  if (strText.empty() || strText.size() > nMaxDigits || strText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  const unsigned long long nRead = std::strtoull(strText.c_str(), nullptr, 10);
  if (errno != 0 || nRead > nMax) return false;
  nValue = nRead;
  return true;
}

}  // namespace

bool CDavSyncState::Parse(const std::string& strToken, CDavSyncState& state) {
  state = CDavSyncState();
  if (strToken.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
  const std::string strRest = strToken.substr(sizeof kPrefix - 1);
  std::size_t nPos = 0;
  while (nPos <= strRest.size()) {
    std::size_t nEnd = strRest.find('_', nPos);
    if (nEnd == std::string::npos) nEnd = strRest.size();
    const std::string strPart = strRest.substr(nPos, nEnd - nPos);
    const std::size_t nDot = strPart.find('.');
    std::uint64_t nNode = 0;
    std::uint64_t nCounter = 0;
    if (nDot == std::string::npos || !ReadNumber(strPart.substr(0, nDot), 10, 0xFFFFFFFFull, nNode) ||
        !ReadNumber(strPart.substr(nDot + 1), 19, ~0ull, nCounter) || state.m_mapNodes.count(static_cast<std::uint32_t>(nNode)) ||
        state.m_mapNodes.size() >= kMaxNodes)
      return false;
    state.m_mapNodes[static_cast<std::uint32_t>(nNode)] = nCounter;
    nPos = nEnd + 1;
  }
  return !state.m_mapNodes.empty();
}

std::string CDavSyncState::Tag() const {
  if (m_mapNodes.empty()) return "0.0";
  std::string strTag;
  for (const auto& node : m_mapNodes) {
    if (!strTag.empty()) strTag += '_';
    strTag += std::to_string(node.first) + "." + std::to_string(node.second);
  }
  return strTag;
}

std::string CDavSyncState::Token() const { return kPrefix + Tag(); }

std::string CDavSyncState::ETag(std::uint32_t nNode, std::uint64_t nVersion) {
  return "\"" + std::to_string(nNode) + "." + std::to_string(nVersion) + "\"";
}

std::uint64_t CDavSyncState::Of(std::uint32_t nNode) const {
  const auto it = m_mapNodes.find(nNode);
  return it == m_mapNodes.end() ? 0 : it->second;
}

void CDavSyncState::Set(std::uint32_t nNode, std::uint64_t nValue) { m_mapNodes[nNode] = nValue; }

bool CDavSyncState::Reached(const CDavSyncState& upTo) const {
  for (const auto& node : m_mapNodes)
    if (node.second > upTo.Of(node.first)) return false;
  return true;
}

bool CDavSyncState::OlderThan(const CDavSyncState& pruned) const {
  for (const auto& node : pruned.m_mapNodes)
    if (node.second > Of(node.first)) return true;
  return false;
}

std::string CDavSyncState::RangeSql(const CDavSyncState& upTo, const char* pszNodeColumn,
                                    const char* pszVersionColumn) const {
  std::string strSql;
  for (const auto& node : upTo.m_mapNodes) {
    const std::uint64_t nSince = Of(node.first);
    if (nSince >= node.second) continue;
    if (!strSql.empty()) strSql += " OR ";
    strSql += std::string("(") + pszNodeColumn + " = " + std::to_string(node.first) + " AND " + pszVersionColumn +
              " > " + std::to_string(nSince) + " AND " + pszVersionColumn + " <= " + std::to_string(node.second) + ")";
  }
  return strSql.empty() ? std::string("0") : "(" + strSql + ")";
}

CDavSyncState CDavSyncState::CutAt(const CDavSyncState& upTo, std::uint32_t nNode, std::uint64_t nVersion) const {
  CDavSyncState next = *this;
  for (const auto& node : upTo.m_mapNodes) {
    if (node.first < nNode) next.Set(node.first, node.second);
    else if (node.first == nNode) next.Set(node.first, nVersion);
  }
  return next;
}
