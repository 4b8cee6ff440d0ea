#include "CJsonRowWriter.h"

#include <unordered_map>

namespace {

const char kPrefix[] = "{\"AUTOCODE\":[";
const char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when it is not valid; on 0,
// nBad receives how many bytes form the invalid part (at least 1), which one U+FFFD replaces.
std::size_t Utf8Sequence(const unsigned char* p, std::size_t nLeft, std::size_t& nBad) {
  const unsigned char c = p[0];
  std::size_t nLength = 0;
  unsigned char cLow = 0x80, cHigh = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) nLength = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    nLength = 3;
    if (c == 0xE0) cLow = 0xA0;
    if (c == 0xED) cHigh = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    nLength = 4;
    if (c == 0xF0) cLow = 0x90;
    if (c == 0xF4) cHigh = 0x8F;  // nothing above U+10FFFF
  } else {
    nBad = 1;
    return 0;
  }
  for (std::size_t i = 1; i < nLength; ++i) {
    const bool bOk = i < nLeft && (i == 1 ? (p[i] >= cLow && p[i] <= cHigh) : (p[i] >= 0x80 && p[i] <= 0xBF));
    if (!bOk) {
      nBad = i;  // the lead byte and the continuation bytes that fitted
      return 0;
    }
  }
  return nLength;
}

}  // namespace

CJsonRowWriter::CJsonRowWriter(std::uint64_t nMaxRows, std::size_t nMaxBytes)
    : m_nMaxRows(nMaxRows), m_nMaxBytes(nMaxBytes), m_strOut(kPrefix) {}

void CJsonRowWriter::AppendEscaped(std::string& strOut, const char* pData, std::size_t nLength) {
  static const char kHex[] = "0123456789abcdef";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
  std::size_t i = 0;
  while (i < nLength) {
    // Runs of plain ASCII go over in one piece.
    std::size_t j = i;
    while (j < nLength && p[j] >= 0x20 && p[j] < 0x80 && p[j] != '"' && p[j] != '\\') ++j;
    if (j > i) {
      strOut.append(pData + i, j - i);
      i = j;
      continue;
    }
    const unsigned char c = p[i];
    if (c >= 0x80) {
      std::size_t nBad = 0;
      const std::size_t nSequence = Utf8Sequence(p + i, nLength - i, nBad);
      if (nSequence > 0) {
        strOut.append(pData + i, nSequence);
        i += nSequence;
      } else {
        strOut.append(kReplacement, 3);
        i += nBad;
      }
      continue;
    }
    switch (c) {
      case '"': strOut += "\\\""; break;
      case '\\': strOut += "\\\\"; break;
      case '\b': strOut += "\\b"; break;
      case '\f': strOut += "\\f"; break;
      case '\n': strOut += "\\n"; break;
      case '\r': strOut += "\\r"; break;
      case '\t': strOut += "\\t"; break;
      default: {
        const char szEscape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        strOut.append(szEscape, sizeof szEscape);
      }
    }
    ++i;
  }
}

void CJsonRowWriter::Columns(const std::vector<std::string>& vecNames) {
  m_vecMembers.clear();
  std::unordered_map<std::string, std::size_t> mapMember;
  for (std::size_t i = 0; i < vecNames.size(); ++i) {
    const auto it = mapMember.find(vecNames[i]);
    if (it != mapMember.end()) {
      m_vecMembers[it->second].m_nColumn = i;  // a later column of the same name wins
      continue;
    }
    mapMember.emplace(vecNames[i], m_vecMembers.size());
    CMember member;
    member.m_strKey = "\"";
    AppendEscaped(member.m_strKey, vecNames[i].data(), vecNames[i].size());
    member.m_strKey += "\":";
    member.m_nColumn = i;
    m_vecMembers.push_back(std::move(member));
  }
}

bool CJsonRowWriter::Row(const char* const* ppValues, const unsigned long* pLengths) {
  if (m_eExceeded != ELimit::None) return false;
  if (m_nRows >= m_nMaxRows) {
    m_eExceeded = ELimit::Rows;
    return false;
  }
  if (m_nRows > 0) m_strOut += ',';
  ++m_nRows;
  m_strOut += '{';
  for (std::size_t i = 0; i < m_vecMembers.size(); ++i) {
    if (i > 0) m_strOut += ',';
    const CMember& member = m_vecMembers[i];
    m_strOut += member.m_strKey;
    const char* pValue = ppValues[member.m_nColumn];
    if (!pValue) {
      m_strOut += "null";
      continue;
    }
    m_strOut += '"';
    AppendEscaped(m_strOut, pValue, pLengths[member.m_nColumn]);
    m_strOut += '"';
  }
  m_strOut += '}';
  if (m_strOut.size() + 2 > m_nMaxBytes) {
    m_eExceeded = ELimit::Bytes;
    return false;
  }
  return true;
}

std::string CJsonRowWriter::Finish() {
  m_strOut += "]}";
  return std::move(m_strOut);
}
