// The reads a sync is made of - the properties and listing of a collection (PROPFIND), a
// multiget, a sync report without the cards' data, a card's GET - for credentials checked
// before in this run of the gateway, run on the database session's I/O loop through the
// database client's non-blocking calls, one statement after the other, as a command runs:
// the loop serves its other connections while the database works, and no worker thread is
// taken. Whatever needs more - credentials to check, a write, a connection to open, a body
// or statement that fails, a path of nobody - goes to the service's worker path from the
// request's start; the statements run here change nothing, so nothing is done twice.
// One object per request, held by its callbacks; used on the session's loop thread.
#pragma once

#include "../db/CDbAsyncStatement.h"
#include "../http/CHttpJob.h"
#include "CCardDavService.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDbSession;
class CDavMultistatus;
struct CHttpExchange;

class CDavAsyncRead : public std::enable_shared_from_this<CDavAsyncRead> {
public:
  // Hands the request, with the session still held, to the worker path.
  using FnFallback = std::function<void(CDbSession& session)>;

  // True when the request's method could be one of these reads (the rest is seen on the way).
  static bool Takes(const CHttpExchange& exchange);

  // Serves the request on the session (of this loop thread), which it releases when done.
  static void Start(const CCardDavService& service, const CHttpJob& job, CDbSession& session, FnFallback fnFallback);

  CDavAsyncRead(const CCardDavService& service, const CHttpJob& job, CDbSession& session, FnFallback fnFallback);
  ~CDavAsyncRead();

private:
  struct CState;

  // Runs strSql on the session; fnNext once it has ended well, the fallback otherwise.
  void Run(std::string strSql, CDbRowSink& sink, std::function<void()> fnNext);
  void Fallback();
  void Finish();
  // The multistatus built is the answer (207), and the request ends.
  void AnswerMultistatus();

  void Begin();
  void Authenticated();
  void Propfind();
  void Get();
  void Multiget();
  void SyncCollection();

  const CCardDavService& m_service;
  CHttpJob m_job;
  CDbSession& m_session;
  FnFallback m_fnFallback;
  std::unique_ptr<CState> m_pState;
  bool m_bLarge = false;  // a large request: its memory is given back when the object goes
};
