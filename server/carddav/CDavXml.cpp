#include "CDavXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The namespace of a prefix as the element and its ancestors declare it.
std::string NamespaceOf(pugi::xml_node node, const std::string& strPrefix) {
  const std::string strAttr = strPrefix.empty() ? std::string("xmlns") : "xmlns:" + strPrefix;
  for (pugi::xml_node n = node; n; n = n.parent()) {
    const pugi::xml_attribute attr = n.attribute(strAttr.c_str());
    if (attr) return attr.value();
  }
  return std::string();
}

CDavName NameOf(pugi::xml_node node) {
  const char* pszName = node.name();
  const char* pszColon = std::strchr(pszName, ':');
  CDavName name;
  if (pszColon) {
    name.m_strName = pszColon + 1;
    name.m_strNs = NamespaceOf(node, std::string(pszName, pszColon));
  } else {
    name.m_strName = pszName;
    name.m_strNs = NamespaceOf(node, std::string());
  }
  return name;
}

bool Is(pugi::xml_node node, const char* pszNs, const char* pszName) {
  return node.type() == pugi::node_element && NameOf(node).Is(pszNs, pszName);
}

pugi::xml_node Child(pugi::xml_node node, const char* pszNs, const char* pszName) {
  for (pugi::xml_node child : node.children())
    if (Is(child, pszNs, pszName)) return child;
  return pugi::xml_node();
}

// The attribute of that local name, whatever its prefix (attributes of these elements have
// none in practice).
const char* Attribute(pugi::xml_node node, const char* pszName) {
  for (pugi::xml_attribute attr : node.attributes()) {
    const char* pszAttr = attr.name();
    const char* pszColon = std::strchr(pszAttr, ':');
    if (std::strcmp(pszColon ? pszColon + 1 : pszAttr, pszName) == 0) return attr.value();
  }
  return nullptr;
}

std::string Trimmed(const char* pszText) {
  std::string strText = pszText ? pszText : "";
  const auto nBegin = strText.find_first_not_of(" \t\r\n");
  if (nBegin == std::string::npos) return std::string();
  const auto nEnd = strText.find_last_not_of(" \t\r\n");
  return strText.substr(nBegin, nEnd - nBegin + 1);
}

bool Parse(const std::string& strBody, pugi::xml_document& doc, std::string& strReason) {
  // pugixml expands only the predefined entities and character references, never a DTD's.
  const pugi::xml_parse_result result =
      doc.load_buffer(strBody.data(), strBody.size(), pugi::parse_default);
  if (!result) {
    strReason = std::string("The request body is not well-formed XML (") + result.description() + ").";
    return false;
  }
  return true;
}

pugi::xml_node Root(const pugi::xml_document& doc) {
  for (pugi::xml_node child : doc.children())
    if (child.type() == pugi::node_element) return child;
  return pugi::xml_node();
}

void ReadProps(pugi::xml_node prop, CDavRequest& request) {
  for (pugi::xml_node child : prop.children()) {
    if (child.type() != pugi::node_element) continue;
    CDavName name = NameOf(child);
    if (name.Is(davns::kCardDav, "address-data")) {
      request.m_bAddressData = true;
      if (const char* pszVersion = Attribute(child, "version")) request.m_strAddressVersion = pszVersion;
    }
    request.m_vecProps.push_back(std::move(name));
  }
}

std::string Upper(std::string strText) {
  for (char& c : strText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return strText;
}

std::size_t ReadLimit(pugi::xml_node limit) {
  const pugi::xml_node nresults = Child(limit, davns::kCardDav, "nresults");
  const pugi::xml_node node = nresults ? nresults : Child(limit, davns::kDav, "nresults");
  if (!node) return 0;
  const unsigned long nValue = std::strtoul(Trimmed(node.child_value()).c_str(), nullptr, 10);
  return static_cast<std::size_t>(nValue);
}

}  // namespace

bool CDavXml::ReadPropfind(const std::string& strBody, CDavRequest& request, std::string& strReason) {
  request = CDavRequest();
  if (strBody.find_first_not_of(" \t\r\n") == std::string::npos) {
    request.m_eKind = CDavRequest::EKind::PropfindAll;
    return true;
  }
  pugi::xml_document doc;
  if (!Parse(strBody, doc, strReason)) return false;
  const pugi::xml_node root = Root(doc);
  if (!Is(root, davns::kDav, "propfind")) {
    strReason = "A PROPFIND body must be a DAV:propfind element.";
    return false;
  }
  if (const pugi::xml_node prop = Child(root, davns::kDav, "prop")) {
    request.m_eKind = CDavRequest::EKind::PropfindProps;
    ReadProps(prop, request);
  } else if (Child(root, davns::kDav, "propname")) {
    request.m_eKind = CDavRequest::EKind::PropfindNames;
  } else {
    request.m_eKind = CDavRequest::EKind::PropfindAll;
  }
  return true;
}

bool CDavXml::ReadReport(const std::string& strBody, CDavRequest& request, std::string& strReason) {
  request = CDavRequest();
  pugi::xml_document doc;
  if (!Parse(strBody, doc, strReason)) return false;
  const pugi::xml_node root = Root(doc);
  if (!root) {
    strReason = "A REPORT needs a body that names the report.";
    return false;
  }
  if (const pugi::xml_node prop = Child(root, davns::kDav, "prop")) ReadProps(prop, request);
  if (Is(root, davns::kCardDav, "addressbook-multiget")) {
    request.m_eKind = CDavRequest::EKind::Multiget;
    for (pugi::xml_node child : root.children())
      if (Is(child, davns::kDav, "href")) request.m_vecHrefs.push_back(Trimmed(child.child_value()));
    return true;
  }
  if (Is(root, davns::kDav, "sync-collection")) {
    request.m_eKind = CDavRequest::EKind::SyncCollection;
    if (const pugi::xml_node token = Child(root, davns::kDav, "sync-token"))
      request.m_strSyncToken = Trimmed(token.child_value());
    if (const pugi::xml_node level = Child(root, davns::kDav, "sync-level"))
      request.m_strSyncLevel = Trimmed(level.child_value());
    if (const pugi::xml_node limit = Child(root, davns::kDav, "limit")) request.m_nLimit = ReadLimit(limit);
    return true;
  }
  if (Is(root, davns::kCardDav, "addressbook-query")) {
    request.m_eKind = CDavRequest::EKind::Query;
    if (const pugi::xml_node limit = Child(root, davns::kCardDav, "limit")) request.m_nLimit = ReadLimit(limit);
    if (const pugi::xml_node filter = Child(root, davns::kCardDav, "filter")) {
      const char* pszTest = Attribute(filter, "test");
      request.m_bFilterAllOf = pszTest && std::strcmp(pszTest, "allof") == 0;
      for (pugi::xml_node pf : filter.children()) {
        if (!Is(pf, davns::kCardDav, "prop-filter")) continue;
        CDavPropFilter propFilter;
        const char* pszName = Attribute(pf, "name");
        propFilter.m_strProperty = Upper(pszName ? pszName : "");
        const char* pszPfTest = Attribute(pf, "test");
        propFilter.m_bAllOf = pszPfTest && std::strcmp(pszPfTest, "allof") == 0;
        propFilter.m_bIsNotDefined = static_cast<bool>(Child(pf, davns::kCardDav, "is-not-defined"));
        for (pugi::xml_node tm : pf.children()) {
          if (!Is(tm, davns::kCardDav, "text-match")) continue;
          CDavTextMatch match;
          match.m_strText = tm.child_value();
          if (const char* pszType = Attribute(tm, "match-type")) match.m_strMatchType = pszType;
          if (const char* pszCollation = Attribute(tm, "collation")) match.m_strCollation = pszCollation;
          const char* pszNegate = Attribute(tm, "negate-condition");
          match.m_bNegate = pszNegate && std::strcmp(pszNegate, "yes") == 0;
          propFilter.m_vecMatches.push_back(std::move(match));
        }
        if (propFilter.m_strProperty.empty()) {
          strReason = "A prop-filter must name a vCard property.";
          return false;
        }
        request.m_vecFilters.push_back(std::move(propFilter));
      }
    }
    return true;
  }
  request.m_eKind = CDavRequest::EKind::None;
  return true;
}

void CDavXml::AppendEscaped(std::string& strOut, const std::string& strText) {
  std::size_t nStart = 0;
  for (std::size_t i = 0; i < strText.size(); ++i) {
    const char* pszEntity = nullptr;
    switch (strText[i]) {
      case '&': pszEntity = "&amp;"; break;
      case '<': pszEntity = "&lt;"; break;
      case '>': pszEntity = "&gt;"; break;
      case '"': pszEntity = "&quot;"; break;
      case '\r': pszEntity = "&#13;"; break;  // kept through the reader's line-end handling
      default: continue;
    }
    strOut.append(strText, nStart, i - nStart);
    strOut += pszEntity;
    nStart = i + 1;
  }
  strOut.append(strText, nStart, std::string::npos);
}

CDavMultistatus::CDavMultistatus() {
  m_strOut =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\" "
      "xmlns:CS=\"http://calendarserver.org/ns/\">\n";
}

std::string CDavMultistatus::StatusLine(int nStatus) {
  switch (nStatus) {
    case 200: return "HTTP/1.1 200 OK";
    case 403: return "HTTP/1.1 403 Forbidden";
    case 404: return "HTTP/1.1 404 Not Found";
    case 507: return "HTTP/1.1 507 Insufficient Storage";
    default: return "HTTP/1.1 " + std::to_string(nStatus) + " Status";
  }
}

void CDavMultistatus::AppendElement(std::string& strOut, const CDavName& name, const std::string& strInnerXml) {
  const char* pszPrefix = nullptr;
  if (name.m_strNs == davns::kDav) pszPrefix = "D:";
  else if (name.m_strNs == davns::kCardDav) pszPrefix = "C:";
  else if (name.m_strNs == davns::kCalServer) pszPrefix = "CS:";
  strOut += '<';
  if (pszPrefix) {
    strOut += pszPrefix;
    strOut += name.m_strName;
  } else {
    strOut += "X:";
    strOut += name.m_strName;
    strOut += " xmlns:X=\"";
    CDavXml::AppendEscaped(strOut, name.m_strNs);
    strOut += '"';
  }
  if (strInnerXml.empty()) {
    strOut += "/>";
    return;
  }
  strOut += '>';
  strOut += strInnerXml;
  strOut += "</";
  strOut += pszPrefix ? pszPrefix : "X:";
  strOut += name.m_strName;
  strOut += '>';
}

void CDavMultistatus::BeginResponse(const std::string& strHref) {
  m_strOut += "<D:response><D:href>";
  CDavXml::AppendEscaped(m_strOut, strHref);
  m_strOut += "</D:href>";
  m_strFound.clear();
  m_strMissing.clear();
}

void CDavMultistatus::Found(const CDavName& name, const std::string& strInnerXml) {
  AppendElement(m_strFound, name, strInnerXml);
}

void CDavMultistatus::Found(const char* pszNs, const char* pszName, const std::string& strInnerXml) {
  Found(CDavName{pszNs, pszName}, strInnerXml);
}

void CDavMultistatus::Missing(const CDavName& name) { AppendElement(m_strMissing, name, std::string()); }

void CDavMultistatus::EndResponse() {
  if (!m_strFound.empty() || m_strMissing.empty()) {
    m_strOut += "<D:propstat><D:prop>";
    m_strOut += m_strFound;
    m_strOut += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>";
  }
  if (!m_strMissing.empty()) {
    m_strOut += "<D:propstat><D:prop>";
    m_strOut += m_strMissing;
    m_strOut += "</D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>";
  }
  m_strOut += "</D:response>\n";
}

void CDavMultistatus::StatusResponse(const std::string& strHref, int nStatus) {
  m_strOut += "<D:response><D:href>";
  CDavXml::AppendEscaped(m_strOut, strHref);
  m_strOut += "</D:href><D:status>";
  m_strOut += StatusLine(nStatus);
  m_strOut += "</D:status></D:response>\n";
}

void CDavMultistatus::SyncToken(const std::string& strToken) {
  m_strOut += "<D:sync-token>";
  CDavXml::AppendEscaped(m_strOut, strToken);
  m_strOut += "</D:sync-token>\n";
}

std::string CDavMultistatus::Take() {
  m_strOut += "</D:multistatus>\n";
  return std::move(m_strOut);
}
