// The reads of the address-book service - a resource's properties and a collection's listing
// (PROPFIND), a card's GET, the REPORTs addressbook-multiget, addressbook-query and
// sync-collection - as chains of statements, each step going on once its statement has
// ended. The same steps run on a database session's I/O loop without blocking
// (CDavAsyncRead, its runner) and on a worker thread (CDavBlockingRunner).
// A sync compares states (CDavBookState): the book's cards and tags now against the state
// stored under the client's token; the state a report tells (the whole book, or the part of
// it a limit let through) is stored under its own token when it is not the newest stored
// already, and the oldest stored ones go (--sync-tokens, --sync-token-days). A card's tag is
// read before its data, never after, so a client never keeps older data under a newer tag.
// One object per request, used by one thread at a time; the context, the runner and the
// service outlive it.
#pragma once

#include "CCardDavService.h"
#include "CDavCardStore.h"
#include "CDavXml.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDbConnection;

// Runs a step's statement. On a failure the runner ends the request its own way (an error
// answer, or the request handed to the other path) and the step's continuation is not called.
class CDavStatementRunner {
public:
  virtual ~CDavStatementRunner() = default;
  // strSql with its rows to sink; fnNext once it has ended well. pszWhat names the step for
  // an error answer and the log.
  virtual void Run(std::string strSql, CDbRowSink& sink, const char* pszWhat, std::function<void()> fnNext) = 0;
  // The same for a statement the answer can do without (a state kept for a later sync):
  // fnNext(false) after a failure where the runner can go on.
  virtual void RunTolerant(std::string strSql, CDbRowSink& sink, std::function<void(bool bOk)> fnNext) = 0;
};

// The worker's runner: each statement blocks until it ends; a failure is answered (503 or
// 500) through the context.
class CDavBlockingRunner : public CDavStatementRunner {
public:
  explicit CDavBlockingRunner(CCardDavService::CContext& ctx) : m_ctx(ctx) {}
  void Run(std::string strSql, CDbRowSink& sink, const char* pszWhat, std::function<void()> fnNext) override;
  void RunTolerant(std::string strSql, CDbRowSink& sink, std::function<void(bool bOk)> fnNext) override;

private:
  CCardDavService::CContext& m_ctx;
};

class CDavReads {
public:
  // fnDone: the answer is in the exchange (any answer but a runner's failure).
  CDavReads(const CCardDavService& service, CCardDavService::CContext& ctx, CDavStatementRunner& runner,
            std::function<void()> fnDone);

  // True when the method is one of these reads.
  static bool IsRead(const std::string& strMethod);

  // Reads the request's body. False when it is answered already (a body that does not
  // read: 400; a report the resource does not have: 403).
  bool Prepare();
  // True when the read writes no card text for a whole book (a listing, a sync report of
  // tags, a multiget or GET): work for an I/O thread. Call after Prepare.
  bool Light() const;
  // Runs the read; fnDone when it is answered.
  void Run();

private:
  using FnCard = std::function<void(CDavCard& card)>;

  void Propfind();
  void Get();
  void Multiget();
  void Query();
  void SyncCollection();
  void ReportChanges(CDavBookState before);
  void Told();

  // The cards of the scope with their tags: fnListed once they are listed, then fnCard for
  // each (with bData its columns and More details, read after the tags), then fnDone.
  void ReadCards(const CDavScope& scope, bool bData, std::function<void()> fnListed, FnCard fnCard,
                 std::function<void()> fnDone);
  // Stores m_told under digest for later syncs when it is not the newest state stored, and
  // lets the oldest go; fnNext in any case.
  void Remember(const CDavBookState::Digest& digest, std::function<void()> fnNext);

  // strSql as the request's first read on a cluster makes it: after what the cluster had
  // committed.
  std::string Causal(std::string strSql);
  void AnswerMultistatus();
  void AnswerPage(int nStatus, const std::string& strReason, const char* pszOutcome);
  void InvalidToken();
  bool AsksFor(const char* pszNs, const char* pszName) const;

  const CCardDavService& m_service;
  CCardDavService::CContext& m_ctx;
  CDavStatementRunner& m_runner;
  std::function<void()> m_fnDone;
  const std::uint32_t m_nUserId;

  CDavMultistatus m_out;
  bool m_bVersion4 = false;
  bool m_bFound = false;
  bool m_bWaited = false;  // a read of this request waited for the cluster
  std::vector<std::string> m_vecAnswered;
  std::vector<std::pair<std::string, std::string>> m_vecHrefNames;

  // The book's cards (a listing), the cards a step reads with their data, their columns.
  std::unique_ptr<CDavListingSink> m_pBook;
  std::unique_ptr<CDavListingSink> m_pListing;
  std::unique_ptr<CDavCardSink> m_pCards;
  std::unique_ptr<CDavStatesSink> m_pStates;
  std::unique_ptr<CDbRowSink> m_pNoRows;

  // A sync: its token's digest, the state now, the one the client knew and the one it is told.
  bool m_bInitial = false;
  bool m_bTruncated = false;
  CDavBookState::Digest m_since{};
  CDavBookState m_now;
  CDavBookState m_before;
  CDavBookState m_told;
  std::vector<CDavBookState::CChange> m_vecReported;
};
