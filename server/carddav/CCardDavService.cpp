/*
 * Answers CardDAV requests for a user's address book, from routing and login to reading, storing
 * and deleting cards. Handle settles what needs no database at once and otherwise waits for a
 * session; a read may then run asynchronously, and the rest goes through ServeOnWorker to Serve.
 * Serve logs the user in, lets Scope check the path against that user, and only then creates the
 * card store and picks the read path, Put or Delete. One CContext carries the user, the target,
 * the book's paths and the store through a request. The property and multiget methods only write
 * parts of an answer that their callers put together.
 */
#include "CCardDavService.h"

#include "../db/CDbConnection.h"
#include "../core/CIoLoop.h"
#include "../core/CServerLog.h"
#include "../core/CWorkerPool.h"
#include "../db/CDbSession.h"
#include "../db/CDbSessionPool.h"
#include "../http/CHttpExchange.h"
#include "../http/CHttpJob.h"
#include "../http/CPathUtil.h"
#include "CCardDavContext.h"
#include "CDavAsyncRead.h"
#include "CDavReads.h"
#include "CDavCardStore.h"
#include "CDavXml.h"
#include "platform/CPlatformGuid.h"
#include "records/CAutoCode_User.h"
#include "vcard/CVCardMapping.h"
#include "vcard/CVCardReader.h"
#include "vcard/CVCardText.h"
#include "vcard/CVCardValue.h"
#include "vcard/CVCardWriter.h"

#include <boost/asio/post.hpp>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char kWellKnown[] = "/.well-known/carddav";
// Each of these header texts ends in CR LF, because they are joined as they stand in
// m_strExtraFields; one without it would run into the next field.
const char kDavHeader[] = "DAV: 1, 3, addressbook, sync-collection\r\n";
const char kAllow[] = "Allow: OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, REPORT\r\n";
const char kChallenge[] = "WWW-Authenticate: Basic realm=\"Corvinadex address books\", charset=\"UTF-8\"\r\n";
const char kXmlType[] = "application/xml; charset=utf-8";
const char kVCardType[] = "text/vcard; charset=utf-8";

// A text shorter than the prefix compares as different, so no length check is needed first.
bool StartsWith(const std::string& strText, const char* pszPrefix) {
  return strText.compare(0, std::strlen(pszPrefix), pszPrefix) == 0;
}

// Adds the XML layer only. The path must be percent-coded already: EncodeSegment leaves an
// ampersand as it is, and the escaping here is what keeps it from breaking the XML.
std::string Href(const std::string& strPath) {
  std::string strOut = "<D:href>";
  CDavXml::AppendEscaped(strOut, strPath);
  strOut += "</D:href>";
  return strOut;
}

// True when the If-Match or If-None-Match list names the tag ("*" names any existing one).
bool ListNames(const std::string& strList, bool bExists, const std::string& strTag) {
  // Walks the list from comma to comma. With the tag "b" in its quotes, the list W/"a", "b" gives
  // the items "a" and "b", and the second matches. An empty list names nothing.
  std::size_t nPos = 0;
  while (nPos < strList.size()) {
    std::size_t nEnd = strList.find(',', nPos);
    if (nEnd == std::string::npos) nEnd = strList.size();
    std::string strItem = CVCardText::Trim(strList.substr(nPos, nEnd - nPos));
    if (StartsWith(strItem, "W/")) strItem.erase(0, 2);
    // For a card that does not exist nothing matches, not even "*". So in Put an If-Match fails
    // and an If-None-Match passes when the card is new.
    if (strItem == "*" ? bExists : (bExists && strItem == strTag)) return true;
    nPos = nEnd + 1;
  }
  return false;
}

// Leaves m_strExtraFields alone, so a caller may set its header fields before or after this call.
// A null type becomes an empty one, for answers without a body.
void Answer(CHttpExchange& exchange, int nStatus, const char* pszType, std::string strBody, const char* pszOutcome) {
  exchange.m_nStatus = nStatus;
  exchange.m_strContentType = pszType ? pszType : "";
  exchange.m_strAnswer = std::move(strBody);
  exchange.m_strOutcome = pszOutcome;
}

void Page(CHttpExchange& exchange, int nStatus, const std::string& strReason, const char* pszOutcome) {
  exchange.SetErrorPage(nStatus, strReason);
  exchange.m_strOutcome = pszOutcome;
}

std::string FieldOf(const CHttpExchange& exchange, const char* pszName) { return std::string(exchange.Field(pszName)); }

}  // namespace

// The session pool and the worker pool are held by reference and must outlive the service.
// m_accounts is one object for all requests, so failed logins count across connections.
CCardDavService::CCardDavService(const COptions& options, CDbSessionPool& sessions, CWorkerPool& workers)
    : m_options(options),
      m_accounts(options.m_nLoginFailures, options.m_loginWindow), m_sessions(sessions), m_workers(workers) {}

// The DAV: namespace is bound to D already; a name of another namespace gets a prefix C of its
// own, as in <C:no-uid-conflict/>. Both texts go in without escaping, so they must be constants
// that are valid in XML.
void CCardDavService::Condition(CHttpExchange& exchange, int nStatus, const char* pszNs, const char* pszName, const char* pszOutcome) {
  std::string strBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:error xmlns:D=\"DAV:\"";
  if (std::strcmp(pszNs, davns::kDav) == 0) {
    strBody += "><D:" + std::string(pszName) + "/></D:error>\n";
  } else {
    strBody += " xmlns:C=\"" + std::string(pszNs) + "\"><C:" + pszName + "/></D:error>\n";
  }
  Answer(exchange, nStatus, kXmlType, std::move(strBody), pszOutcome);
}

// Writes the record as a vCard and puts the client's own UID in place of the one the writer gave.
// Without a stored UID, or without a UID line to replace, the writer's text goes out unchanged.
std::string CCardDavService::CardText(const CDavCard& card, bool bVersion4) {
  // The UID is replaced as a whole (folded) line; line breaks are CR LF.
  std::string strCard =
      CVCardWriter::WriteCard(card.m_record, bVersion4 ? CVCardWriter::Version::V4_0 : CVCardWriter::Version::V3_0);
  if (card.m_strUid.empty()) return strCard;
  // The line break in the search text ties the match to the start of a line, so "UID" inside a
  // value is not taken. The first line cannot match, which is no loss as a vCard opens with BEGIN.
  const std::size_t nUid = strCard.find("\r\nUID");
  if (nUid == std::string::npos) return strCard;
  std::size_t nEnd = nUid + 2;
  // Moves nEnd past the line and past each continuation line, which starts with a space or a tab.
  // For "UID:ab", " cd", "FN:x" on three lines it stops at the F, so no remainder of a folded UID
  // is left behind.
  do {
    nEnd = strCard.find("\r\n", nEnd);
    if (nEnd == std::string::npos) return strCard;
    nEnd += 2;
  } while (nEnd < strCard.size() && (strCard[nEnd] == ' ' || strCard[nEnd] == '\t'));
  const std::string strLine =
      CVCardWriter::FoldLine("UID:" + CVCardWriter::EscapeText(card.m_strUid));
  // The replaced range includes the closing CR LF, so the folded line has to bring its own;
  // otherwise the next property would join the UID.
  strCard.replace(nUid + 2, nEnd - nUid - 2, strLine);
  return strCard;
}

// The array is static, so the pointer stays valid for the caller. Handle tests the same paths
// itself, so a new mount point needs a change in both places.
const char* const* CCardDavService::MountPoints(int& nCount) {
  static const char* const apszMounts[] = {"/dav", kWellKnown, "/"};
  nCount = 3;
  return apszMounts;
}

std::string CCardDavService::EncodeSegment(const std::string& strText) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string strOut;
  // The loop variable is unsigned on purpose: a negative char would give a negative index into
  // kHex. A space (0x20) becomes %20, and a slash becomes %2F so that the text stays one segment.
  for (unsigned char c : strText) {
    if (std::isalnum(c) || std::strchr("-._~@+!$&'()*,;=:", c)) {
      strOut += static_cast<char>(c);
    } else {
      strOut += '%';
      strOut += kHex[c >> 4];
      strOut += kHex[c & 15];
    }
  }
  return strOut;
}

// Takes a decoded path and sorts it by its segments alone, with no look at the database or the
// logged-in user; Scope and MultigetNames compare the user afterwards. A path of no known form
// comes back with the kind a new CTarget has.
CCardDavService::CTarget CCardDavService::Parse(const std::string& strPath) {
  CTarget target;
  if (strPath == "/" || strPath == "/dav" || strPath == kRoot || strPath == "/dav/principals" ||
      strPath == "/dav/principals/" || strPath == "/dav/books" || strPath == "/dav/books/") {
    target.m_eKind = ETarget::Root;
    return target;
  }
  // The segments after /dav/; the path is decoded already.
  std::vector<std::string> vecParts;
  // A path shorter than kRoot never enters the loop and ends up with no segments, so it matches
  // none of the forms below.
  std::size_t nPos = std::strlen(kRoot);
  while (nPos <= strPath.size()) {
    std::size_t nEnd = strPath.find('/', nPos);
    if (nEnd == std::string::npos) nEnd = strPath.size();
    // Empty segments are dropped, so an address with and without its last slash is the same
    // principal, home or book. A card is no collection, which is why its case below tests for the
    // slash itself.
    if (nEnd > nPos) vecParts.push_back(strPath.substr(nPos, nEnd - nPos));
    nPos = nEnd + 1;
  }
  if (vecParts.size() == 2 && vecParts[0] == "principals") {
    target.m_eKind = ETarget::Principal;
  } else if (vecParts.size() == 2 && vecParts[0] == "books") {
    target.m_eKind = ETarget::Home;
  } else if (vecParts.size() == 3 && vecParts[0] == "books" && vecParts[2] == kBookName) {
    target.m_eKind = ETarget::Book;
  } else if (vecParts.size() == 4 && vecParts[0] == "books" && vecParts[2] == kBookName && strPath.back() != '/') {
    target.m_eKind = ETarget::Card;
    target.m_strName = vecParts[3];
  } else {
    return target;
  }
  target.m_strUser = vecParts[1];
  return target;
}

// Needs ctx.m_user, so it runs after the login. The paths it builds are percent-coded for use in
// answers, while the comparison uses the decoded user name from the request. Root paths carry no
// user and are open to each account.
CCardDavService::ETarget CCardDavService::Scope(CContext& ctx) {
  ctx.m_target = Parse(ctx.m_exchange.m_strPath);
  const std::string strUser = EncodeSegment(ctx.m_user.m_strUsername);
  ctx.m_strPrincipal = std::string(kRoot) + "principals/" + strUser + "/";
  ctx.m_strHome = std::string(kRoot) + "books/" + strUser + "/";
  ctx.m_strBook = ctx.m_strHome + kBookName + "/";
  const ETarget eKind = ctx.m_target.m_eKind;
  if (eKind != ETarget::Root && ctx.m_target.m_strUser != ctx.m_user.m_strUsername) return ETarget::None;
  return eKind;
}

// Returns false when the exchange already holds its answer, and true when the answer comes later
// and job.Done() reports it. After true the caller must not treat the exchange as finished.
bool CCardDavService::Handle(const CHttpJob& job) const {
  CHttpExchange& exchange = job.Exchange();
  const std::string& strPath = exchange.m_strPath;
  const std::string& strMethod = exchange.m_strMethod;
  const bool bRoot = strPath == "/";
  const bool bWellKnown = strPath == kWellKnown || strPath == std::string(kWellKnown) + "/";
  const bool bDav = strPath == "/dav" || StartsWith(strPath, kRoot);
  // Mounted at "/" for the base URL alone: every other path there is still nobody's.
  if ((bRoot && strMethod != "PROPFIND" && strMethod != "OPTIONS") || (!bRoot && !bWellKnown && !bDav)) {
    Page(exchange, 404, strMethod == "POST" ? "There is no command endpoint at this address."
                                            : "The requested file does not exist.",
         "no-route");
    return false;
  }
  exchange.m_strKind = "dav";
  if (strMethod == "OPTIONS") {
    exchange.m_strExtraFields = std::string(kDavHeader) + kAllow;
    Answer(exchange, 200, nullptr, std::string(), "ok");
    return false;
  }
  // OPTIONS was answered above, so each other method is redirected here, still without a login.
  if (bWellKnown) {
    exchange.m_strExtraFields = std::string("Location: ") + kRoot + "\r\n";
    Answer(exchange, 301, "text/plain; charset=utf-8", std::string("The address books are at ") + kRoot + "\n",
           "redirect");
    return false;
  }
  // Tested before a session is asked for, so the first request of a client that waits for the
  // challenge takes no database session.
  if (exchange.Field("Authorization").empty()) {
    exchange.m_strExtraFields = kChallenge;
    Page(exchange, 401, "The address books need your user name and password.", "no-login");
    return false;
  }
  // Within the share of the database sessions of the client's address, as commands are.
  m_sessions.Run(job.Loop(), job.PeerEntry(), [this, job](CDbSession& session) {
    // This may run after Handle has returned, so the lambda keeps its own copy of the job and
    // takes the exchange from that copy.
    CHttpExchange& exchangeRun = job.Exchange();
    if (exchangeRun.m_cancel->IsCancelled()) {
      // The client left while the request waited for a session: nothing is run for it.
      m_sessions.Release(session);
      exchangeRun.m_strOutcome = "client-gone";
      job.Done();
      return;
    }
    // The asynchronous path is used only when the connection is ready at this moment; otherwise a
    // worker takes over, where waiting for the database does not hold up the loop. The callback
    // gives the asynchronous read the same way to a worker, with the session it still has.
    if (CDavAsyncRead::Takes(exchangeRun) && session.Connection().IsReadyNow()) {
      CDavAsyncRead::Start(*this, job, session, [this, job](CDbSession& sessionLeft) { ServeOnWorker(job, sessionLeft); });
      return;
    }
    ServeOnWorker(job, session);
  });
  return true;
}

// The limits are 1,048,576 bytes for an answer and a quarter of that, 262,144 bytes, for a request
// body. It has to be asked after Serve, when the answer is filled in.
bool CCardDavService::IsLarge(const CHttpExchange& exchange) {
  constexpr std::size_t kLarge = 1024u * 1024u;
  return exchange.m_strAnswer.size() >= kLarge || exchange.m_strBody.size() >= kLarge / 4;
}

// Hands free heap memory back to the system (a glibc call). It walks the whole heap, so it is kept
// for requests that IsLarge picks.
void CCardDavService::GiveBackMemory() { malloc_trim(0); }

void CCardDavService::ServeOnWorker(const CHttpJob& job, CDbSession& session) const {
  // Marks the session as lent before the worker can touch it. From here until Return runs, the
  // connection belongs to the worker and the loop must not use it.
  session.Lend();
  CDbSession* pSession = &session;
  {
    m_workers.Submit([this, job, pSession] {
      Serve(job.Exchange(), job.Peer(), pSession->Connection());
      if (IsLarge(job.Exchange())) GiveBackMemory();
      // The session goes back to its loop, where the next job may take it.
      CDbSessionPool* pPool = &m_sessions;
      // Return and Release are posted, not called, so that they run on the session's own loop and
      // not on the worker. Return comes first, because Release may hand the session to the next
      // job at once.
      boost::asio::post(pSession->Loop().Context(), [pSession, pPool] {
        pSession->Return();
        pPool->Release(*pSession);
      });
      // Comes after the last use of the exchange on this thread, which is the size test above.
      job.Done();
    });
  }
}

// Runs on a worker and may block on the database. Each way out leaves a complete answer in the
// exchange, since ServeOnWorker calls Done right after it.
void CCardDavService::Serve(CHttpExchange& exchange, const std::string& strPeer, CDbConnection& connection) const {
  CContext ctx(exchange, connection);
  int nRetryAfter = 1;
  std::string strError;
  switch (m_accounts.Authenticate(FieldOf(exchange, "Authorization"), strPeer, connection, ctx.m_user, nRetryAfter,
                                  strError)) {
    case CDavAccounts::EOutcome::Ok: break;
    case CDavAccounts::EOutcome::NoCredentials:
    case CDavAccounts::EOutcome::Wrong:
      // A header without usable credentials and a wrong password get the same page and a new
      // challenge, so that the client asks its user again.
      exchange.m_strExtraFields = kChallenge;
      Page(exchange, 401, "The user name or password is not right.", "bad-login");
      return;
    case CDavAccounts::EOutcome::Throttled:
      exchange.m_strExtraFields = "Retry-After: " + std::to_string(nRetryAfter) + "\r\n";
      Page(exchange, 429, "Too many failed logins from this address; please wait a little.", "throttled");
      return;
    case CDavAccounts::EOutcome::Unavailable:
      Page(exchange, 503, "The database cannot be reached.", "db-unavailable");
      return;
  }
  const ETarget eKind = Scope(ctx);
  // Another account's paths look like paths of nobody.
  if (eKind == ETarget::None) {
    Page(exchange, 404, "There is no such address book or card.", "not-found");
    return;
  }
  // Created only now because the store is bound to the id of the logged-in user.
  ctx.m_pStore = std::make_unique<CDavCardStore>(connection, ctx.m_user.m_nUserId);
  // Set by assignment; what follows appends its fields with +=, so this line has to come before
  // the reads and writes.
  exchange.m_strExtraFields = kDavHeader;
  const std::string& strMethod = exchange.m_strMethod;
  // GET and HEAD are reads only for a card. On a collection they fall through to the 405 at the
  // end, while the other read methods are served for both.
  if (CDavReads::IsRead(strMethod) && (eKind == ETarget::Card || (strMethod != "GET" && strMethod != "HEAD"))) {
    CDavBlockingRunner runner(ctx);
    CDavReads reads(*this, ctx, runner, [] {});
    if (reads.Prepare()) reads.Run();
    return;
  }
  if (eKind == ETarget::Card) {
    if (strMethod == "PUT" || strMethod == "DELETE") {
      // A write that asks for a retry is run once more from the start, and there is no third try.
      // The header fields are put back first, so that nothing the first try appended is sent
      // twice.
      const std::string strFields = exchange.m_strExtraFields;
      (strMethod == "PUT") ? Put(ctx) : Delete(ctx);
      if (!ctx.m_bRetry) return;
      ctx.m_bRetry = false;
      ctx.m_bRetried = true;
      exchange.m_strExtraFields = strFields;
      (strMethod == "PUT") ? Put(ctx) : Delete(ctx);
      return;
    }
  }
  exchange.m_strExtraFields += eKind == ETarget::Card ? kAllow : "Allow: OPTIONS, PROPFIND, REPORT\r\n";
  // The method's name comes from the client, so only a printable form limited to 20 is put on the
  // page.
  Page(exchange, 405, "This address does not take " + CPathUtil::Printable(strMethod, 20) + " requests.",
       "bad-method");
}

// Writes only the properties; unlike CardProps it neither begins nor ends the response, which is
// the caller's part. A null pDigest means the book's state is not known here.
void CCardDavService::CollectionProps(CContext& ctx, CDavMultistatus& out, ETarget eKind,
                                      const CDavBookState::Digest* pDigest) const {
  const CDavRequest& request = ctx.m_request;
  const std::string strPrincipalHref = Href(ctx.m_strPrincipal);
  // Fills strInner and returns true when this kind of collection has the property. False makes the
  // loop below report it as missing, so a property of the book asked of the home is answered and
  // not dropped.
  auto value = [&](const CDavName& name, std::string& strInner) -> bool {
    if (name.Is(davns::kDav, "resourcetype")) {
      strInner = "<D:collection/>";
      if (eKind == ETarget::Principal) strInner += "<D:principal/>";
      if (eKind == ETarget::Book) strInner += "<C:addressbook/>";
      return true;
    }
    if (name.Is(davns::kDav, "displayname")) {
      if (eKind == ETarget::Principal) CDavXml::AppendEscaped(strInner, ctx.m_user.m_strUsername);
      else if (eKind == ETarget::Book) strInner = "Address book";
      else if (eKind == ETarget::Home) strInner = "Address books";
      else strInner = "Corvinadex";
      return true;
    }
    // The comma operator assigns the value first and then returns true; the same form is used
    // further down.
    if (name.Is(davns::kDav, "current-user-principal")) return strInner = strPrincipalHref, true;
    if (name.Is(davns::kDav, "principal-collection-set")) return strInner = Href("/dav/principals/"), true;
    if (name.Is(davns::kDav, "current-user-privilege-set")) {
      strInner = "<D:privilege><D:read/></D:privilege><D:privilege><D:read-current-user-privilege-set/></D:privilege>";
      // Only the book takes new, changed and deleted cards, so the writing privileges are listed
      // for it alone.
      if (eKind == ETarget::Book)
        strInner += "<D:privilege><D:write/></D:privilege><D:privilege><D:write-content/></D:privilege>"
                    "<D:privilege><D:bind/></D:privilege><D:privilege><D:unbind/></D:privilege>";
      return true;
    }
    if (eKind == ETarget::Principal) {
      if (name.Is(davns::kDav, "principal-URL")) return strInner = strPrincipalHref, true;
      if (name.Is(davns::kCardDav, "addressbook-home-set")) return strInner = Href(ctx.m_strHome), true;
    }
    if (eKind == ETarget::Book || eKind == ETarget::Home) {
      if (name.Is(davns::kDav, "owner")) return strInner = strPrincipalHref, true;
    }
    if (eKind == ETarget::Book) {
      // Without a digest this and the sync token fall through to false and are reported as
      // missing, so a client is not given an empty tag it might store.
      if (name.Is(davns::kCalServer, "getctag") && pDigest) return strInner = CDavBookState::Tag(*pDigest), true;
      if (name.Is(davns::kDav, "sync-token") && pDigest) return strInner = CDavBookState::Token(*pDigest), true;
      if (name.Is(davns::kCardDav, "supported-address-data")) {
        strInner = "<C:address-data-type content-type=\"text/vcard\" version=\"3.0\"/>"
                   "<C:address-data-type content-type=\"text/vcard\" version=\"4.0\"/>";
        return true;
      }
      if (name.Is(davns::kCardDav, "max-resource-size")) return strInner = std::to_string(CVCardReader::kMaxCardBytes), true;
      if (name.Is(davns::kDav, "supported-report-set")) {
        for (const char* pszReport : {"<C:addressbook-multiget/>", "<C:addressbook-query/>", "<D:sync-collection/>"})
          strInner += std::string("<D:supported-report><D:report>") + pszReport + "</D:report></D:supported-report>";
        return true;
      }
    }
    return false;
  };
  // What a client gets when it names no properties. The others, such as the owner, the privileges
  // or the supported reports, are answered only when asked for by name.
  std::vector<CDavName> vecAll = {{davns::kDav, "resourcetype"}, {davns::kDav, "displayname"},
                                  {davns::kDav, "current-user-principal"}};
  if (eKind == ETarget::Principal) vecAll.push_back({davns::kCardDav, "addressbook-home-set"});
  if (eKind == ETarget::Book) {
    vecAll.push_back({davns::kCalServer, "getctag"});
    vecAll.push_back({davns::kDav, "sync-token"});
    vecAll.push_back({davns::kCardDav, "supported-address-data"});
  }
  const bool bAsked = request.m_eKind == CDavRequest::EKind::PropfindProps;
  for (const CDavName& name : bAsked ? request.m_vecProps : vecAll) {
    std::string strInner;
    // A request for names alone goes through the same list, so it shows the properties that exist
    // here, each with an empty value.
    if (!value(name, strInner)) out.Missing(name);
    else out.Found(name, request.m_eKind == CDavRequest::EKind::PropfindNames ? std::string() : strInner);
  }
}

void CCardDavService::CardProps(CContext& ctx, CDavMultistatus& out, const CDavCard& card, bool bVersion4) const {
  const CDavRequest& request = ctx.m_request;
  static const std::vector<CDavName> vecAll = {
      {davns::kDav, "resourcetype"}, {davns::kDav, "getetag"}, {davns::kDav, "getcontenttype"}};
  // A report that lists no properties is treated like a request for all. The card's text is not
  // among those three, so it is written only when address-data is asked for.
  const bool bAll = request.m_eKind == CDavRequest::EKind::PropfindAll || request.m_eKind == CDavRequest::EKind::PropfindNames ||
                    request.m_vecProps.empty();
  out.BeginResponse(ctx.CardHref(card));
  for (const CDavName& name : bAll ? vecAll : request.m_vecProps) {
    std::string strInner;
    if (name.Is(davns::kDav, "getetag")) CDavXml::AppendEscaped(strInner, card.ETag());
    else if (name.Is(davns::kDav, "getcontenttype")) strInner = kVCardType;
    else if (name.Is(davns::kDav, "resourcetype")) strInner.clear();
    else if (name.Is(davns::kDav, "current-user-principal")) strInner = Href(ctx.m_strPrincipal);
    else if (name.Is(davns::kCardDav, "address-data"))
      CDavXml::AppendEscaped(strInner, CardText(card, bVersion4));
    else {
      out.Missing(name);
      continue;
    }
    out.Found(name, request.m_eKind == CDavRequest::EKind::PropfindNames ? std::string() : strInner);
  }
  out.EndResponse();
}

// Fills two lists: vecNames with the names to look up, and vecHrefNames with each href as sent and
// its name. An href that does not decode, or leads to another user's book, keeps an empty name, so
// MultigetMissing can still answer it.
void CCardDavService::MultigetNames(const CContext& ctx, std::vector<std::string>& vecNames,
                                    std::vector<std::pair<std::string, std::string>>& vecHrefNames) {
  // Each href is decoded and must name a card of this book.
  for (const std::string& strHref : ctx.m_request.m_vecHrefs) {
    std::string strPath;
    std::string strName;
    if (CPathUtil::TargetPath(strHref, strPath)) {
      CPathUtil::CollapseSlashesInPlace(strPath);
      const CTarget target = Parse(strPath);
      if (target.m_eKind == ETarget::Card && target.m_strUser == ctx.m_user.m_strUsername) strName = target.m_strName;
    }
    if (!strName.empty()) vecNames.push_back(strName);
    vecHrefNames.emplace_back(strHref, strName);
  }
}

void CCardDavService::MultigetMissing(CDavMultistatus& out,
                                      const std::vector<std::pair<std::string, std::string>>& vecHrefNames,
                                      std::vector<std::string>& vecAnswered) {
  // Sorts the caller's vector in place, as the binary search needs it. With a.vcf and b.vcf asked
  // for and only b.vcf answered, a.vcf gets a 404 under the href the client sent. Call it once the
  // found cards are in vecAnswered.
  std::sort(vecAnswered.begin(), vecAnswered.end());
  for (const auto& hrefName : vecHrefNames)
    if (hrefName.second.empty() || !std::binary_search(vecAnswered.begin(), vecAnswered.end(), hrefName.second))
      out.StatusResponse(hrefName.first, 404);
}

void CCardDavService::AnswerCard(CHttpExchange& exchange, const CDavCard& card, bool bVersion4) {
  exchange.m_strExtraFields += "ETag: " + card.ETag() + "\r\n";
  Answer(exchange, 200, bVersion4 ? "text/vcard; charset=utf-8; version=4.0" : kVCardType, CardText(card, bVersion4),
         "ok");
}

// Reads and maps the whole body before the transaction begins, so a bad card never takes a lock.
// Then it locks the old record, tests the preconditions, and writes the record, its details and
// its name together; the answer is set only after the commit.
void CCardDavService::Put(CContext& ctx) const {
  CHttpExchange& exchange = ctx.m_exchange;
  const std::string strType = CVCardText::Lower(FieldOf(exchange, "Content-Type"));
  // A missing type is accepted. Only the start is compared, so parameters such as a charset may
  // follow.
  if (!strType.empty() && !StartsWith(strType, "text/vcard") && !StartsWith(strType, "text/x-vcard") &&
      !StartsWith(strType, "text/directory")) {
    Page(exchange, 415, "A card must be sent as text/vcard.", "bad-type");
    return;
  }
  // Exactly one card that reads and maps to a record; nothing is stored otherwise.
  CVCardReader reader;
  reader.OpenText(exchange.m_strBody);
  CVCard card;
  CVCard extra;
  CVCardReader::CBrokenCard broken;
  const CVCardReader::Outcome eFirst = reader.Next(card, broken);
  if (eFirst != CVCardReader::Outcome::Card) {
    Page(exchange, 400, eFirst == CVCardReader::Outcome::Broken ? "The card does not read: " + broken.m_strReason
                                                                 : std::string("The body holds no vCard."),
         "bad-card");
    return;
  }
  // Anything but the end is refused, so a broken second card is turned away just like a whole one.
  if (reader.Next(extra, broken) != CVCardReader::Outcome::End) {
    Page(exchange, 400, "A card resource holds one vCard, not several.", "bad-card");
    return;
  }
  AddressRecord record;
  CVCardMapping::CReport report;
  std::string strRefusal;
  if (!CVCardMapping::CardToRecord(card, record, report, strRefusal)) {
    Page(exchange, 400, "The card cannot be stored: " + strRefusal, "bad-card");
    return;
  }
  std::string strUid;
  if (const CVCardProperty* pUid = card.Find("UID")) {
    std::string strError;
    // A UID that does not decode counts as none; the card is stored all the same, and a new one
    // gets a fresh key.
    if (!CVCardValue::DecodeText(*pUid, card.m_strVersion, strUid, strError)) strUid.clear();
    strUid = CVCardText::Trim(strUid);
  }
  const std::string& strName = ctx.m_target.m_strName;
  CDavCardStore& store = *ctx.m_pStore;
  const std::string strIfMatch = FieldOf(exchange, "If-Match");
  const std::string strIfNoneMatch = FieldOf(exchange, "If-None-Match");

  std::vector<std::pair<std::string, std::string>> vecFound;
  // Nothing is open when Begin fails, so there is no rollback here. Each later way out has to roll
  // back or commit.
  if (!store.Begin()) return ctx.StoreFailed("starting a write");
  // StoreFailed runs before the rollback, while the store still stands at the statement that
  // failed.
  auto fail = [&](const char* pszWhat) {
    ctx.StoreFailed(pszWhat);
    store.Rollback();
  };
  if (!store.Resolve({strName}, vecFound)) return fail("finding a card");
  bool bExists = false;
  std::string strTag;
  AddressRecord kept;
  // The tag is read with the record locked, so the version tested below is the one this write
  // replaces. bExists stays false when the name is unknown.
  if (!vecFound.empty() && !store.LockRecord(vecFound[0].second, bExists, strTag, kept)) return fail("locking a card");
  // An If-None-Match of "*" on an existing card gives 412, and so does an If-Match with any tag on
  // a card that is gone.
  if ((!strIfMatch.empty() && !ListNames(strIfMatch, bExists, strTag)) ||
      (!strIfNoneMatch.empty() && ListNames(strIfNoneMatch, bExists, strTag))) {
    store.Rollback();
    Page(exchange, 412, "The card was changed or created meanwhile; fetch it again first.", "precondition");
    return;
  }
  record.user_id = ctx.m_user.m_nUserId;
  if (bExists) {
    // An existing card keeps its key even when the client sends another UID.
    record.CLSID = vecFound[0].second;
    // What a card never carries stays as the record had it.
    record.comp_web_Login_ID = kept.comp_web_Login_ID;
    record.comp_web_LogPwd = kept.comp_web_LogPwd;
  } else {
    // A UID that is a GUID and free becomes the record's key. One that this book has already is a
    // conflict, and one taken elsewhere, or no GUID at all, leads to a new key. bInUse starts as
    // true, so a key counts as free only after the check said so.
    const std::string strGuid = CVCardMapping::GuidFromUid(strUid);
    bool bInUse = true;
    bool bOurs = false;
    if (!strGuid.empty() && !store.ClsidInUse(strGuid, bInUse, bOurs)) return fail("checking a UID");
    if (bOurs) {
      // The book has this card under another name already.
      store.Rollback();
      Condition(exchange, 409, davns::kCardDav, "no-uid-conflict", "uid-conflict");
      return;
    }
    // A UID another account's record has is not told apart from any other taken one.
    record.CLSID = !strGuid.empty() && !bInUse ? strGuid : CPlatformGuid::NewGuidText();
  }
  std::uint64_t nAffected = 0;
  // The user id is added to the statement's condition, so the update cannot reach a record of
  // another account. This relies on BuildUpdateStatement ending with its WHERE clause.
  const std::string strSql = bExists ? CAutoCode_User::BuildUpdateStatement(record) + " AND user_id = " +
                                           std::to_string(ctx.m_user.m_nUserId)
                                     : CAutoCode_User::BuildInsertStatement(record);
  // Here the store is asked about its error after the rollback, so Rollback must leave that state
  // as it was. A lost connection or a conflict goes to StoreFailed; any other refusal is put down
  // to the card and answered with 400.
  if (!store.Write(strSql, &nAffected)) {
    store.Rollback();
    if (store.Unavailable() || store.Conflicted()) return ctx.StoreFailed("storing a card");
    Page(exchange, 400, "The card cannot be stored: " + store.Error(), "bad-card");
    return;
  }
  // A UID the record's key cannot be (one taken already) stays with the card as one of its
  // More details, unless the mapping kept it there.
  const bool bUidKept = std::any_of(record.moreDetails.begin(), record.moreDetails.end(),
                                    [](const CRecordDetail& detail) { return detail.m_strName == "UID"; });
  // A UID of "abc" is no GUID, so it differs from the key and is kept as a detail. One that became
  // the key is not stored twice.
  if (!strUid.empty() && !bUidKept && CVCardMapping::GuidFromUid(strUid) != record.CLSID)
    record.moreDetails.emplace_back("UID", "", CVCardWriter::EscapeText(strUid));
  if (!store.WriteDetails(record.CLSID, record.moreDetails)) return fail("storing a card's further values");
  // The usual name and UID are stored as empty. CardText relies on this: an empty UID leaves the
  // writer's own line in place.
  const std::string strHref = strName == record.CLSID + ".vcf" ? std::string() : strName;
  const std::string strKeptUid = strUid == record.CLSID ? std::string() : strUid;
  if (!store.SetName(record.CLSID, strHref, strKeptUid)) return fail("naming a card");
  const std::string strOldTag = strTag;
  // Read after the details are written, because a card's tag depends on their markers as well as
  // on the record's.
  if (!store.Version(record.CLSID, strTag)) return fail("reading a card's version");
  // A PUT is a new version of the card even when it changes no value: the tag another
  // device holds is stale after it.
  if (bExists && strTag == strOldTag && (!store.Touch(record.CLSID) || !store.Version(record.CLSID, strTag)))
    return fail("reading a card's version");
  // Until this succeeds no tag and no success status is set, so a failed commit cannot leave the
  // client with a tag for a card that was not stored.
  if (!store.Commit()) return fail("storing a card");
  // The card's tag goes back, although the stored card is the record's (the same content
  // in this server's writing, not the bytes sent): a client without it counts the card as
  // changed by the server at its next sync, and a card deleted on the client meanwhile
  // would come back.
  exchange.m_strExtraFields += "ETag: " + strTag + "\r\n";
  Answer(exchange, bExists ? 204 : 201, nullptr, std::string(), bExists ? "updated" : "created");
}

// Follows the same order as Put: resolve the name, lock, test, write, commit. Of the preconditions
// only If-Match is looked at.
void CCardDavService::Delete(CContext& ctx) const {
  CHttpExchange& exchange = ctx.m_exchange;
  CDavCardStore& store = *ctx.m_pStore;
  std::vector<std::pair<std::string, std::string>> vecFound;
  if (!store.Begin()) return ctx.StoreFailed("starting a write");
  auto fail = [&](const char* pszWhat) {
    ctx.StoreFailed(pszWhat);
    store.Rollback();
  };
  if (!store.Resolve({ctx.m_target.m_strName}, vecFound)) return fail("finding a card");
  bool bExists = false;
  std::string strTag;
  AddressRecord kept;
  if (!vecFound.empty() && !store.LockRecord(vecFound[0].second, bExists, strTag, kept)) return fail("locking a card");
  // Comes before the If-Match test, so deleting a card that is gone gives 404, where Put with an
  // If-Match would give 412.
  if (!bExists) {
    store.Rollback();
    Page(exchange, 404, "There is no such card.", "not-found");
    return;
  }
  const std::string strIfMatch = FieldOf(exchange, "If-Match");
  if (!strIfMatch.empty() && !ListNames(strIfMatch, true, strTag)) {
    store.Rollback();
    Page(exchange, 412, "The card was changed meanwhile; fetch it again first.", "precondition");
    return;
  }
  // The card's name goes with it, free for another card; the states told to clients keep
  // the name, so their next sync reports it gone.
  if (!store.Write(CAutoCode_User::BuildDeleteStatement(vecFound[0].second) + " AND user_id = " +
                   std::to_string(ctx.m_user.m_nUserId)) ||
      !store.ForgetName(vecFound[0].second))
    return fail("deleting a card");
  // The record and its name go in one transaction, so a failure here leaves the card whole under
  // its old name.
  if (!store.Commit()) return fail("deleting a card");
  Answer(exchange, 204, nullptr, std::string(), "deleted");
}
