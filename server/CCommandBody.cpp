#include "CCommandBody.h"

#include <pugixml.hpp>

bool CCommandBody::Parse(const std::string& strBody, std::string& strError) {
  m_strFindType.clear();
  m_strFindSqlQuery.clear();
  pugi::xml_document doc;
  // No line-end conversion: a carriage return inside a statement must reach the database.
  const unsigned int nOptions = pugi::parse_default & ~pugi::parse_eol;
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
  m_strFindType = kind.text().get();
  m_strFindSqlQuery = sql.text().get();
  return true;
}
