#include "CCommandBody.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>

namespace {

void AppendUtf8(std::string& strOut, unsigned long nCode) {
  if (nCode < 0x80) {
    strOut += static_cast<char>(nCode);
  } else if (nCode < 0x800) {
    strOut += static_cast<char>(0xC0 | (nCode >> 6));
    strOut += static_cast<char>(0x80 | (nCode & 0x3F));
  } else if (nCode < 0x10000) {
    strOut += static_cast<char>(0xE0 | (nCode >> 12));
    strOut += static_cast<char>(0x80 | ((nCode >> 6) & 0x3F));
    strOut += static_cast<char>(0x80 | (nCode & 0x3F));
  } else {
    strOut += static_cast<char>(0xF0 | (nCode >> 18));
    strOut += static_cast<char>(0x80 | ((nCode >> 12) & 0x3F));
    strOut += static_cast<char>(0x80 | ((nCode >> 6) & 0x3F));
    strOut += static_cast<char>(0x80 | (nCode & 0x3F));
  }
}

// Decodes the five predefined entities and numeric character references of a text; other
// '&' texts stay as they are (there is no DTD, so no other entity exists). A reference to
// NUL, or to no character at all, is refused: a NUL would end the statement early for
// every reader that stops at it.
bool DecodeText(const char* pszText, std::string& strOut, std::string& strError) {
  strOut.clear();
  for (const char* p = pszText; *p;) {
    if (*p != '&') {
      // Text up to the next reference goes over in one piece.
      const char* pszAmp = std::strchr(p, '&');
      const std::size_t nRun = pszAmp ? static_cast<std::size_t>(pszAmp - p) : std::strlen(p);
      strOut.append(p, nRun);
      p += nRun;
      continue;
    }
    const char* pszEnd = std::strchr(p, ';');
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
        AppendUtf8(strOut, nCode);
        p = pszEnd + 1;
        continue;
      }
    }
    strOut += *p++;
  }
  return true;
}

// The value of an element as the first text or CDATA child holds it, entities decoded in text.
bool ElementValue(const pugi::xml_node& node, std::string& strOut, std::string& strError) {
  const pugi::xml_node data = node.text().data();
  if (!data) {
    strOut.clear();
    return true;
  }
  if (data.type() == pugi::node_cdata) {
    strOut = data.value();
    return true;
  }
  return DecodeText(data.value(), strOut, strError);
}

}  // namespace

bool CCommandBody::Parse(const std::string& strBody, std::string& strError) {
  m_strFindType.clear();
  m_strFindSqlQuery.clear();
  // A raw NUL is no XML character, and every value after it would be read cut short.
  if (strBody.find('\0') != std::string::npos) {
    strError = "The command holds a NUL character; statements may not contain one.";
    return false;
  }
  pugi::xml_document doc;
  // No line-end conversion: a carriage return inside a statement must reach the database.
  // Entities are decoded here instead of by the reader, which would turn &#0; into a NUL.
  const unsigned int nOptions = pugi::parse_default & ~pugi::parse_eol & ~pugi::parse_escapes;
  const pugi::xml_parse_result result =
      doc.load_buffer(strBody.data(), strBody.size(), nOptions, pugi::encoding_utf8);
  if (!result) {
    strError = std::string("The command is not well-formed XML: ") + result.description() +
               " at byte " + std::to_string(result.offset) + ".";
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::string(root.name()) != "objAutCodeUser") {
    strError = "The command document must have the root element objAutCodeUser.";
    return false;
  }
  const pugi::xml_node part = root.child("DbExcute");
  if (!part) {
    strError = "The command document has no DbExcute element.";
    return false;
  }
  const pugi::xml_node kind = part.child("m_strFindType");
  const pugi::xml_node sql = part.child("m_strFindSqlQuery");
  if (!kind || !sql) {
    strError = "The command document lacks m_strFindType or m_strFindSqlQuery.";
    return false;
  }
  std::string strKind;
  std::string strSql;
  if (!ElementValue(kind, strKind, strError) || !ElementValue(sql, strSql, strError)) return false;
  m_strFindType = std::move(strKind);
  m_strFindSqlQuery = std::move(strSql);
  return true;
}
