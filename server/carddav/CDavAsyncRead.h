// The reads a sync is made of - a collection's properties and listing (PROPFIND), a multiget,
// a sync report without the cards' data, a card's GET (CDavReads) - for credentials checked
// before in this run of the gateway, run on the database session's I/O loop through the
// database client's non-blocking calls, one statement after the other, as a command runs:
// the loop serves its other connections while the database works, and no worker thread is
// taken. Whatever needs more - credentials to check, a write, a query or another read that
// writes the cards of a whole book, a connection to open, a statement that fails, a path of
// nobody - goes to the service's worker path, which starts the request again from nothing;
// the only writes here keep a sync state under its token, which a second time stores again
// as it was, so nothing is done twice.
// One object per request, held by its callbacks; used on the session's loop thread.
#pragma once

#include "../db/CDbAsyncStatement.h"
#include "../http/CHttpJob.h"
#include "CCardDavService.h"
#include "CDavReads.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDbSession;
struct CHttpExchange;

class CDavAsyncRead : public std::enable_shared_from_this<CDavAsyncRead>, public CDavStatementRunner {
public:
  // Hands the request, with the session still held, to the worker path.
  using FnFallback = std::function<void(CDbSession& session)>;

  // True when the request's method could be one of these reads (the rest is seen on the way).
  static bool Takes(const CHttpExchange& exchange);

  // Serves the request on the session (of this loop thread), which it releases when done.
  static void Start(const CCardDavService& service, const CHttpJob& job, CDbSession& session, FnFallback fnFallback);

  CDavAsyncRead(const CCardDavService& service, const CHttpJob& job, CDbSession& session, FnFallback fnFallback);
  ~CDavAsyncRead() override;

  // Runs strSql on the session; fnNext once it has ended well, the worker path otherwise.
  void Run(std::string strSql, CDbRowSink& sink, const char* pszWhat, std::function<void()> fnNext) override;
  void RunTolerant(std::string strSql, CDbRowSink& sink, std::function<void(bool bOk)> fnNext) override;

private:
  struct CState;

  void Fallback();
  void Finish();
  void Begin();
  void Authenticated();

  const CCardDavService& m_service;
  CHttpJob m_job;
  CDbSession& m_session;
  FnFallback m_fnFallback;
  std::unique_ptr<CState> m_pState;
  bool m_bLarge = false;  // a large request: its memory is given back when the object goes
};
