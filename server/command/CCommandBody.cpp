#include "CCommandBody.h"

#include "../../foundation/CCodecs.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Decodes the five predefined entities and numeric character references of a text; other
// '&' texts stay as they are (there is no DTD, so no other entity exists). A reference to
// NUL, or to no character at all, is refused: a NUL would end the statement early for
// every reader that stops at it.
bool DecodeText(std::string_view strText, std::string& strOut, std::string& strError) {
  strOut.clear();
  const char* const pszStop = strText.data() + strText.size();
  for (const char* p = strText.data(); p < pszStop;) {
    if (*p != '&') {
      // Text up to the next reference goes over in one piece.
      const void* pAmp = std::memchr(p, '&', static_cast<std::size_t>(pszStop - p));
      const char* pszRunEnd = pAmp ? static_cast<const char*>(pAmp) : pszStop;
      strOut.append(p, static_cast<std::size_t>(pszRunEnd - p));
      p = pszRunEnd;
      continue;
    }
    const void* pSemicolon = std::memchr(p, ';', static_cast<std::size_t>(pszStop - p));
    const char* pszEnd = static_cast<const char*>(pSemicolon);
    const std::size_t nName = pszEnd ? static_cast<std::size_t>(pszEnd - p - 1) : 0;
    const std::string strName = pszEnd && nName <= 10 ? std::string(p + 1, nName) : std::string();
    const char* pszReplacement = nullptr;
    if (strName == "lt") pszReplacement = "<";
    else if (strName == "gt") pszReplacement = ">";
    else if (strName == "amp") pszReplacement = "&";
    else if (strName == "apos") pszReplacement = "'";
    else if (strName == "quot") pszReplacement = "\"";
    if (pszReplacement) {
      strOut += pszReplacement;
      p = pszEnd + 1;
      continue;
    }
    if (strName.size() >= 2 && strName[0] == '#') {
      const bool bHex = strName[1] == 'x';
      const std::string strDigits = strName.substr(bHex ? 2 : 1);
      const char* pszDigits = bHex ? "0123456789abcdefABCDEF" : "0123456789";
      if (!strDigits.empty() && strDigits.find_first_not_of(pszDigits) == std::string::npos) {
        const unsigned long nCode = std::strtoul(strDigits.c_str(), nullptr, bHex ? 16 : 10);
        if (nCode == 0) {
          strError = "The command holds a NUL character (&" + strName + ";); statements may not contain one.";
          return false;
        }
        if (nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF)) {
          strError = "The command holds a character reference that names no character (&" + strName + ";).";
          return false;
        }
        CCodecs::AppendUtf8(strOut, nCode);
        p = pszEnd + 1;
        continue;
      }
    }
    strOut += *p++;
  }
  return true;
}

// What a reader found of the parts that matter: the root's name, and the kind and the
// statement in the first DbExcute part: for the quick reader their one text, raw as the
// document holds it; for the full reader their elements.
struct CParts {
  std::string_view m_strRoot;
  bool m_bDbExcute = false;
  bool m_bKind = false;
  bool m_bSql = false;
  std::string_view m_strKind;
  std::string_view m_strSql;
  pugi::xml_node m_kind;
  pugi::xml_node m_sql;
};

// What each byte can be to the quick reader, looked up once per byte.
enum : unsigned char { kBlank = 1, kNameStart = 2, kNameByte = 4 };

struct CXmlBytes {
  unsigned char m_aClass[256] = {};
  constexpr CXmlBytes() {
    for (int c = 0; c < 256; ++c) {
      const bool bStart = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
      const bool bName = bStart || (c >= '0' && c <= '9') || c == '-' || c == '.';
      const bool bBlank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      m_aClass[c] = static_cast<unsigned char>((bBlank ? kBlank : 0) | (bStart ? kNameStart : 0) | (bName ? kNameByte : 0));
    }
  }
};
constexpr CXmlBytes kXmlBytes;

bool IsXmlBlank(char c) { return kXmlBytes.m_aClass[static_cast<unsigned char>(c)] & kBlank; }
bool IsNameStart(char c) { return kXmlBytes.m_aClass[static_cast<unsigned char>(c)] & kNameStart; }
bool IsNameByte(char c) { return kXmlBytes.m_aClass[static_cast<unsigned char>(c)] & kNameByte; }

// The quick reader: one pass over a document of elements with attributes and either text or
// child elements inside each, blanks between them. Returns false for anything else; it takes
// no document the full reader would refuse or read differently.
bool ReadQuickly(const std::string& strBody, CParts& parts) {
  const std::string_view strDoc = strBody;
  const char* const pszDoc = strBody.c_str();
  constexpr std::size_t kMaxDepth = 3;  // the client's document: root, DbExcute, its fields
  struct COpen {
    std::string_view m_strName;
    bool m_bChildren = false;
    bool m_bText = false;
    std::string_view m_strText;
  };
  COpen aOpen[kMaxDepth];
  std::size_t nDepth = 0;
  bool bRootDone = false;
  bool bInFirstDbExcute = false;
  const std::size_t nSize = strDoc.size();
  std::size_t i = 0;
  auto fnSkipBlanks = [&] {
    while (IsXmlBlank(pszDoc[i])) ++i;
  };
  auto fnName = [&](std::string_view& strName) {
    if (i >= nSize || !IsNameStart(strDoc[i])) return false;
    const std::size_t nBegin = i;
    // The text ends with a NUL (it holds none before: a NUL was refused), which ends a name.
    while (IsNameByte(pszDoc[i])) ++i;
    strName = strDoc.substr(nBegin, i - nBegin);
    return true;
  };
  for (;;) {
    // Between tags: text inside an element, only blanks outside the root.
    const std::size_t nTextBegin = i;
    const void* pLt = i < nSize ? std::memchr(strDoc.data() + i, '<', nSize - i) : nullptr;
    const std::size_t nLt = pLt ? static_cast<std::size_t>(static_cast<const char*>(pLt) - strDoc.data()) : nSize;
    const std::string_view strText = strDoc.substr(nTextBegin, nLt - nTextBegin);
    bool bBlank = true;
    for (char c : strText) {
      if (!IsXmlBlank(c)) {
        bBlank = false;
        break;
      }
    }
    if (nDepth == 0) {
      if (!bBlank) return false;
    } else {
      COpen& open = aOpen[nDepth - 1];
      if (!bBlank) {
        if (open.m_bChildren || open.m_bText) return false;  // mixed content
        open.m_bText = true;
      }
      // The one text of an element without children is its value, blanks only included;
      // blanks beside child elements are none.
      if (!open.m_bChildren) open.m_strText = strText;
    }
    i = nLt;
    if (i >= nSize) return bRootDone && nDepth == 0;
    ++i;  // '<'
    if (i < nSize && strDoc[i] == '/') {
      ++i;
      // The closing tag must name the open element, and nothing longer.
      if (nDepth == 0) return false;
      const std::string_view strOpen = aOpen[nDepth - 1].m_strName;
      if (strDoc.compare(i, strOpen.size(), strOpen) != 0) return false;
      i += strOpen.size();
      if (i < nSize && IsNameByte(strDoc[i])) return false;
      fnSkipBlanks();
      if (i >= nSize || strDoc[i] != '>') return false;
      ++i;
      const COpen& closed = aOpen[nDepth - 1];
      if (closed.m_bText && closed.m_bChildren) return false;
      // A field of the first DbExcute part: its first occurrence counts.
      if (nDepth == 3 && bInFirstDbExcute) {
        if (closed.m_strName == "m_strFindType" && !parts.m_bKind) {
          parts.m_bKind = true;
          parts.m_strKind = closed.m_bChildren ? std::string_view() : closed.m_strText;
        } else if (closed.m_strName == "m_strFindSqlQuery" && !parts.m_bSql) {
          parts.m_bSql = true;
          parts.m_strSql = closed.m_bChildren ? std::string_view() : closed.m_strText;
        }
      }
      if (nDepth == 2 && bInFirstDbExcute) bInFirstDbExcute = false;
      --nDepth;
      if (nDepth == 0) bRootDone = true;
      continue;
    }
    // An opening tag; declarations, comments, CDATA and instructions are the full reader's.
    std::string_view strName;
    if (bRootDone || nDepth == kMaxDepth || !fnName(strName)) return false;
    for (;;) {
      const std::size_t nBeforeBlanks = i;
      fnSkipBlanks();
      if (i >= nSize) return false;
      if (strDoc[i] == '>') break;
      std::string_view strAttribute;
      if (i == nBeforeBlanks || !fnName(strAttribute)) return false;  // also "/>": the full reader's
      fnSkipBlanks();
      if (i >= nSize || strDoc[i] != '=') return false;
      ++i;
      fnSkipBlanks();
      if (i >= nSize || (strDoc[i] != '"' && strDoc[i] != '\'')) return false;
      const char cQuote = strDoc[i++];
      while (i < nSize && strDoc[i] != cQuote) {
        if (strDoc[i] == '<' || strDoc[i] == '&') return false;
        ++i;
      }
      if (i >= nSize) return false;
      ++i;
    }
    ++i;  // '>'
    if (nDepth > 0) {
      COpen& parent = aOpen[nDepth - 1];
      if (parent.m_bText) return false;  // mixed content
      parent.m_bChildren = true;
    }
    if (nDepth == 0) parts.m_strRoot = strName;
    if (nDepth == 1 && strName == "DbExcute" && !parts.m_bDbExcute) {
      parts.m_bDbExcute = true;
      bInFirstDbExcute = true;
    }
    aOpen[nDepth] = COpen();
    aOpen[nDepth].m_strName = strName;
    ++nDepth;
  }
}

// The full reader: an XML reader without DTD processing.
bool ReadFully(const std::string& strBody, pugi::xml_document& doc, CParts& parts, std::string& strError) {
  // No line-end conversion: a carriage return inside a statement must reach the database.
  // Entities are decoded here instead of by the reader, which would turn &#0; into a NUL.
  // Text of blanks only is kept: between two comments it is part of the statement. Read as a
  // fragment, so that text and elements beside the root are seen (and refused below).
  const unsigned int nOptions = (pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment) &
                                ~pugi::parse_eol & ~pugi::parse_escapes;
  const pugi::xml_parse_result result =
      doc.load_buffer(strBody.data(), strBody.size(), nOptions, pugi::encoding_utf8);
  if (!result) {
    strError = std::string("The command is not well-formed XML: ") + result.description() + " at byte " +
               std::to_string(result.offset) + ".";
    return false;
  }
  // One element at the top and nothing but blanks beside it, as XML demands.
  int nElements = 0;
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    const bool bBlanks = node.type() == pugi::node_pcdata &&
                         std::string_view(node.value()).find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (node.type() == pugi::node_element) ++nElements;
    else if (node.type() == pugi::node_pcdata && !bBlanks) nElements = 2;
  }
  if (nElements != 1) {
    strError = "The command is not well-formed XML: it must hold one element at the top.";
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  parts.m_strRoot = root.name();
  const pugi::xml_node part = root.child("DbExcute");
  parts.m_bDbExcute = static_cast<bool>(part);
  parts.m_kind = part.child("m_strFindType");
  parts.m_sql = part.child("m_strFindSqlQuery");
  parts.m_bKind = static_cast<bool>(parts.m_kind);
  parts.m_bSql = static_cast<bool>(parts.m_sql);
  return true;
}

// The text of an element as the full reader holds it: all its text and CDATA in order, the
// text's entities decoded and CDATA as it stands; comments and processing instructions are
// no part of it (the reader drops them). An element inside is refused: a field holds text.
bool ElementText(const pugi::xml_node& node, std::string& strOut, std::string& strError) {
  strOut.clear();
  std::string strPiece;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata) {
      if (!DecodeText(child.value(), strPiece, strError)) return false;
      strOut += strPiece;
    } else if (child.type() == pugi::node_cdata) {
      strOut += child.value();
    } else if (child.type() == pugi::node_element) {
      strError = std::string("The command's ") + node.name() + " holds an element; it may hold text only.";
      return false;
    }
  }
  return true;
}

}  // namespace

bool CCommandBody::Parse(const std::string& strBody, std::string& strError, EReader eReader) {
  m_strFindType.clear();
  m_strFindSqlQuery.clear();
  // A raw NUL is no XML character, and every value after it would be read cut short.
  if (strBody.find('\0') != std::string::npos) {
    strError = "The command holds a NUL character; statements may not contain one.";
    return false;
  }
  CParts parts;
  pugi::xml_document doc;  // holds the values the full reader found
  const bool bQuick = eReader != EReader::Full && ReadQuickly(strBody, parts);
  if (!bQuick) {
    if (eReader == EReader::Quick) {
      strError.clear();
      return false;
    }
    parts = CParts();
    if (!ReadFully(strBody, doc, parts, strError)) return false;
  }
  if (parts.m_strRoot != "objAutCodeUser") {
    strError = "The command document must have the root element objAutCodeUser.";
    return false;
  }
  if (!parts.m_bDbExcute) {
    strError = "The command document has no DbExcute element.";
    return false;
  }
  if (!parts.m_bKind || !parts.m_bSql) {
    strError = "The command document lacks m_strFindType or m_strFindSqlQuery.";
    return false;
  }
  std::string strKind;
  std::string strSql;
  // The quick reader's fields are one text each; the full reader's may be pieces.
  const bool bRead = bQuick ? DecodeText(parts.m_strKind, strKind, strError) && DecodeText(parts.m_strSql, strSql, strError)
                            : ElementText(parts.m_kind, strKind, strError) && ElementText(parts.m_sql, strSql, strError);
  if (!bRead) return false;
  m_strFindType = std::move(strKind);
  m_strFindSqlQuery = std::move(strSql);
  return true;
}
