// Helpers of the CardDAV tests: accounts and records made the way the desktop program makes
// them (its own statements posted to the command endpoint), a WebDAV client with Basic
// credentials over cpp-httplib, and the reading of a multistatus answer with pugixml.
// Not thread-safe; one test uses one set of objects.
#pragma once

#include "../server/CGatewayTestClient.h"
#include "../server/CMariaDbServer.h"
#include "records/AddressRecord.h"
#include "records/CAutoCode_User.h"
#include "records/CPasswordHash.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// A gateway for one test binary with the limit on failed logins off (the tests' wrong
// passwords would slow each other down; the limit has tests with gateways of their own).
inline CGatewayProcess& CardDavGateway() {
  static CGatewayProcess* pGateway = [] {
    CGatewayProcess::Options options;
    options.m_vecExtraArgs = {"--login-failures", "0"};
    static CGatewayProcess gateway(options);
    std::string strError;
    if (!gateway.Start(strError)) ADD_FAILURE() << strError;
    return &gateway;
  }();
  return *pGateway;
}

// A gateway in server mode on `mariadb` (over its socket, the password in a file of its
// folder), with the limit on failed logins off.
inline CGatewayProcess::Options ServerMode(const CMariaDbServer& mariadb) {
  const std::string strPasswordFile = mariadb.Dir() + "/gateway-password";
  std::ofstream(strPasswordFile) << mariadb.Password() << "\n";
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--db-socket", mariadb.Socket(), "--db-user", mariadb.User(), "--db-password-file",
                            strPasswordFile, "--login-failures", "0"};
  return options;
}

// One account; a fresh name and number per call, so tests on one gateway never meet.
struct CTestAccount {
  std::string m_strName;
  std::string m_strPassword;
  unsigned m_nUserId = 0;
};

inline CTestAccount MakeAccount(CGatewayTestClient& client, const std::string& strStem, bool bHashed = true,
                                const std::string& strPassword = "s3cret pass") {
  static std::atomic<unsigned> s_nNext{0};
  CTestAccount account;
  account.m_nUserId = 100000u + static_cast<unsigned>(::getpid() % 20000) * 50u + s_nNext++;
  account.m_strName = strStem + std::to_string(account.m_nUserId);
  account.m_strPassword = strPassword;
  std::string strStored = strPassword;
  if (bHashed) {
    EXPECT_TRUE(CPasswordHash::Hash(strPassword, strStored));
  }
  const std::string strSql = "INSERT INTO quorvendal_users (CLSID, user_id, username, password) VALUES ('acct-" +
                             std::to_string(account.m_nUserId) + "', " + std::to_string(account.m_nUserId) + ", '" +
                             CMySQLUtil::QuoteSqlText(account.m_strName) + "', '" +
                             CMySQLUtil::QuoteSqlText(strStored) + "')";
  const CHttpAnswer answer = client.Command("INSERT", strSql);
  EXPECT_EQ(answer.m_nStatus, 200) << answer.m_strBody;
  return account;
}

// A record of the account, inserted, updated and deleted with the desktop program's statements.
inline AddressRecord MakeRecord(const CTestAccount& account, const std::string& strClsid, const std::string& strFirst) {
  AddressRecord record;
  record.CLSID = strClsid;
  record.user_id = account.m_nUserId;
  record.firstName = strFirst;
  return record;
}

inline void InsertRecord(CGatewayTestClient& client, const AddressRecord& record) {
  const CHttpAnswer answer = client.Command("INSERT", CAutoCode_User::BuildInsertStatement(record));
  ASSERT_EQ(answer.m_nStatus, 200) << answer.m_strBody;
}

inline void UpdateRecord(CGatewayTestClient& client, const AddressRecord& record) {
  const CHttpAnswer answer = client.Command("INSERT", CAutoCode_User::BuildUpdateStatement(record));
  ASSERT_EQ(answer.m_nStatus, 200) << answer.m_strBody;
}

inline void DeleteRecord(CGatewayTestClient& client, const std::string& strClsid) {
  const CHttpAnswer answer = client.Command("DELETE", CAutoCode_User::BuildDeleteStatement(strClsid));
  ASSERT_EQ(answer.m_nStatus, 200) << answer.m_strBody;
}

// One row of a QUERY as column -> value ("" for NULL); empty when no row matched.
inline std::map<std::string, std::string> QueryRow(CGatewayTestClient& client, const std::string& strSql) {
  std::map<std::string, std::string> row;
  const nlohmann::json rows = CGatewayTestClient::Autocode(client.Command("QUERY", strSql));
  if (!rows.is_array() || rows.empty()) return row;
  for (auto it = rows[0].begin(); it != rows[0].end(); ++it)
    row[it.key()] = it.value().is_null() ? std::string() : it.value().get<std::string>();
  return row;
}

struct CDavAnswer {
  int m_nStatus = 0;
  std::string m_strBody;
  httplib::Headers m_headers;
  std::string Header(const char* pszName) const {
    const auto it = m_headers.find(pszName);
    return it == m_headers.end() ? std::string() : it->second;
  }
};

class CDavTestClient {
public:
  CDavTestClient(int nPort, std::string strUser, std::string strPassword)
      : m_client("127.0.0.1", nPort), m_strUser(std::move(strUser)), m_strPassword(std::move(strPassword)) {
    m_client.set_keep_alive(true);
    m_client.set_read_timeout(60, 0);
  }
  explicit CDavTestClient(int nPort) : m_client("127.0.0.1", nPort), m_bAuth(false) {}

  CDavAnswer Send(const std::string& strMethod, const std::string& strPath, const std::string& strBody = std::string(),
                  httplib::Headers headers = {}) {
    httplib::Request request;
    request.method = strMethod;
    request.path = strPath;
    request.body = strBody;
    request.headers = std::move(headers);
    if (!strBody.empty() && request.headers.find("Content-Type") == request.headers.end())
      request.headers.emplace("Content-Type", strMethod == "PUT" ? "text/vcard; charset=utf-8" : "application/xml");
    if (m_bAuth) request.headers.emplace(httplib::make_basic_authentication_header(m_strUser, m_strPassword));
    CDavAnswer answer;
    auto result = m_client.send(request);
    if (result) {
      answer.m_nStatus = result->status;
      answer.m_strBody = result->body;
      answer.m_headers = result->headers;
    }
    return answer;
  }

  CDavAnswer Propfind(const std::string& strPath, const std::string& strDepth, const std::string& strProps) {
    return Send("PROPFIND", strPath,
                "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\" "
                "xmlns:CS=\"http://calendarserver.org/ns/\"><D:prop>" + strProps + "</D:prop></D:propfind>",
                {{"Depth", strDepth}});
  }

  // A sync report; with nLimit, at most that many changes asked for; with bData, the cards too.
  CDavAnswer SyncCollection(const std::string& strBook, const std::string& strToken, int nLimit = 0,
                            bool bData = false) {
    return Send("REPORT", strBook,
                "<?xml version=\"1.0\"?><D:sync-collection xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
                "<D:sync-token>" + strToken + "</D:sync-token><D:sync-level>1</D:sync-level>" +
                    (nLimit > 0 ? "<D:limit><D:nresults>" + std::to_string(nLimit) + "</D:nresults></D:limit>"
                                : std::string()) +
                    "<D:prop><D:getetag/>" + (bData ? "<C:address-data/>" : "") + "</D:prop></D:sync-collection>");
  }

private:
  httplib::Client m_client;
  std::string m_strUser;
  std::string m_strPassword;
  bool m_bAuth = true;
};

// The responses of a multistatus: href -> (status of the response or of its found
// properties, found property local name -> text).
struct CDavResponse {
  int m_nStatus = 0;
  std::map<std::string, std::string> m_mapProps;  // e.g. "getetag" -> "\"3\"", "href" inside -> its text
};

inline std::string LocalName(const char* pszName) {
  const char* pszColon = std::strchr(pszName, ':');
  return pszColon ? pszColon + 1 : pszName;
}

inline pugi::xml_node ChildNamed(pugi::xml_node node, const char* pszLocal) {
  for (pugi::xml_node child : node.children())
    if (LocalName(child.name()) == pszLocal) return child;
  return pugi::xml_node();
}

inline std::map<std::string, CDavResponse> ReadMultistatus(const std::string& strXml, std::string* pToken = nullptr) {
  std::map<std::string, CDavResponse> mapOut;
  pugi::xml_document doc;
  if (!doc.load_string(strXml.c_str())) return mapOut;
  const pugi::xml_node root = doc.first_child();
  for (pugi::xml_node response : root.children()) {
    if (LocalName(response.name()) == "sync-token" && pToken) *pToken = response.child_value();
    if (LocalName(response.name()) != "response") continue;
    CDavResponse& out = mapOut[ChildNamed(response, "href").child_value()];
    if (pugi::xml_node status = ChildNamed(response, "status")) out.m_nStatus = std::atoi(status.child_value() + 9);
    for (pugi::xml_node propstat : response.children()) {
      if (LocalName(propstat.name()) != "propstat") continue;
      const int nStatus = std::atoi(ChildNamed(propstat, "status").child_value() + 9);
      if (nStatus != 200) continue;
      out.m_nStatus = 200;
      for (pugi::xml_node prop : ChildNamed(propstat, "prop").children()) {
        const pugi::xml_node href = ChildNamed(prop, "href");
        std::string strValue = href ? href.child_value() : prop.child_value();
        if (!href && prop.first_child() && prop.first_child().type() == pugi::node_element)
          strValue = LocalName(prop.first_child().name());  // e.g. resourcetype -> "collection"
        for (pugi::xml_node inner : prop.children())
          if (inner.type() == pugi::node_element && LocalName(inner.name()) == "addressbook") strValue += "+addressbook";
        out.m_mapProps[LocalName(prop.name())] = strValue;
      }
    }
  }
  return mapOut;
}
