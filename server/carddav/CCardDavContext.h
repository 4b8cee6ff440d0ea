// What one CardDAV request works with while it is served: its exchange, the account it
// comes from and that account's hrefs, the resource it names, its body as read, and the card
// statements on the connection it runs on. Shared by the service's blocking path and its
// reads without blocking. Used by one thread at a time.
#pragma once

#include "../core/CServerLog.h"
#include "../db/CDbConnection.h"
#include "../http/CHttpExchange.h"
#include "CCardDavService.h"
#include "CDavCardStore.h"
#include "CDavXml.h"

#include <memory>
#include <string>

struct CCardDavService::CContext {
  CHttpExchange& m_exchange;
  CDbConnection& m_connection;
  CDavUser m_user;
  CTarget m_target;
  CDavRequest m_request;
  std::unique_ptr<CDavCardStore> m_pStore;
  std::string m_strPrincipal;  // hrefs of the user's resources
  std::string m_strHome;
  std::string m_strBook;

  CContext(CHttpExchange& exchange, CDbConnection& connection) : m_exchange(exchange), m_connection(connection) {}

  // A write that lost to another at the same time is tried once more, whole.
  bool m_bRetry = false;
  bool m_bRetried = false;

  // Answers a failed statement of the store: 503 when the database is away or a write kept
  // losing to others, else 500. A first lost write asks for another try instead (m_bRetry).
  void StoreFailed(const char* pszWhat) {
    Failed(m_pStore->Conflicted(), m_pStore->Unavailable(), m_pStore->Error(), pszWhat);
  }
  // The same for a statement run by a read's step (a read is not tried again).
  void DbFailed(const CDbError& error, const char* pszWhat) {
    m_bRetried = true;
    Failed(error.m_nCode == 1213 || error.m_nCode == 1205, error.m_bConnection || error.m_bUnavailable,
           error.m_strMessage, pszWhat);
  }
  void Failed(bool bConflicted, bool bUnavailable, const std::string& strMessage, const char* pszWhat) {
    if (bConflicted) {
      if (!m_bRetried) {
        m_bRetry = true;
        return;
      }
      m_exchange.m_strExtraFields += "Retry-After: 1\r\n";
      SetPage(503, "The address book is being changed elsewhere at this moment; please try again.", "conflict");
      return;
    }
    if (bUnavailable) {
      SetPage(503, "The database cannot be reached.", "db-unavailable");
      return;
    }
    CServerLog::Error(std::string("address book: ") + pszWhat + " failed: " + strMessage);
    SetPage(500, "The address book could not be read or written.", "db-error");
  }
  void SetPage(int nStatus, const std::string& strReason, const char* pszOutcome) {
    m_exchange.SetErrorPage(nStatus, strReason);
    m_exchange.m_strOutcome = pszOutcome;
  }
  std::string CardHref(const CDavCard& card) const {
    return m_strBook + CCardDavService::EncodeSegment(card.Name());
  }
};

