// The address books over CardDAV: each account of quorvendal_users reaches its own records
// as one address book, with what clients need of WebDAV - OPTIONS, PROPFIND (depth 0 and
// 1), the REPORTs addressbook-multiget, addressbook-query and sync-collection, GET, PUT and
// DELETE - and discovery from the server's base URL alone (/.well-known/carddav, the
// current user's principal on every collection, its address-book home). The layout:
//   /dav/                              the root (also "/" for PROPFIND and OPTIONS)
//   /dav/principals/<user>/            the account's principal
//   /dav/books/<user>/                 its address-book home
//   /dav/books/<user>/contacts/        its address book
//   /dav/books/<user>/contacts/<name>  one card: a record of the account
// Requests carry HTTP Basic credentials (CDavAccounts); a path of another account answers
// 404, as a path of nobody does. Cards map to records through the vCard mapping of the
// import and export; ETags and sync tokens come from the change markers of CCardDavSchema
// (CDavBookState, CDavReads).
// Mounted on the dispatcher at "/dav", "/.well-known/carddav" and "/" (of the root it takes
// PROPFIND and OPTIONS only; other paths there get the gateway's 404). Handle runs on the
// I/O threads and answers at once what needs no database (OPTIONS, the well-known redirect,
// a missing login); everything else takes a database session of the gateway's pool, like a
// command, and runs on a worker thread with the session lent to it: the account lookup, the
// password check (a tenth of a second of processor time) and the card statements, several
// of them in one transaction for a write, never block an I/O thread, and at most --threads
// requests of any kind use the database at once.
// Shared by all connections; the account checks keep their own lock. The session pool and
// the workers must outlive it.
#pragma once

#include "../http/CHttpHandler.h"
#include "CDavAccounts.h"
#include "CDavBookState.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDavAsyncRead;
class CDavCardStore;
class CDavReads;
class CDavBlockingRunner;
class CDbSession;
class CDbConnection;
class CDbSessionPool;
class CWorkerPool;
struct CDavRequest;
struct CDavCard;
struct CHttpExchange;
class CDavMultistatus;

class CCardDavService : public CHttpHandler {
public:
  struct COptions {
    int m_nLoginFailures = 5;                   // failed logins a peer may have per window (0: no limit)
    std::chrono::seconds m_loginWindow{60};
    std::size_t m_nKeepStates = 20;             // sync states kept per book for the devices' tokens
    int m_nStateDays = 90;                      // and the days they are kept (the newest stays)
    bool m_bCluster = false;                    // the database is a node of a Galera cluster
  };

  CCardDavService(const COptions& options, CDbSessionPool& sessions, CWorkerPool& workers);

  // The paths it is mounted at.
  static const char* const* MountPoints(int& nCount);

  bool Handle(const CHttpJob& job) const override;

  static constexpr const char* kRoot = "/dav/";
  static constexpr const char* kBookName = "contacts";

  // The text of a path segment as it goes into an href (RFC 3986 unreserved characters
  // and a few safe ones as they are, every other byte %XX).
  static std::string EncodeSegment(const std::string& strText);

private:
  friend class CDavAsyncRead;
  friend class CDavReads;
  friend class CDavBlockingRunner;
  enum class ETarget { None, Root, Principal, Home, Book, Card };
  struct CTarget {
    ETarget m_eKind = ETarget::None;
    std::string m_strUser;  // decoded
    std::string m_strName;  // card name, decoded
  };
  struct CContext;

  static CTarget Parse(const std::string& strPath);
  // Fills the target and the account's hrefs; None when the path is no resource of the
  // account (another account's look like nobody's).
  static ETarget Scope(CContext& ctx);
  static void MultigetNames(const CContext& ctx, std::vector<std::string>& vecNames,
                            std::vector<std::pair<std::string, std::string>>& vecHrefNames);
  static void MultigetMissing(CDavMultistatus& out, const std::vector<std::pair<std::string, std::string>>& vecHrefNames,
                              std::vector<std::string>& vecAnswered);
  // After a large request (an answer or body of a whole book): what its many small blocks
  // left free in the thread's heap goes back to the system, so that the memory of many
  // threads does not each keep a book's worth.
  static bool IsLarge(const CHttpExchange& exchange);
  static void GiveBackMemory();
  // The request on a worker, the session lent to it for the request.
  void ServeOnWorker(const CHttpJob& job, CDbSession& session) const;

  // The request on a worker, with the lent session's connection (opened as needed).
  void Serve(CHttpExchange& exchange, const std::string& strPeer, CDbConnection& connection) const;

  static void AnswerCard(CHttpExchange& exchange, const CDavCard& card, bool bVersion4);
  // The card as the client reads it, in the asked version.
  static std::string CardText(const CDavCard& card, bool bVersion4);
  // A WebDAV precondition failure: the status with the condition's element as the body.
  static void Condition(CHttpExchange& exchange, int nStatus, const char* pszNs, const char* pszName,
                        const char* pszOutcome);
  void Put(CContext& ctx) const;
  void Delete(CContext& ctx) const;

  // The properties of a collection; the book's CTag and sync token from the digest of its
  // state (null: not read, the two are reported missing).
  void CollectionProps(CContext& ctx, CDavMultistatus& out, ETarget eKind, const CDavBookState::Digest* pDigest) const;
  void CardProps(CContext& ctx, CDavMultistatus& out, const CDavCard& card, bool bVersion4) const;

  const COptions m_options;
  mutable CDavAccounts m_accounts;
  CDbSessionPool& m_sessions;
  CWorkerPool& m_workers;
};
