// The statements of the address-book service on one owner's records and their change
// tracking (CCardDavSchema): the book's counters, the list of its cards with their versions,
// cards fetched whole (streamed row by row to the caller, so a book of any size is answered
// without holding its result twice), the changes since a version, the resource names of
// cards, and the writes of a card inside one transaction. Every value in a statement is
// quoted (CMySQLUtil::QuoteSqlText) or a number formatted here.
// Blocking calls on the caller's connection; used on worker threads, one object per request.
#pragma once

#include "../db/CDbRowSink.h"
#include "CDavSyncState.h"
#include "records/AddressRecord.h"
#include "records/CRecordDetail.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CDbConnection;
struct CDbError;
struct CDbRows;

struct CDavCard {
  AddressRecord m_record;   // user_image holds the photo's bytes
  std::string m_strHref;    // the resource name ("" before it is known)
  std::string m_strUid;     // the client's own UID when it is not the CLSID
  std::uint32_t m_nNode = 0;  // the database node and counter value of its last change
  std::uint64_t m_nVersion = 0;
  bool m_bDeleted = false;
  std::string ETag() const { return CDavSyncState::ETag(m_nNode, m_nVersion); }
};

// A record's More details by CLSID, as read before its card.
using CDavDetailsMap = std::map<std::string, CRecordDetails>;

// Collects the rows of a details statement (CLSID, prop_name, prop_params, prop_label,
// prop_value, in each record's order).
class CDavDetailsSink : public CDbRowSink {
public:
  explicit CDavDetailsSink(CDavDetailsMap& mapDetails) : m_mapDetails(mapDetails) {}
  void Columns(const std::vector<std::string>&) override {}
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override;

private:
  CDavDetailsMap& m_mapDetails;
};

// Turns the rows of a card statement (any of the statements below that give cards) into
// CDavCard values as they arrive; with bData the photo is decoded as well, and each record
// takes its More details from pDetails (when given).
class CDavCardSink : public CDbRowSink {
public:
  using FnCard = std::function<void(CDavCard& card)>;
  CDavCardSink(bool bData, FnCard fnCard, CDavDetailsMap* pDetails = nullptr)
      : m_bData(bData), m_fnCard(std::move(fnCard)), m_pDetails(pDetails) {}
  void Columns(const std::vector<std::string>& vecNames) override;
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override;

private:
  enum { kIgnored = -1, kHref = 0, kUid, kNode, kVersion, kDeleted, kPhoto, kUserId, kGuiAttribute, kFirstText };
  const bool m_bData;
  FnCard m_fnCard;
  CDavDetailsMap* m_pDetails;
  std::vector<int> m_vecColumns;
  std::vector<std::string> m_vecNames;
  CDavCard m_card;
};

class CDavCardStore {
public:
  using FnCard = CDavCardSink::FnCard;

  // The statements, for the caller that runs them itself (without blocking). Card
  // statements give rows for CDavCardSink; the counters' rows for ReadCounters.
  static std::string CountersSql(std::uint32_t nUserId);
  // The book's state and its pruning horizon from the rows of CountersSql.
  static void ReadCounters(const CDbRows& rows, CDavSyncState& state, CDavSyncState& pruned);
  // Every live card without its data; with nLimit, the first nLimit + 1 of them in the order
  // of their versions (node, then version).
  static std::string ListSql(std::uint32_t nUserId, std::size_t nLimit = 0);
  // The live cards of the names (decoded resource names), with their data. The database
  // compares names without regard to case: callers keep only the cards whose NameOf is one
  // of the names exactly. Empty for no names.
  static std::string FetchByNamesSql(std::uint32_t nUserId, const std::vector<std::string>& vecNames);
  // The More details of the live cards of the names (as FetchByNamesSql), or of every
  // record of the book (no names given), for CDavDetailsSink.
  static std::string DetailsByNamesSql(std::uint32_t nUserId, const std::vector<std::string>& vecNames);
  static std::string DetailsOfBookSql(std::uint32_t nUserId);
  // The tombstones and live cards (without data) whose versions lie after since and up to
  // upTo; with nLimit, the first nLimit + 1 in the order of node, then version.
  static std::string ChangesSql(std::uint32_t nUserId, const CDavSyncState& since, const CDavSyncState& upTo,
                                std::size_t nLimit = 0);

  CDavCardStore(CDbConnection& connection, std::uint32_t nUserId);

  // The resource name of a record's card: its stored name, else "<CLSID>.vcf".
  static std::string NameOf(const std::string& strHref, const std::string& strClsid);

  // The book's state (its counters) and how far its tombstones were pruned.
  bool Counters(CDavSyncState& state, CDavSyncState& pruned);

  // Every live card of the book without its data (CLSID, name, version), streamed.
  bool List(const FnCard& fnCard);

  // The live cards of these names (exactly) with their data, streamed.
  bool FetchByNames(const std::vector<std::string>& vecNames, const FnCard& fnCard);
  // Every live card with its data, streamed.
  bool FetchAll(const FnCard& fnCard);

  // The records and tombstones whose versions lie after since, up to upTo (with
  // bTombstones; the live cards only otherwise); with bData the live ones come with their
  // data. With nLimit, at most nLimit of them in the order of node, then version, and
  // bTruncated true when more were left (next then tells where the report stopped).
  bool Changes(const CDavSyncState& since, const CDavSyncState& upTo, bool bTombstones, bool bData, std::size_t nLimit,
               const FnCard& fnCard, bool& bTruncated, CDavSyncState& next);

  // The CLSID of each live card named in vecNames (decoded resource names), in a map from
  // the name; names of no card are left out.
  bool Resolve(const std::vector<std::string>& vecNames, std::vector<std::pair<std::string, std::string>>& vecFound);

  // Inside a transaction (Begin ... Commit, or Rollback on any failure):
  bool Begin();
  bool Commit();
  void Rollback();
  // The record's version and the columns a card never carries, locked until the end of
  // the transaction. False on a failure; bFound false when the book holds no such record.
  bool LockRecord(const std::string& strClsid, bool& bFound, std::string& strETag, AddressRecord& kept);
  // Whether some record (of any owner) has this CLSID, and whether it is one of this book's.
  bool ClsidInUse(const std::string& strClsid, bool& bInUse, bool& bOurs);
  // Runs one of the record layer's statements.
  bool Write(const std::string& strSql, std::uint64_t* pAffected = nullptr);
  // Makes details the record's More details (the rows beyond them go).
  bool WriteDetails(const std::string& strClsid, const CRecordDetails& details);
  // Stores the card's resource name and the client's UID (empty: none) beside the record.
  bool SetName(const std::string& strClsid, const std::string& strHref, const std::string& strUid);
  // The record's card ETag after a write.
  bool Version(const std::string& strClsid, std::string& strETag);

  const std::string& Error() const { return m_strError; }
  // True when the last failure was a lost or unreachable database (503), not a statement.
  bool Unavailable() const { return m_bUnavailable; }
  // True when the last failure was a write that lost to another one at the same time (a
  // deadlock, a lock wait past its time, a cluster's certification conflict): worth one
  // more try of the whole transaction.
  bool Conflicted() const { return m_nErrorCode == 1213 || m_nErrorCode == 1205; }

private:
  // Notes the failure; false.
  bool Failed(const CDbError& error);
  bool Run(const std::string& strSql, CDbRows& rows);
  bool Details(const std::string& strSql, CDavDetailsMap& mapDetails);
  bool Stream(const std::string& strSql, bool bData, const FnCard& fnCard, CDavDetailsMap* pDetails = nullptr);

  CDbConnection& m_connection;
  const std::uint32_t m_nUserId;
  const std::string m_strUser;  // the owner number as statement text
  std::string m_strError;
  bool m_bUnavailable = false;
  unsigned int m_nErrorCode = 0;
};
