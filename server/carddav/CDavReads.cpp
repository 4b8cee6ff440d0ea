#include "CDavReads.h"

#include "../core/CServerLog.h"
#include "../db/CDbConnection.h"
#include "CCardDavContext.h"
#include "CDavCasemap.h"
#include "vcard/CVCardReader.h"
#include "vcard/CVCardText.h"
#include "vcard/CVCardValue.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

const char kXmlType[] = "application/xml; charset=utf-8";

// The rows of a statement that gives none worth keeping.
class CNoRows : public CDbRowSink {
public:
  void Columns(const std::vector<std::string>&) override {}
  bool Row(const char* const*, const unsigned long*) override { return true; }
};

bool StartsWith(const std::string& strText, const std::string& strPrefix) {
  return strText.compare(0, strPrefix.size(), strPrefix) == 0;
}

bool TextMatches(const std::string& strValue, const CDavTextMatch& match) {
  const CDavCasemap::EMatch eMatch = match.m_strMatchType == "equals"        ? CDavCasemap::EMatch::Equals
                                     : match.m_strMatchType == "starts-with" ? CDavCasemap::EMatch::StartsWith
                                     : match.m_strMatchType == "ends-with"   ? CDavCasemap::EMatch::EndsWith
                                                                             : CDavCasemap::EMatch::Contains;
  bool bHit = false;
  if (match.m_strCollation == "i;unicode-casemap") {
    bHit = CDavCasemap::Matches(strValue, match.m_strText, eMatch);
  } else {
    // i;octet as it is, i;ascii-casemap with only A-Z folded.
    const bool bOctet = match.m_strCollation == "i;octet";
    const std::string strHay = bOctet ? strValue : CVCardText::Lower(strValue);
    const std::string strNeedle = bOctet ? match.m_strText : CVCardText::Lower(match.m_strText);
    switch (eMatch) {
      case CDavCasemap::EMatch::Equals: bHit = strHay == strNeedle; break;
      case CDavCasemap::EMatch::StartsWith: bHit = StartsWith(strHay, strNeedle); break;
      case CDavCasemap::EMatch::EndsWith:
        bHit = strHay.size() >= strNeedle.size() &&
               strHay.compare(strHay.size() - strNeedle.size(), strNeedle.size(), strNeedle) == 0;
        break;
      case CDavCasemap::EMatch::Contains: bHit = strHay.find(strNeedle) != std::string::npos; break;
    }
  }
  return bHit != match.m_bNegate;
}

// Whether every text-match of the query names a collation the service has.
bool CollationsKnown(const CDavRequest& request) {
  for (const CDavPropFilter& filter : request.m_vecFilters)
    for (const CDavTextMatch& match : filter.m_vecMatches)
      if (match.m_strCollation != "i;unicode-casemap" && match.m_strCollation != "i;ascii-casemap" &&
          match.m_strCollation != "i;octet")
        return false;
  return true;
}

// The addressbook-query filter on the card's written properties.
bool FilterMatches(const std::string& strCard, const CDavRequest& request) {
  if (request.m_vecFilters.empty()) return true;
  CVCardReader reader;
  reader.OpenText(strCard);
  CVCard card;
  CVCardReader::CBrokenCard broken;
  if (reader.Next(card, broken) != CVCardReader::Outcome::Card) return false;
  auto filterHolds = [&](const CDavPropFilter& filter) {
    std::vector<std::string> vecValues;
    for (const CVCardProperty& property : card.m_vProperties) {
      if (property.m_strName != filter.m_strProperty) continue;
      std::string strText;
      std::string strError;
      if (CVCardValue::DecodeText(property, card.m_strVersion, strText, strError)) vecValues.push_back(strText);
    }
    if (filter.m_bIsNotDefined) return vecValues.empty();
    if (vecValues.empty()) return false;
    if (filter.m_vecMatches.empty()) return true;
    auto matchHolds = [&](const CDavTextMatch& match) {
      return std::any_of(vecValues.begin(), vecValues.end(),
                         [&](const std::string& strValue) { return TextMatches(strValue, match); });
    };
    return filter.m_bAllOf ? std::all_of(filter.m_vecMatches.begin(), filter.m_vecMatches.end(), matchHolds)
                           : std::any_of(filter.m_vecMatches.begin(), filter.m_vecMatches.end(), matchHolds);
  };
  return request.m_bFilterAllOf
             ? std::all_of(request.m_vecFilters.begin(), request.m_vecFilters.end(), filterHolds)
             : std::any_of(request.m_vecFilters.begin(), request.m_vecFilters.end(), filterHolds);
}

CDavCard FromListed(const CDavListingSink::CListed& listed) {
  CDavCard card;
  card.m_record.CLSID = listed.m_strClsid;
  card.m_strHref = listed.m_strHref;
  card.m_strUid = listed.m_strUid;
  card.m_nTag = listed.m_nTag;
  return card;
}

}  // namespace

void CDavBlockingRunner::Run(std::string strSql, CDbRowSink& sink, const char* pszWhat, std::function<void()> fnNext) {
  CDbResult result;
  CDbError error;
  if (!m_ctx.m_connection.Execute(strSql, sink, result, error)) return m_ctx.DbFailed(error, pszWhat);
  fnNext();
}

void CDavBlockingRunner::RunTolerant(std::string strSql, CDbRowSink& sink, std::function<void(bool bOk)> fnNext) {
  CDbResult result;
  CDbError error;
  const bool bOk = m_ctx.m_connection.Execute(strSql, sink, result, error);
  if (!bOk)
    CServerLog::Warning("address book: cannot keep a sync state for later syncs (" + error.m_strMessage +
                        "); a device that comes back with its token syncs from the start");
  fnNext(bOk);
}

CDavReads::CDavReads(const CCardDavService& service, CCardDavService::CContext& ctx, CDavStatementRunner& runner,
                     std::function<void()> fnDone)
    : m_service(service),
      m_ctx(ctx),
      m_runner(runner),
      m_fnDone(std::move(fnDone)),
      m_nUserId(ctx.m_user.m_nUserId),
      m_pNoRows(std::make_unique<CNoRows>()) {}

bool CDavReads::IsRead(const std::string& strMethod) {
  return strMethod == "PROPFIND" || strMethod == "REPORT" || strMethod == "GET" || strMethod == "HEAD";
}

bool CDavReads::Prepare() {
  CHttpExchange& exchange = m_ctx.m_exchange;
  const std::string& strMethod = exchange.m_strMethod;
  std::string strReason;
  if (strMethod == "PROPFIND") {
    if (CDavXml::ReadPropfind(exchange.m_strBody, m_ctx.m_request, strReason)) return true;
    m_ctx.SetPage(400, strReason, "bad-body");
    return false;
  }
  if (strMethod != "REPORT") {
    m_bVersion4 = exchange.Field("Accept").find("4.0") != std::string::npos;
    return true;
  }
  if (!CDavXml::ReadReport(exchange.m_strBody, m_ctx.m_request, strReason)) {
    m_ctx.SetPage(400, strReason, "bad-body");
    return false;
  }
  if (m_ctx.m_target.m_eKind != CCardDavService::ETarget::Book || m_ctx.m_request.m_eKind == CDavRequest::EKind::None) {
    CCardDavService::Condition(exchange, 403, davns::kDav, "supported-report", "bad-report");
    return false;
  }
  const std::string& strVersion = m_ctx.m_request.m_strAddressVersion;
  m_bVersion4 = (strVersion.empty() ? std::string(exchange.Field("Accept")) : strVersion).find("4.0") != std::string::npos;
  return true;
}

bool CDavReads::Light() const {
  const CDavRequest& request = m_ctx.m_request;
  switch (request.m_eKind) {
    case CDavRequest::EKind::Query: return false;
    case CDavRequest::EKind::SyncCollection: return !request.m_bAddressData;
    case CDavRequest::EKind::PropfindProps:
      return m_ctx.m_target.m_eKind == CCardDavService::ETarget::Card || !AsksFor(davns::kCardDav, "address-data");
    default: return true;
  }
}

void CDavReads::Run() {
  const std::string& strMethod = m_ctx.m_exchange.m_strMethod;
  if (strMethod == "PROPFIND") return Propfind();
  if (strMethod == "GET" || strMethod == "HEAD") return Get();
  switch (m_ctx.m_request.m_eKind) {
    case CDavRequest::EKind::Multiget: return Multiget();
    case CDavRequest::EKind::Query: return Query();
    case CDavRequest::EKind::SyncCollection: return SyncCollection();
    default: break;
  }
  CCardDavService::Condition(m_ctx.m_exchange, 403, davns::kDav, "supported-report", "bad-report");
  m_fnDone();
}

bool CDavReads::AsksFor(const char* pszNs, const char* pszName) const {
  const CDavRequest& request = m_ctx.m_request;
  return std::any_of(request.m_vecProps.begin(), request.m_vecProps.end(),
                     [&](const CDavName& name) { return name.Is(pszNs, pszName); });
}

void CDavReads::AnswerMultistatus() {
  CHttpExchange& exchange = m_ctx.m_exchange;
  exchange.m_nStatus = 207;
  exchange.m_strContentType = kXmlType;
  exchange.m_strAnswer = m_out.Take();
  exchange.m_strOutcome = "ok";
  m_fnDone();
}

void CDavReads::AnswerPage(int nStatus, const std::string& strReason, const char* pszOutcome) {
  m_ctx.SetPage(nStatus, strReason, pszOutcome);
  m_fnDone();
}

std::string CDavReads::Causal(std::string strSql) {
  // On a cluster the client may have written or synced through a node ahead of this one (a
  // token it gave, a card it PUT): the request's first read waits until this node has
  // applied what the cluster had committed, so a client never meets an older book than it
  // saw - a card it has just uploaded missing from a listing would look deleted. The reads
  // after it on this connection see at least as much.
  if (!m_service.m_options.m_bCluster || m_bWaited) return strSql;
  m_bWaited = true;
  return "SET STATEMENT wsrep_sync_wait = 1 FOR " + strSql;
}

void CDavReads::InvalidToken() {
  // A token of no state kept for the book (another server's, an earlier form's, one whose
  // state was let go): the client syncs from the start.
  CCardDavService::Condition(m_ctx.m_exchange, 403, davns::kDav, "valid-sync-token", "bad-sync-token");
  m_fnDone();
}

void CDavReads::ReadCards(const CDavScope& scope, bool bData, std::function<void()> fnListed, FnCard fnCard,
                          std::function<void()> fnDone) {
  m_pListing = std::make_unique<CDavListingSink>(scope);
  const bool bBook = scope.m_eKind == CDavScope::EKind::Book;
  m_runner.Run(
      Causal(CDavCardStore::ListingSql(m_nUserId, scope, bData)), *m_pListing, "listing the cards",
      [this, bData, bBook, fnListed = std::move(fnListed), fnCard = std::move(fnCard), fnDone = std::move(fnDone)] {
        m_pListing->Finish();
        if (fnListed) fnListed();
        if (!bData) {
          for (const CDavListingSink::CListed& listed : m_pListing->Cards()) {
            CDavCard card = FromListed(listed);
            fnCard(card);
          }
          return fnDone();
        }
        if (m_pListing->Cards().empty()) return fnDone();
        std::vector<std::string> vecClsids;
        if (!bBook)
          for (const CDavListingSink::CListed& listed : m_pListing->Cards()) vecClsids.push_back(listed.m_strClsid);
        // The columns after the tags: a card changed meanwhile comes newer than its tag says,
        // and the client's next sync fetches it again. A record new since the listing waits
        // for the next sync; one deleted since is left out.
        m_pCards = std::make_unique<CDavCardSink>([this, fnCard](AddressRecord& record) {
          CDavListingSink::CListed* pListed = m_pListing->Find(record.CLSID);
          if (!pListed) return;
          CDavCard card;
          card.m_record = std::move(record);
          card.m_record.moreDetails = std::move(pListed->m_details);
          card.m_strHref = pListed->m_strHref;
          card.m_strUid = pListed->m_strUid;
          card.m_nTag = pListed->m_nTag;
          fnCard(card);
        });
        m_runner.Run(CDavCardStore::CardsSql(m_nUserId, bBook ? CDavScope::Book() : CDavScope::Clsids(vecClsids)),
                     *m_pCards, "reading cards", fnDone);
      });
}

void CDavReads::Propfind() {
  CHttpExchange& exchange = m_ctx.m_exchange;
  const CDavRequest& request = m_ctx.m_request;
  const bool bChildren = exchange.Field("Depth") != "0";  // 1, and infinity answered as 1
  const CCardDavService::ETarget eKind = m_ctx.m_target.m_eKind;
  if (eKind == CCardDavService::ETarget::Card) {
    const bool bData = AsksFor(davns::kCardDav, "address-data");
    return ReadCards(
        CDavScope::Names({m_ctx.m_target.m_strName}), bData, nullptr,
        [this](CDavCard& card) {
          if (m_bFound) return;
          m_bFound = true;
          m_service.CardProps(m_ctx, m_out, card, false);
        },
        [this] {
          if (!m_bFound) return AnswerPage(404, "There is no such card.", "not-found");
          AnswerMultistatus();
        });
  }
  if (eKind == CCardDavService::ETarget::Root || eKind == CCardDavService::ETarget::Principal ||
      (eKind == CCardDavService::ETarget::Home && !bChildren)) {
    m_out.BeginResponse(eKind == CCardDavService::ETarget::Principal ? m_ctx.m_strPrincipal
                        : eKind == CCardDavService::ETarget::Home    ? m_ctx.m_strHome
                        : exchange.m_strPath == "/"                  ? std::string("/")
                                                                     : std::string(CCardDavService::kRoot));
    m_service.CollectionProps(m_ctx, m_out, eKind, nullptr);
    m_out.EndResponse();
    return AnswerMultistatus();
  }
  if (eKind == CCardDavService::ETarget::Home) {
    m_out.BeginResponse(m_ctx.m_strHome);
    m_service.CollectionProps(m_ctx, m_out, eKind, nullptr);
    m_out.EndResponse();
  }
  // The book itself (and, from its home, as its child): its CTag and sync token are the
  // digest of its state, which takes a listing of its cards.
  const bool bAll = request.m_eKind == CDavRequest::EKind::PropfindAll;
  const bool bToken = bAll || AsksFor(davns::kDav, "sync-token");
  const bool bState = bToken || AsksFor(davns::kCalServer, "getctag");
  const bool bCards = eKind == CCardDavService::ETarget::Book && bChildren;
  auto fnBook = [this](const CDavBookState::Digest* pDigest) {
    m_out.BeginResponse(m_ctx.m_strBook);
    m_service.CollectionProps(m_ctx, m_out, CCardDavService::ETarget::Book, pDigest);
    m_out.EndResponse();
  };
  if (!bState && !bCards) {
    fnBook(nullptr);
    return AnswerMultistatus();
  }
  const bool bData = bCards && AsksFor(davns::kCardDav, "address-data");
  auto pDigest = std::make_shared<CDavBookState::Digest>();
  ReadCards(
      CDavScope::Book(), bData,
      [this, bState, pDigest, fnBook] {
        if (bState) {
          m_told = m_pListing->State();
          *pDigest = m_told.Hash();
        }
        fnBook(bState ? pDigest.get() : nullptr);
      },
      [this, bCards](CDavCard& card) {
        if (bCards) m_service.CardProps(m_ctx, m_out, card, false);
      },
      [this, bToken, pDigest] {
        if (!bToken) return AnswerMultistatus();
        // The token given out here may start a client's next sync.
        Remember(*pDigest, [this] { AnswerMultistatus(); });
      });
}

void CDavReads::Get() {
  ReadCards(
      CDavScope::Names({m_ctx.m_target.m_strName}), true, nullptr,
      [this](CDavCard& card) {
        if (m_bFound) return;
        m_bFound = true;
        CCardDavService::AnswerCard(m_ctx.m_exchange, card, m_bVersion4);
      },
      [this] {
        if (!m_bFound) return AnswerPage(404, "There is no such card.", "not-found");
        m_fnDone();
      });
}

void CDavReads::Multiget() {
  std::vector<std::string> vecNames;
  CCardDavService::MultigetNames(m_ctx, vecNames, m_vecHrefNames);
  auto fnAnswer = [this] {
    CCardDavService::MultigetMissing(m_out, m_vecHrefNames, m_vecAnswered);
    AnswerMultistatus();
  };
  if (vecNames.empty()) return fnAnswer();
  ReadCards(
      CDavScope::Names(std::move(vecNames)), m_ctx.m_request.m_bAddressData, nullptr,
      [this](CDavCard& card) {
        m_service.CardProps(m_ctx, m_out, card, m_bVersion4);
        m_vecAnswered.push_back(card.Name());
      },
      fnAnswer);
}

void CDavReads::Query() {
  if (!CollationsKnown(m_ctx.m_request)) {
    CCardDavService::Condition(m_ctx.m_exchange, 403, davns::kCardDav, "supported-collation", "bad-collation");
    return m_fnDone();
  }
  auto pMatched = std::make_shared<std::size_t>(0);
  ReadCards(
      CDavScope::Book(), true, nullptr,
      [this, pMatched](CDavCard& card) {
        const std::size_t nLimit = m_ctx.m_request.m_nLimit;
        if (m_bTruncated || !FilterMatches(CCardDavService::CardText(card, m_bVersion4), m_ctx.m_request)) return;
        if (nLimit > 0 && *pMatched == nLimit) {
          m_bTruncated = true;
          return;
        }
        ++*pMatched;
        m_service.CardProps(m_ctx, m_out, card, m_bVersion4);
      },
      [this] {
        if (m_bTruncated) m_out.StatusResponse(m_ctx.m_strBook, 507);
        AnswerMultistatus();
      });
}

void CDavReads::SyncCollection() {
  const std::string& strToken = m_ctx.m_request.m_strSyncToken;
  m_bInitial = strToken.empty();
  if (!m_bInitial && !CDavBookState::ParseToken(strToken, m_since)) return InvalidToken();
  m_pBook = std::make_unique<CDavListingSink>(CDavScope::Book());
  m_runner.Run(Causal(CDavCardStore::ListingSql(m_nUserId, CDavScope::Book(), false)), *m_pBook,
               "reading the book's state", [this] {
    m_pBook->Finish();
    m_now = m_pBook->State();
    const CDavBookState::Digest now = m_now.Hash();
    if (!m_bInitial && m_since == now) {
      // Nothing changed: the same token, nothing read or written beyond the listing.
      m_out.SyncToken(CDavBookState::Token(now));
      return AnswerMultistatus();
    }
    m_pStates = std::make_unique<CDavStatesSink>();
    m_runner.Run(CDavCardStore::StatesSql(m_nUserId, m_bInitial ? nullptr : &m_since, m_service.m_options.m_nStateDays),
                 *m_pStates, "reading the states told", [this] {
                   CDavBookState before;
                   if (!m_bInitial &&
                       (!m_pStates->m_bFound || !CDavBookState::Decode(m_pStates->m_strState, before)))
                     return InvalidToken();
                   m_pStates->m_strState.clear();
                   ReportChanges(std::move(before));
                 });
  });
}

void CDavReads::ReportChanges(CDavBookState before) {
  std::vector<CDavBookState::CChange> vecChanges = m_now.ChangesSince(before);
  const std::size_t nLimit = m_ctx.m_request.m_nLimit;
  // A report cut at the client's limit tells the state with the changes sent so far.
  if (nLimit > 0 && vecChanges.size() > nLimit) {
    m_bTruncated = true;
    vecChanges.resize(nLimit);
  }
  m_before = std::move(before);
  std::unordered_map<std::string, const CDavListingSink::CListed*> mapByName;
  for (const CDavListingSink::CListed& listed : m_pBook->Cards()) mapByName.emplace(listed.Name(), &listed);
  auto fnGone = [this](const CDavBookState::CChange& change) {
    m_out.StatusResponse(m_ctx.m_strBook + CCardDavService::EncodeSegment(change.m_strName), 404);
  };
  if (!m_ctx.m_request.m_bAddressData) {
    for (const CDavBookState::CChange& change : vecChanges) {
      const auto it = mapByName.find(change.m_strName);
      if (change.m_bGone || it == mapByName.end()) {
        fnGone(change);
        continue;
      }
      CDavCard card = FromListed(*it->second);
      m_service.CardProps(m_ctx, m_out, card, m_bVersion4);
    }
    m_told = CDavBookState::Applied(m_before, std::move(vecChanges));
    return Told();
  }
  // With the cards' data: the gone ones at once, the others read after their listing; what
  // the client is told is what it was sent.
  std::vector<std::string> vecClsids;
  for (const CDavBookState::CChange& change : vecChanges) {
    const auto it = mapByName.find(change.m_strName);
    if (change.m_bGone || it == mapByName.end()) {
      fnGone(change);
      m_vecReported.push_back({change.m_strName, 0, true});
    } else {
      vecClsids.push_back(it->second->m_strClsid);
    }
  }
  if (vecClsids.empty()) {
    m_told = CDavBookState::Applied(m_before, std::move(m_vecReported));
    return Told();
  }
  ReadCards(
      CDavScope::Clsids(std::move(vecClsids)), true, nullptr,
      [this](CDavCard& card) {
        m_service.CardProps(m_ctx, m_out, card, m_bVersion4);
        m_vecReported.push_back({card.Name(), card.m_nTag, false});
      },
      [this] {
        m_told = CDavBookState::Applied(m_before, std::move(m_vecReported));
        Told();
      });
}

void CDavReads::Told() {
  const CDavBookState::Digest told = m_told.Hash();
  if (m_bTruncated) m_out.StatusResponse(m_ctx.m_strBook, 507);
  m_out.SyncToken(CDavBookState::Token(told));
  Remember(told, [this] { AnswerMultistatus(); });
}

void CDavReads::Remember(const CDavBookState::Digest& digest, std::function<void()> fnNext) {
  auto fnStore = [this, digest, fnNext] {
    if (!CDavCardStore::MustStore(m_pStates->m_vecStored, digest)) return fnNext();
    m_runner.RunTolerant(CDavCardStore::StoreSql(m_nUserId, digest, m_told), *m_pNoRows, [this, digest, fnNext](bool bOk) {
      const std::vector<CDavBookState::Digest> vecOutdated =
          CDavCardStore::Outdated(m_pStates->m_vecStored, digest, m_service.m_options.m_nKeepStates);
      if (!bOk || vecOutdated.empty()) return fnNext();
      m_runner.RunTolerant(CDavCardStore::ForgetSql(m_nUserId, vecOutdated), *m_pNoRows,
                           [fnNext](bool) { fnNext(); });
    });
  };
  if (m_pStates) return fnStore();
  m_pStates = std::make_unique<CDavStatesSink>();
  m_runner.RunTolerant(CDavCardStore::StatesSql(m_nUserId, nullptr, m_service.m_options.m_nStateDays), *m_pStates,
                       [fnStore, fnNext](bool bOk) { bOk ? fnStore() : fnNext(); });
}
