#include "CJsonRowWriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

const char kPrefix[] = "{\"AUTOCODE\":[";
const char kReplacement[] = "\xEF\xBF\xBD";
// The most text one input byte can become: a control character is written as \u00XX.
constexpr std::size_t kMaxGrowth = 6;
// A long value is escaped in pieces of this many input bytes, so that the room made for the
// worst case stays small and the byte bound is watched while the value is written.
constexpr std::size_t kPiece = 16u * 1024u;
// Beyond a piece's end a UTF-8 sequence may still take this many bytes of output.
constexpr std::size_t kSequenceSlack = 8;
// Up to this many columns the duplicates are found by comparing names one by one.
constexpr std::size_t kLinearColumns = 32;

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

// True for the bytes that go over unchanged: printable ASCII but the quote and backslash.
struct CPlainBytes {
  bool m_aPlain[256] = {};
  constexpr CPlainBytes() {
    for (int c = 0x20; c < 0x80; ++c) m_aPlain[c] = c != '"' && c != '\\';
  }
};
constexpr CPlainBytes kPlain;

// Writes the escaped form of the bytes from p[0] up to (at least) p[nStop], reading at most
// nLength bytes, to pOut, which has room for kMaxGrowth * nStop + kSequenceSlack bytes.
// Returns the end of the output; nUsed receives how many input bytes were read.
char* EscapeInto(char* pOut, const unsigned char* p, std::size_t nLength, std::size_t nStop, std::size_t& nUsed) {
  static const char kHex[] = "0123456789abcdef";
  std::size_t i = 0;
  while (i < nStop) {
    // Runs of plain ASCII go over in one piece.
    std::size_t j = i;
    while (j < nStop && kPlain.m_aPlain[p[j]]) ++j;
    if (j > i) {
      std::memcpy(pOut, p + i, j - i);
      pOut += j - i;
      i = j;
      continue;
    }
    const unsigned char c = p[i];
    if (c >= 0x80) {
      std::size_t nBad = 0;
      const std::size_t nSequence = Utf8Sequence(p + i, nLength - i, nBad);
      if (nSequence > 0) {
        std::memcpy(pOut, p + i, nSequence);
        pOut += nSequence;
        i += nSequence;
      } else {
        std::memcpy(pOut, kReplacement, 3);
        pOut += 3;
        i += nBad;
      }
      continue;
    }
    *pOut++ = '\\';
    switch (c) {
      case '"': *pOut++ = '"'; break;
      case '\\': *pOut++ = '\\'; break;
      case '\b': *pOut++ = 'b'; break;
      case '\f': *pOut++ = 'f'; break;
      case '\n': *pOut++ = 'n'; break;
      case '\r': *pOut++ = 'r'; break;
      case '\t': *pOut++ = 't'; break;
      default:
        *pOut++ = 'u';
        *pOut++ = '0';
        *pOut++ = '0';
        *pOut++ = kHex[c >> 4];
        *pOut++ = kHex[c & 15];
    }
    ++i;
  }
  nUsed = i;
  return pOut;
}

}  // namespace

CJsonRowWriter::CJsonRowWriter(std::uint64_t nMaxRows, std::size_t nMaxBytes)
    : m_nMaxRows(nMaxRows), m_nMaxBytes(nMaxBytes) {
  m_strOut.resize(1024);
  std::memcpy(&m_strOut[0], kPrefix, sizeof kPrefix - 1);
  m_nUsed = sizeof kPrefix - 1;
}

char* CJsonRowWriter::Room(std::size_t nMore) {
  if (m_strOut.size() - m_nUsed < nMore) m_strOut.resize(std::max(m_strOut.size() * 2, m_nUsed + nMore));
  return &m_strOut[m_nUsed];
}

void CJsonRowWriter::AppendEscaped(std::string& strOut, const char* pData, std::size_t nLength) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
  while (nLength > 0) {
    const std::size_t nStop = std::min(nLength, kPiece);
    const std::size_t nOld = strOut.size();
    strOut.resize(nOld + kMaxGrowth * nStop + kSequenceSlack);
    std::size_t nUsed = 0;
    char* pEnd = EscapeInto(&strOut[nOld], p, nLength, nStop, nUsed);
    strOut.resize(static_cast<std::size_t>(pEnd - strOut.data()));
    p += nUsed;
    nLength -= nUsed;
  }
}

bool CJsonRowWriter::AppendValue(const char* pData, std::size_t nLength) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
  while (nLength > 0) {
    const std::size_t nStop = std::min(nLength, kPiece);
    char* pOut = Room(kMaxGrowth * nStop + kSequenceSlack + 2);
    std::size_t nUsed = 0;
    m_nUsed = static_cast<std::size_t>(EscapeInto(pOut, p, nLength, nStop, nUsed) - m_strOut.data());
    p += nUsed;
    nLength -= nUsed;
    // A value far past the bound is not written to its end first.
    if (nLength > 0 && m_nUsed + 2 > m_nMaxBytes) return false;
  }
  return true;
}

void CJsonRowWriter::Columns(const std::vector<std::string>& vecNames) {
  m_vecMembers.clear();
  m_strKeys.clear();
  m_vecMembers.reserve(vecNames.size());
  std::unordered_map<std::string_view, std::size_t> mapMember;
  const bool bLinear = vecNames.size() <= kLinearColumns;
  for (std::size_t i = 0; i < vecNames.size(); ++i) {
    std::size_t nMember = m_vecMembers.size();
    if (bLinear) {
      for (std::size_t m = 0; m < m_vecMembers.size(); ++m) {
        if (vecNames[m_vecMembers[m].m_nFirstColumn] == vecNames[i]) {
          nMember = m;
          break;
        }
      }
    } else {
      const auto it = mapMember.find(vecNames[i]);
      if (it != mapMember.end()) nMember = it->second;
      else mapMember.emplace(vecNames[i], m_vecMembers.size());
    }
    if (nMember < m_vecMembers.size()) {
      m_vecMembers[nMember].m_nColumn = i;  // a later column of the same name wins
      continue;
    }
    CMember member;
    member.m_nKeyBegin = m_strKeys.size();
    m_strKeys += '"';
    AppendEscaped(m_strKeys, vecNames[i].data(), vecNames[i].size());
    m_strKeys += "\":";
    member.m_nKeyLength = m_strKeys.size() - member.m_nKeyBegin;
    member.m_nColumn = i;
    member.m_nFirstColumn = i;
    m_vecMembers.push_back(member);
  }
}

bool CJsonRowWriter::Row(const char* const* ppValues, const unsigned long* pLengths) {
  if (m_eExceeded != ELimit::None) return false;
  if (m_nRows >= m_nMaxRows) {
    m_eExceeded = ELimit::Rows;
    return false;
  }
  char* pOut = Room(3);
  if (m_nRows > 0) *pOut++ = ',';
  ++m_nRows;
  *pOut++ = '{';
  for (std::size_t i = 0; i < m_vecMembers.size(); ++i) {
    const CMember& member = m_vecMembers[i];
    const char* pValue = ppValues[member.m_nColumn];
    const std::size_t nLength = pValue ? pLengths[member.m_nColumn] : 0;
    // Room for the member in its longest form; a long value makes its own room as it goes.
    const std::size_t nHead = member.m_nKeyLength + 2;
    const bool bShort = nLength <= kPiece;
    m_nUsed = static_cast<std::size_t>(pOut - m_strOut.data());
    pOut = Room(nHead + (bShort ? kMaxGrowth * nLength + kSequenceSlack + 2 : 0));
    if (i > 0) *pOut++ = ',';
    std::memcpy(pOut, m_strKeys.data() + member.m_nKeyBegin, member.m_nKeyLength);
    pOut += member.m_nKeyLength;
    if (!pValue) {
      std::memcpy(pOut, "null", 4);
      pOut += 4;
      continue;
    }
    *pOut++ = '"';
    if (bShort) {
      std::size_t nUsed = 0;
      pOut = EscapeInto(pOut, reinterpret_cast<const unsigned char*>(pValue), nLength, nLength, nUsed);
    } else {
      m_nUsed = static_cast<std::size_t>(pOut - m_strOut.data());
      if (!AppendValue(pValue, nLength)) {
        m_eExceeded = ELimit::Bytes;
        return false;
      }
      pOut = Room(2);
    }
    *pOut++ = '"';
  }
  m_nUsed = static_cast<std::size_t>(pOut - m_strOut.data());
  pOut = Room(1);
  *pOut++ = '}';
  m_nUsed = static_cast<std::size_t>(pOut - m_strOut.data());
  if (m_nUsed + 2 > m_nMaxBytes) {
    m_eExceeded = ELimit::Bytes;
    return false;
  }
  return true;
}

std::string CJsonRowWriter::Finish() {
  m_strOut.resize(m_nUsed);
  m_strOut += "]}";
  m_nUsed = m_strOut.size();
  return std::move(m_strOut);
}
