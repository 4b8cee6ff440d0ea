// The WebDAV and CardDAV request bodies the address-book service reads (PROPFIND, and the
// REPORTs addressbook-multiget, addressbook-query and sync-collection), and the XML it
// writes back: a multistatus of responses with their property values. Names are compared
// as (namespace, local name) pairs, whatever prefixes a client chose. A body that is not
// well-formed XML, or whose root is not what the method takes, is refused with a reason.
// Pure functions and value types; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace davns {
constexpr const char* kDav = "DAV:";
constexpr const char* kCardDav = "urn:ietf:params:xml:ns:carddav";
constexpr const char* kCalServer = "http://calendarserver.org/ns/";
}  // namespace davns

struct CDavName {
  std::string m_strNs;
  std::string m_strName;
  bool Is(const char* pszNs, const char* pszName) const { return m_strNs == pszNs && m_strName == pszName; }
};

// One text-match of an addressbook-query prop-filter.
struct CDavTextMatch {
  std::string m_strText;
  std::string m_strMatchType = "contains";  // equals, contains, starts-with, ends-with
  std::string m_strCollation = "i;unicode-casemap";  // or i;ascii-casemap, i;octet
  bool m_bNegate = false;
};

struct CDavPropFilter {
  std::string m_strProperty;   // upper case vCard property name, e.g. "EMAIL"
  bool m_bAllOf = false;       // test="allof" (else anyof)
  bool m_bIsNotDefined = false;
  std::vector<CDavTextMatch> m_vecMatches;
};

struct CDavRequest {
  enum class EKind { None, PropfindAll, PropfindNames, PropfindProps, Multiget, Query, SyncCollection };
  EKind m_eKind = EKind::None;
  std::vector<CDavName> m_vecProps;  // the properties asked for (PropfindProps and the REPORTs)
  bool m_bAddressData = false;       // the REPORT asks for the cards themselves
  std::string m_strAddressVersion;   // address-data's version attribute, e.g. "4.0"
  std::vector<std::string> m_vecHrefs;  // multiget, as sent (not decoded)
  std::string m_strSyncToken;           // sync-collection; empty: the first sync
  std::string m_strSyncLevel = "1";
  std::size_t m_nLimit = 0;             // nresults of a query or sync limit; 0: none
  bool m_bFilterAllOf = false;          // filter test="allof"
  std::vector<CDavPropFilter> m_vecFilters;
};

class CDavXml {
public:
  // A PROPFIND body (empty: allprop). False with the reason for a body that does not read.
  static bool ReadPropfind(const std::string& strBody, CDavRequest& request, std::string& strReason);
  // A REPORT body. False with the reason when it does not read; an unknown report reads as
  // EKind::None (the service answers it as not supported).
  static bool ReadReport(const std::string& strBody, CDavRequest& request, std::string& strReason);

  // Text with &, <, >, " escaped for element content and attribute values.
  static void AppendEscaped(std::string& strOut, const std::string& strText);
};

// Builds a multistatus answer: responses, each with one propstat of found properties and
// one of missing ones. Properties are written with the prefixes D (DAV:), C (CardDAV) and CS
// (calendar server); any other namespace is declared on its element.
class CDavMultistatus {
public:
  CDavMultistatus();

  // A response for an href (already encoded for a URL).
  void BeginResponse(const std::string& strHref);
  // A found property with its inner XML (empty: an empty element).
  void Found(const CDavName& name, const std::string& strInnerXml);
  void Found(const char* pszNs, const char* pszName, const std::string& strInnerXml);
  // A property the resource does not have.
  void Missing(const CDavName& name);
  void EndResponse();
  // A response with a bare status (a deleted member in a sync report, a missing href).
  void StatusResponse(const std::string& strHref, int nStatus);
  // The sync token element after the responses (sync-collection).
  void SyncToken(const std::string& strToken);

  // Moves the whole document out; the object is spent.
  std::string Take();
  std::size_t Size() const { return m_strOut.size(); }

  static std::string StatusLine(int nStatus);

private:
  static void AppendElement(std::string& strOut, const CDavName& name, const std::string& strInnerXml);
  std::string m_strOut;
  std::string m_strFound;
  std::string m_strMissing;
};
